/*
 * Checks the Help button of five editor setups: both editors without a mode, ConnectProfileEditor,
 * and SessionFilterProfileEditor in Profiles and in ActiveFilter mode. Each editor gets a
 * recording opener in place of its usual one, so a click only appends the URL it would open. With
 * the global ProductWebSite set, each must open its own page under that site. Without it, each
 * falls back to the guide found through the share-folder variable. If that folder has no guide,
 * nothing opens and each click leaves exactly one message.
 */
#include "EditorTestFixture.h"

#include "gui/editors/AlertProfileEditor.h"
#include "gui/editors/ConnectProfileEditor.h"
#include "gui/editors/ConnectionProfileEditor.h"
#include "gui/editors/SessionFilterProfileEditor.h"
#include "support/AppFolders.h"
#include "testsupport/ScopedVariable.h"
#include "testsupport/ScratchFolder.h"

#include <QPushButton>

#include <functional>
#include <memory>
#include <set>

namespace qm::gui::testing {
namespace {

class EditorHelpTest : public EditorTest {
protected:
    // Every editor's Help button, each with the opener that records where it went.
    void ClickEveryHelpButton(std::vector<QUrl>& opened)
    {
        // The recorder appends in click order, and a click that opens nothing adds no entry. The
        // tests rely on both when they count URLs.
        const auto record = [&opened](const QUrl& page) { opened.push_back(page); };
        ConnectionProfileEditor connections(Store(), Messages());
        connections.SetHelpOpener(record);
        connections.HelpButton()->click();
        ConnectProfileEditor quick(Store(), Messages(), ConnectionProfile{}, QStringLiteral("fw"));
        quick.SetHelpOpener(record);
        quick.HelpButton()->click();
        SessionFilterProfileEditor filters(Store(), Messages(), FilterEditorMode::Profiles, SessionFilterRecord{});
        filters.SetHelpOpener(record);
        filters.HelpButton()->click();
        // The same class in another mode counts as a separate editor here, so its page must differ
        // from the Profiles page.
        SessionFilterProfileEditor active(Store(), Messages(), FilterEditorMode::ActiveFilter, SessionFilterRecord{});
        active.SetHelpOpener(record);
        active.HelpButton()->click();
        AlertProfileEditor alerts(Store(), Messages());
        alerts.SetHelpOpener(record);
        alerts.HelpButton()->click();
    }
};

TEST_F(EditorHelpTest, EachEditorOpensItsOwnPageOnTheProductWebSite)
{
    // Each test starts with a fresh settings file in its own scratch folder, so only this test
    // sets a web site. The next test sees none.
    ASSERT_TRUE(Store().Edit([](SettingsData& data) {
        return data.Set(kGlobalSettingsSection, "ProductWebSite", std::string("https://www.example.com/quillmarten"));
    }));
    std::vector<QUrl> opened;
    ClickEveryHelpButton(opened);
    ASSERT_EQ(opened.size(), 5u);
    std::set<QString> pages;
    for (const QUrl& page : opened) {
        EXPECT_EQ(page.scheme(), QStringLiteral("https"));
        EXPECT_EQ(page.host(), QStringLiteral("www.example.com"));
        EXPECT_TRUE(page.path().startsWith(QStringLiteral("/quillmarten/"))) << page.toString().toStdString();
        pages.insert(page.path());
    }
    // The set drops duplicate paths, so a size of 5 proves that no two editors share a page.
    EXPECT_EQ(pages.size(), 5u) << "one page per editor and mode";
    EXPECT_TRUE(TakeTexts().isEmpty());
}

TEST_F(EditorHelpTest, WithoutAWebSiteEachEditorOpensTheInstalledGuideOrSaysWhyNothingOpens)
{
    {
        // The variable is set only inside this block. The second half then runs with a folder that
        // has no guide.
        const qm::testing::ScopedVariable share(kShareDirVariable, QM_BUILD_SHARE_DIR);
        std::vector<QUrl> opened;
        ClickEveryHelpButton(opened);
        ASSERT_EQ(opened.size(), 5u) << "the build puts the guide beside the configuration file";
        for (const QUrl& page : opened) {
            ASSERT_TRUE(page.isLocalFile()) << page.toString().toStdString();
            EXPECT_EQ(page.fragment(), QStringLiteral("settings-and-profiles"));
        }
        // Only the first URL's file is read. The loop above already showed that all five URLs are
        // local files with the same fragment.
        const std::string guide = qm::testing::ReadWholeFile(opened.front().toLocalFile().toStdString());
        EXPECT_NE(guide.find("id=\"settings-and-profiles\""), std::string::npos) << "the section it names is in the guide";
        EXPECT_TRUE(TakeTexts().isEmpty());
    }
    const qm::testing::ScratchFolder noGuide;
    const qm::testing::ScopedVariable share(kShareDirVariable, noGuide.Path().string());
    std::vector<QUrl> opened;
    ClickEveryHelpButton(opened);
    EXPECT_TRUE(opened.empty());
    const QStringList texts = TakeTexts();
    // One refusal per click, five clicks, and every text is the same, so the first one is enough
    // to check.
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts.front(), QStringLiteral("The help cannot be opened: no product web site is set and the user guide "
                                            "is not installed."));
}

}  // namespace
}  // namespace qm::gui::testing
