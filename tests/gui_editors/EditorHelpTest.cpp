#include "EditorTestFixture.h"

#include "gui/editors/AlertProfileEditor.h"
#include "gui/editors/ConnectProfileEditor.h"
#include "gui/editors/ConnectionProfileEditor.h"
#include "gui/editors/SessionFilterProfileEditor.h"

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
    EXPECT_EQ(pages.size(), 5u) << "one page per editor and mode";
    EXPECT_TRUE(TakeTexts().isEmpty());
}

TEST_F(EditorHelpTest, WithoutAWebSiteHelpSaysWhyNothingOpens)
{
    std::vector<QUrl> opened;
    ClickEveryHelpButton(opened);
    EXPECT_TRUE(opened.empty());
    const QStringList texts = TakeTexts();
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts.front(), QStringLiteral("The online help cannot be opened: no product web site is set."));
}

}  // namespace
}  // namespace qm::gui::testing
