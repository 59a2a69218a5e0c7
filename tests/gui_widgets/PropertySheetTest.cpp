/*
 * Tests PropertySheet, a dialog that lists its pages in a tree and shows one at a time.
 * RecordingPage counts how often the sheet validates, stores and first shows it. SheetWithCommit
 * counts Commit calls and can make them fail. On OK or Apply no page is stored while any page
 * refuses. Otherwise every page is stored, Commit runs and Applied follows. OK then closes, Apply
 * stays open, and Cancel stores nothing.
 */
#include "gui/widgets/PropertySheet.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace qm::gui {
namespace {

// A page that records what the sheet asks of it.
class RecordingPage : public PropertyPage {
public:
    explicit RecordingPage(const QString& title) : PropertyPage(title) {}

    // Returns acceptable so a test can make this page refuse.
    bool Validate() override
    {
        ++validated;
        return acceptable;
    }
    void Store() override { ++stored; }

    bool acceptable = true;
    int validated = 0;
    int stored = 0;
    int firstShown = 0;

protected:
    // Counted so a test can check that a page's first showing is reported only once.
    void FirstShown() override { ++firstShown; }
};

class SheetWithCommit : public PropertySheet {
public:
    using PropertySheet::PropertySheet;
    bool commitSucceeds = true;
    int commits = 0;

protected:
    // Returning commitSucceeds lets a test make the commit fail after the pages were stored.
    bool Commit() override
    {
        ++commits;
        return commitSucceeds;
    }
};

class PropertySheetTest : public ::testing::Test {
protected:
    PropertySheetTest()
    {
        for (const char* title : {"First", "Second Page", "Third"}) {
            // AddPage takes the page and returns it as a PropertyPage; the cast is sound only
            // because each page added here is a RecordingPage.
            pages_.push_back(static_cast<RecordingPage*>(
                sheet_.AddPage(std::make_unique<RecordingPage>(QString::fromLatin1(title)))));
        }
    }

    SheetWithCommit sheet_{QStringLiteral("Global Settings")};
    std::vector<RecordingPage*> pages_;
};

TEST_F(PropertySheetTest, TreeListsThePagesInOrderWithTheFirstShown)
{
    EXPECT_EQ(sheet_.windowTitle(), QStringLiteral("Global Settings"));
    EXPECT_EQ(sheet_.PageTitles(), (QStringList{"First", "Second Page", "Third"}));
    ASSERT_EQ(sheet_.Tree()->topLevelItemCount(), 3);
    EXPECT_EQ(sheet_.Tree()->topLevelItem(1)->text(0), QStringLiteral("Second Page"));
    EXPECT_EQ(sheet_.CurrentPage(), pages_[0]);
    // Only the current page has been shown so far, so the others wait for their first selection.
    EXPECT_TRUE(pages_[0]->WasShown());
    EXPECT_FALSE(pages_[1]->WasShown());
}

TEST_F(PropertySheetTest, PagesAreChosenByTreeOrByName)
{
    QSignalSpy selected(&sheet_, &PropertySheet::PageSelected);
    sheet_.Tree()->setCurrentItem(sheet_.Tree()->topLevelItem(2));
    EXPECT_EQ(sheet_.CurrentPage(), pages_[2]);

    // Names match regardless of case, and the tree's current item follows a page chosen by name.
    EXPECT_TRUE(sheet_.SelectPage(QStringLiteral("second page")));
    EXPECT_EQ(sheet_.CurrentPage(), pages_[1]);
    EXPECT_EQ(sheet_.Tree()->currentItem(), sheet_.Tree()->topLevelItem(1));
    EXPECT_TRUE(sheet_.SelectPage(QStringLiteral("Third")));
    EXPECT_EQ(pages_[2]->firstShown, 1) << "first shown once only";
    EXPECT_FALSE(sheet_.SelectPage(QStringLiteral("Fourth")));
    EXPECT_FALSE(sheet_.SelectPage(7));
    EXPECT_EQ(sheet_.CurrentPage(), pages_[2]);
    // The tree click and the two successful SelectPage calls emit PageSelected; the failed name
    // and index 7, beyond the three pages, leave the current page as it was.
    EXPECT_EQ(selected.count(), 3);
}

TEST_F(PropertySheetTest, OkStoresEveryPageCommitsAndCloses)
{
    QSignalSpy applied(&sheet_, &PropertySheet::Applied);
    sheet_.show();
    QTest::mouseClick(sheet_.OkButton(), Qt::LeftButton);
    EXPECT_EQ(sheet_.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet_.isVisible());
    for (const RecordingPage* page : pages_) EXPECT_EQ(page->stored, 1);
    EXPECT_EQ(sheet_.commits, 1);
    EXPECT_EQ(applied.count(), 1);
}

TEST_F(PropertySheetTest, ApplyStoresAndStaysOpen)
{
    sheet_.show();
    QTest::mouseClick(sheet_.ApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet_.isVisible());
    EXPECT_EQ(pages_[2]->stored, 1);
}

TEST_F(PropertySheetTest, RefusingPageKeepsTheSheetOpenAndComesToTheFront)
{
    pages_[2]->acceptable = false;
    QSignalSpy applied(&sheet_, &PropertySheet::Applied);
    sheet_.show();
    // The refusing third page becomes current and the sheet stays open, with no page stored, no
    // commit and no Applied.
    sheet_.accept();
    EXPECT_TRUE(sheet_.isVisible());
    EXPECT_EQ(sheet_.CurrentPage(), pages_[2]);
    for (const RecordingPage* page : pages_) EXPECT_EQ(page->stored, 0) << "nothing stored while a page refuses";
    EXPECT_EQ(sheet_.commits, 0);
    EXPECT_EQ(applied.count(), 0);
}

TEST_F(PropertySheetTest, FailedCommitKeepsTheSheetOpen)
{
    sheet_.commitSucceeds = false;
    QSignalSpy applied(&sheet_, &PropertySheet::Applied);
    sheet_.show();
    sheet_.accept();
    // All pages were stored, but the failed Commit keeps the sheet open and suppresses Applied.
    EXPECT_TRUE(sheet_.isVisible());
    EXPECT_EQ(applied.count(), 0);
}

TEST_F(PropertySheetTest, CancelStoresNothing)
{
    sheet_.show();
    QTest::mouseClick(sheet_.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(sheet_.result(), QDialog::Rejected);
    for (const RecordingPage* page : pages_) EXPECT_EQ(page->stored, 0);
}

}  // namespace
}  // namespace qm::gui
