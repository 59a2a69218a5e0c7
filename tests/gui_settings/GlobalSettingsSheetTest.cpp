/*
 * Tests the Global Settings sheet end to end: its pages and their order, the stored values they
 * show, and how confirmed edits are written back to the settings store. The fixture stores values
 * and profile sections before a sheet is opened. Each test then edits widgets and presses OK,
 * Apply or Cancel before reading back the store, the settings handed to applied_, and the messages
 * and URLs the fixture's services recorded. Pages and check boxes are found by title and label
 * through PageOf and Box, and a missing one fails the test. Further tests cover reset to defaults,
 * folder checks, browsing, help links and the command-line tool reading the same store.
 */
#include "gui/settings/GlobalSettingsSheet.h"

#include "config/PasswordScramble.h"
#include "gui/settings/AddressResolutionPage.h"
#include "gui/settings/CiscoDirectConnectionsPage.h"
#include "gui/settings/DefaultProfilesPage.h"
#include "gui/settings/EmailNotificationPage.h"
#include "gui/settings/FlagsPage.h"
#include "gui/settings/GraphScalePage.h"
#include "gui/settings/RecordingPage.h"
#include "gui/settings/StartupPasswordPage.h"
#include "gui/widgets/HyperlinkLabel.h"
#include "support/AppFolders.h"
#include "testsupport/ScopedVariable.h"

#include "testsupport/ProcessRunner.h"

#include "SettingsTestFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace qm::gui {
namespace {

template <typename T>
T* PageOf(const GlobalSettingsSheet& sheet, const char* title)
{
    // qobject_cast yields nullptr when the title is unknown or the page is of another type; the
    // test then fails with the title, and the null goes back to the caller.
    auto* page = qobject_cast<T*>(sheet.FindPage(QString::fromLatin1(title)));
    EXPECT_NE(page, nullptr) << title;
    return page;
}

QCheckBox* Box(const GlobalSettingsSheet& sheet, const char* title, const char* label)
{
    FlagsPage* page = PageOf<FlagsPage>(sheet, title);
    // The label lookup is skipped when the page is missing, so a wrong title reports failures
    // rather than dereferencing null.
    QCheckBox* box = page == nullptr ? nullptr : page->Box(QString::fromLatin1(label));
    EXPECT_NE(box, nullptr) << label;
    return box;
}

// The values the sheet writes that no page shows.
bool OnNoPage(const GlobalSettingInfo& info)
{
    // These stored names, and every setting not flagged for a settings page, are left out when the
    // reset test compares against the defaults.
    const std::set<std::string> hidden = {"ProductWebSite", "SMTPAllowPlainText", "WP1", "WP2"};
    return !info.onSettingsPage || hidden.count(info.name) != 0;
}

class GlobalSettingsSheetTest : public testing::SettingsTestFolder {
protected:
    void StoreProfiles()
    {
        // Two connection profiles, one filter profile and one alert profile, each named by its
        // section, for the Default Profiles lists to offer.
        SetRaw("QM-Profiles\\Lab", "Control", std::int32_t{1});
        SetRaw("QM-Profiles\\Branch", "Control", std::int32_t{1});
        SetRaw("QM-Filters\\Web only", "Control", std::int32_t{1});
        SetRaw("QM-Alerts\\Busy", "Control", std::int32_t{1});
    }
    // Every value a page shows, away from its default.
    void StoreEveryPageValueChanged()
    {
        StoreProfiles();
        // The folder must exist, because the Recording page refuses a missing one.
        std::filesystem::create_directories(Scratch() / "records");
        const struct {
            const char* name;
            std::string value;
        } values[] = {
            {"DefaultProfile", "Lab"},
            {"DefaultSessionFilterProfile", "Web only"},
            {"DefaultAlertProfile", "Busy"},
            {"AddressToName", "1"},
            {"QMRDataLocation", (Scratch() / "records").string()},
            {"QMRMaxFileCount", "5000"},
            {"UseProfileNameInQMRPath", "0"},
            {"HideCiscoDirectConnectionESP", "0"},
            {"HideCiscoDirectConnectionSysLog", "1"},
            {"HideCiscoDirectConnectionSSH", "1"},
            {"HideCiscoDirectConnectionTel", "1"},
            {"HideCiscoDirectConnectionHTTP", "1"},
            {"HideCiscoDirectConnectionHTTPS", "1"},
            {"HideCiscoDirectConnectionPing", "1"},
            {"HideCiscoDirectConnectionSNMP", "1"},
            {"HideCiscoDirectConnectionANY", "1"},
            {"HideQuillmartenMonitorConnection", "0"},
            {"MiscAutoUpdateCheck", "0"},
            {"FGT-AccessBannerCheck", "1"},
            {"AutoExportFeature", "1"},
            {"AutoExportDelete", "1"},
            {"ExportOpenFolder", "1"},
            {"CumTotalsReset", "0"},
            {"SMTPEmailFrom", "qm@example.org"},
            {"SMTPEmailTo", "ops@example.org"},
            {"SMTPServer", "mail.example.org:587"},
            {"SMTPUser", "qm"},
            {"SMTPPass", "mail secret"},
            {"SMTPServerAuth", "1"},
            {"AlertText", "Firewall alert"},
            {"MaxGraphHeight", "2048"},
            {"SSHRec", "1"},
            {"QMR-MaxCount", "1"},
            {"QMR-Space", "1"},
            {"Zoom", "1"},
        };
        // Every value is given as text, numbers and 0/1 flags included.
        for (const auto& v : values) Set(v.name, v.value);
    }
};

TEST_F(GlobalSettingsSheetTest, PagesAreInTreeOrderAndEachCanBeChosenByName)
{
    // The order the pages appear in the tree, which the free GlobalSettingsPageTitles must match
    // as well.
    const QStringList titles = {"Default Profiles",   "Address Resolution", "Recording",
                                "Cisco Direct Connections", "Monitoring Connection", "Do Not Show Messages",
                                "Check for Updates",  "FortiGate Settings", "Export",
                                "Cumulative Totals",  "Email Notification", "Graph Scale",
                                "Startup Password"};
    auto sheet = OpenSheet();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Global Settings"));
    EXPECT_EQ(sheet->PageTitles(), titles);
    EXPECT_EQ(GlobalSettingsPageTitles(), titles);
    // The first page is current when the sheet opens.
    EXPECT_EQ(sheet->CurrentPage()->Title(), QStringLiteral("Default Profiles"));
    for (const QString& title : titles) {
        ASSERT_TRUE(sheet->SelectPage(title));
        EXPECT_EQ(sheet->CurrentPage()->Title(), title);
    }
}

TEST_F(GlobalSettingsSheetTest, PagesShowTheStoredValues)
{
    StoreEveryPageValueChanged();
    auto sheet = OpenSheet();
    auto* profiles = PageOf<DefaultProfilesPage>(*sheet, "Default Profiles");
    EXPECT_EQ(profiles->ConnectionList()->currentText(), QStringLiteral("Lab"));
    // None comes first, followed by the two stored connection profiles.
    EXPECT_EQ(profiles->ConnectionList()->count(), 3);  // None, Branch, Lab
    EXPECT_EQ(profiles->ConnectionList()->itemText(0), QStringLiteral("None"));
    EXPECT_EQ(profiles->FilterList()->currentText(), QStringLiteral("Web only"));
    EXPECT_EQ(profiles->AlertList()->currentText(), QStringLiteral("Busy"));
    auto* address = PageOf<AddressResolutionPage>(*sheet, "Address Resolution");
    // AddressToName 1 ticks only the NetBIOS and reverse DNS box.
    EXPECT_TRUE(address->NetBiosAndReverseDnsBox()->isChecked());
    EXPECT_FALSE(address->ReverseDnsBox()->isChecked());
    auto* recording = PageOf<RecordingPage>(*sheet, "Recording");
    EXPECT_EQ(recording->MaxFileCountField()->value(), 5000);
    EXPECT_EQ(recording->FolderField()->text().toStdString(), (Scratch() / "records").string());
    EXPECT_FALSE(recording->UseProfileNameBox()->isChecked());
    // Zoom=1 shows as a tick on the zoom warning box.
    EXPECT_TRUE(Box(*sheet, "Do Not Show Messages", "warning about Left Mouse Click Zoom")->isChecked());
    auto* mail = PageOf<EmailNotificationPage>(*sheet, "Email Notification");
    EXPECT_EQ(mail->ServerField()->text(), QStringLiteral("mail.example.org:587"));
    // The stored password is shown as plain text in the field but masked on screen.
    EXPECT_EQ(mail->PasswordField()->text(), QStringLiteral("mail secret"));
    EXPECT_EQ(mail->PasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(PageOf<GraphScalePage>(*sheet, "Graph Scale")->ScaleField()->value(), 2048);
}

TEST_F(GlobalSettingsSheetTest, ConfirmedEditsAreStoredWhereTheSettingsAreReadBack)
{
    StoreProfiles();
    std::filesystem::create_directories(Scratch() / "records");
    auto sheet = OpenSheet();
    PageOf<DefaultProfilesPage>(*sheet, "Default Profiles")->ConnectionList()->setCurrentText(QStringLiteral("Branch"));
    PageOf<DefaultProfilesPage>(*sheet, "Default Profiles")->AlertList()->setCurrentText(QStringLiteral("Busy"));
    auto* address = PageOf<AddressResolutionPage>(*sheet, "Address Resolution");
    address->NetBiosAndReverseDnsBox()->setChecked(true);
    address->FirewallConfigBox()->setChecked(false);
    auto* recording = PageOf<RecordingPage>(*sheet, "Recording");
    recording->MaxFileCountField()->setValue(1000);
    recording->FolderField()->setText(QString::fromStdString((Scratch() / "records").string()));
    recording->UseProfileNameBox()->setChecked(false);
    Box(*sheet, "Cisco Direct Connections", "SSH (TCP/22)")->setChecked(true);
    Box(*sheet, "Monitoring Connection", "Hide Quillmarten's own monitoring connection")->setChecked(false);
    Box(*sheet, "Do Not Show Messages", "warning about using SSH instead of Telnet")->setChecked(true);
    Box(*sheet, "Check for Updates", "Automatically check for Quillmarten updates")->setChecked(false);
    Box(*sheet, "FortiGate Settings", "Check for Access Banner")->setChecked(true);
    Box(*sheet, "Export", "Open target folder after manual export")->setChecked(true);
    Box(*sheet, "Cumulative Totals", "Reset cumulative totals when Quillmarten starts")->setChecked(false);
    auto* mail = PageOf<EmailNotificationPage>(*sheet, "Email Notification");
    mail->AlertTextField()->setText(QStringLiteral("Edge alert"));
    mail->FromField()->setText(QStringLiteral("qm@example.org"));
    mail->ToField()->setText(QStringLiteral("ops@example.org; noc@example.org"));
    mail->ServerField()->setText(QStringLiteral("smtp.example.org:465"));
    mail->AuthenticationBox()->setChecked(true);
    mail->UserField()->setText(QStringLiteral("monitor"));
    mail->PasswordField()->setText(QStringLiteral("p@ss word"));
    PageOf<GraphScalePage>(*sheet, "Graph Scale")->ScaleField()->setValue(4096);

    sheet->show();
    // OK stores the pages' values and closes the sheet as Accepted.
    QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);

    const GlobalSettings s = LoadStored();
    EXPECT_EQ(s.defaultProfile, "Branch");
    // Nothing was chosen on the filter list, so its None is stored as empty text.
    EXPECT_EQ(s.defaultSessionFilterProfile, "");
    EXPECT_EQ(s.defaultAlertProfile, "Busy");
    // The address setting is a set of flags, and ticking the NetBIOS box here leaves both flags
    // stored.
    EXPECT_EQ(s.addressToName, kNameNetBiosAndReverseDns | kNameReverseDns);
    EXPECT_EQ(s.maxFileCount, 1000);
    EXPECT_EQ(s.recordedDataLocation, (Scratch() / "records").string());
    EXPECT_FALSE(s.useProfileNameInPath);
    EXPECT_TRUE(s.hideCiscoSsh);
    // ESP was never touched; it is ticked by default, so it is stored as hidden.
    EXPECT_TRUE(s.hideCiscoEsp);
    EXPECT_FALSE(s.hideMonitorConnection);
    EXPECT_TRUE(s.doNotShowSshRecommended);
    EXPECT_FALSE(s.doNotShowZoom);
    EXPECT_FALSE(s.autoUpdateCheck);
    EXPECT_TRUE(s.fgtAccessBannerCheck);
    EXPECT_TRUE(s.exportOpenFolder);
    EXPECT_FALSE(s.autoExport);
    EXPECT_FALSE(s.cumTotalsReset);
    EXPECT_EQ(s.alertText, "Edge alert");
    EXPECT_EQ(s.smtpEmailTo, "ops@example.org; noc@example.org");
    EXPECT_EQ(s.smtpServer, "smtp.example.org:465");
    EXPECT_TRUE(s.smtpServerAuth);
    EXPECT_EQ(s.smtpUser, "monitor");
    EXPECT_EQ(s.smtpPassword, "p@ss word");
    EXPECT_EQ(s.maxGraphHeight, 4096);
    EXPECT_FALSE(s.startupPasswordEnabled);
    // The password is kept scrambled, never as typed.
    EXPECT_EQ(testing::ReadWholeFile(store_.File()).find("p@ss word"), std::string::npos);

    // OK hands the stored settings to the apply callback once, with the new values.
    ASSERT_EQ(applied_.size(), 1U);
    EXPECT_EQ(applied_[0].smtpServer, "smtp.example.org:465");
    EXPECT_EQ(applied_[0].maxGraphHeight, 4096);
}

TEST_F(GlobalSettingsSheetTest, CommandLineToolShowsTheConfirmedValues)
{
    // The tool is looked for in the build's binary folder, and the test is skipped when it is not
    // there.
    const std::filesystem::path cli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";
    if (!std::filesystem::exists(cli)) GTEST_SKIP() << "quillmarten-cli is not built";
    auto sheet = OpenSheet();
    PageOf<GraphScalePage>(*sheet, "Graph Scale")->ScaleField()->setValue(777);
    PageOf<EmailNotificationPage>(*sheet, "Email Notification")
        ->AlertTextField()
        ->setText(QStringLiteral("CLI sees this"));
    // accept() confirms without a click and stores just as OK does.
    sheet->accept();

    const testing::ProcessResult shown = testing::RunProgram(
        cli, {"config"},
        {{kDataDirVariable, DataFolder().string()}, {kConfigDirVariable, store_.File().parent_path().string()}});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // The newlines on both sides match a whole line, so MaxGraphHeight=7770 would not pass.
    EXPECT_NE(shown.out.find("\nMaxGraphHeight=777\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\nAlertText=CLI sees this\n"), std::string::npos);
}

TEST_F(GlobalSettingsSheetTest, RestartMessageFollowsOkAndCancelAlike)
{
    // OK runs first and stores 100; the Cancel run then tries 200.
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        messages_.Clear();
        applied_.clear();
        auto sheet = OpenSheet();
        PageOf<GraphScalePage>(*sheet, "Graph Scale")->ScaleField()->setValue(confirm ? 100 : 200);
        sheet->show();
        QTest::mouseClick(confirm ? sheet->OkButton() : sheet->CancelButton(), Qt::LeftButton);
        // OK and Cancel each show the restart message exactly once.
        ASSERT_EQ(messages_.Messages().size(), 1U);
        const MessageSpec& restart = messages_.Messages()[0];
        EXPECT_EQ(restart.text,
                  QStringLiteral("Changes to Global Settings require Quillmarten to be restarted to take afffect."));
        EXPECT_EQ(restart.title, QStringLiteral("Quillmarten"));
        EXPECT_EQ(restart.icon, MessageIcon::Information);
        EXPECT_TRUE(restart.offerDoNotDisplay);
        // The message offers a do-not-display box and counts down from 10 seconds.
        EXPECT_EQ(restart.countdownSeconds, 10);
        // Only OK applies the settings.
        EXPECT_EQ(applied_.size(), confirm ? 1U : 0U);
        // This holds in both runs: OK stored 100 in the first, and Cancel in the second left it
        // there.
        EXPECT_EQ(LoadStored().maxGraphHeight, 100) << "Cancel stores nothing";
    }
}

TEST_F(GlobalSettingsSheetTest, ApplyStoresAndKeepsTheSheetOpen)
{
    auto sheet = OpenSheet();
    sheet->show();
    PageOf<GraphScalePage>(*sheet, "Graph Scale")->ScaleField()->setValue(64);
    // Apply stores without closing the sheet and without the restart message.
    QTest::mouseClick(sheet->ApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(LoadStored().maxGraphHeight, 64);
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(GlobalSettingsSheetTest, ResetButtonsBringEveryPageBackToTheDefaults)
{
    StoreEveryPageValueChanged();
    auto sheet = OpenSheet();
    for (const QString& title : sheet->PageTitles()) {
        auto* page = qobject_cast<SettingsPage*>(sheet->FindPage(title));
        ASSERT_NE(page, nullptr);
        // The Startup Password page's reset button stays disabled, so that page is skipped.
        if (title == QStringLiteral("Startup Password")) {
            EXPECT_FALSE(page->ResetButton()->isEnabled());
            continue;
        }
        // Yes is queued before the click, because the reset asks before it resets.
        messages_.QueueAnswer(MessageResult::Yes);
        QTest::mouseClick(page->ResetButton(), Qt::LeftButton);
    }
    for (const MessageSpec& asked : messages_.Messages()) {
        EXPECT_EQ(asked.text, QStringLiteral("Reset values to defaults?"));
        EXPECT_EQ(asked.buttons, MessageButtons::YesNo);
        EXPECT_EQ(asked.icon, MessageIcon::Question);
    }
    // This is still the 2048 from StoreEveryPageValueChanged, since resets change only the pages.
    EXPECT_EQ(LoadStored().maxGraphHeight, 2048) << "nothing stored before the sheet is confirmed";
    sheet->accept();

    const GlobalSettings stored = LoadStored();
    // The defaults depend on the data folder, where the default record location lies, as the
    // missing-folder test shows.
    const GlobalSettings defaults = DefaultGlobalSettings(DataFolder());
    for (const GlobalSettingInfo& info : GlobalSettingCatalogue()) {
        if (OnNoPage(info)) continue;
        // Each setting is compared as text, so a failure names the setting.
        EXPECT_EQ(GlobalSettingText(stored, info), GlobalSettingText(defaults, info)) << info.name;
    }
}

TEST_F(GlobalSettingsSheetTest, ResetAnsweredNoChangesNothing)
{
    StoreEveryPageValueChanged();
    auto sheet = OpenSheet();
    auto* recording = PageOf<RecordingPage>(*sheet, "Recording");
    // No leaves the page as stored, with 5000 files and the profile-name box unticked.
    messages_.QueueAnswer(MessageResult::No);
    QTest::mouseClick(recording->ResetButton(), Qt::LeftButton);
    EXPECT_EQ(recording->MaxFileCountField()->value(), 5000);
    EXPECT_FALSE(recording->UseProfileNameBox()->isChecked());
}

TEST_F(GlobalSettingsSheetTest, DeletedDefaultProfileShowsNoneAndIsStoredEmpty)
{
    StoreProfiles();
    Set("DefaultSessionFilterProfile", "Web only");
    // Removes the section that the stored filter default names, so the default now points at
    // nothing.
    ASSERT_TRUE(store_.Edit([](SettingsData& d) { return d.RemoveSection("QM-Filters\\Web only"); }));
    auto sheet = OpenSheet();
    auto* profiles = PageOf<DefaultProfilesPage>(*sheet, "Default Profiles");
    // The missing profile shows as None at index 0.
    EXPECT_EQ(profiles->FilterList()->currentIndex(), 0);
    EXPECT_EQ(profiles->FilterList()->currentText(), QStringLiteral("None"));
    sheet->accept();
    // Accepting then stores that default as empty text.
    EXPECT_EQ(Stored().Text(kGlobalSettingsSection, "DefaultSessionFilterProfile"), "");
}

TEST_F(GlobalSettingsSheetTest, AnyCiscoConnectionDisablesTheEightButKeepsTheirTicks)
{
    auto sheet = OpenSheet();
    auto* cisco = PageOf<CiscoDirectConnectionsPage>(*sheet, "Cisco Direct Connections");
    QCheckBox* ssh = Box(*sheet, "Cisco Direct Connections", "SSH (TCP/22)");
    QCheckBox* esp = Box(*sheet, "Cisco Direct Connections", "ESP (IP Protocol 50)");
    // ESP is ticked by default.
    EXPECT_TRUE(esp->isChecked());
    ssh->setChecked(true);
    cisco->AnyBox()->setChecked(true);
    // Ticking Any disables the per-connection boxes but keeps their ticks, and both Any and SSH
    // are stored as hidden.
    EXPECT_FALSE(ssh->isEnabled());
    EXPECT_FALSE(esp->isEnabled());
    EXPECT_TRUE(ssh->isChecked());
    sheet->accept();
    const GlobalSettings s = LoadStored();
    EXPECT_TRUE(s.hideCiscoAny);
    EXPECT_TRUE(s.hideCiscoSsh);
    // Unticking Any, even after accepting, enables the boxes again.
    cisco->AnyBox()->setChecked(false);
    EXPECT_TRUE(ssh->isEnabled());
}

TEST_F(GlobalSettingsSheetTest, MissingRecordFolderIsRefusedAndThePreviousTextComesBack)
{
    auto sheet = OpenSheet();
    auto* recording = PageOf<RecordingPage>(*sheet, "Recording");
    const QString before = recording->FolderField()->text();
    const QString missing = QString::fromStdString((Scratch() / "nowhere").string());
    recording->FolderField()->setText(missing);
    // A missing folder is refused: the field returns to its previous text and one message names
    // the path.
    recording->CheckFolderField();
    EXPECT_EQ(recording->FolderField()->text(), before);
    ASSERT_EQ(messages_.Texts().size(), 1);
    EXPECT_EQ(messages_.Texts()[0],
              QStringLiteral("Path %1 does not exist. Please Browse to a valid path.").arg(missing));

    // Confirming with it refuses too, on the page.
    recording->FolderField()->setText(missing);
    sheet->show();
    // Accepting keeps the sheet visible, switches to the Recording page and stores nothing, so the
    // default DataFolder/RecordedData remains.
    sheet->accept();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->CurrentPage(), recording);
    EXPECT_EQ(LoadStored().recordedDataLocation, (DataFolder() / "RecordedData").string());
}

TEST_F(GlobalSettingsSheetTest, BrowseFillsTheFolderField)
{
    std::filesystem::create_directories(Scratch() / "chosen");
    // The folder chooser answers with this path; an empty one counts as cancelled.
    chosenFolder_ = QString::fromStdString((Scratch() / "chosen").string());
    auto sheet = OpenSheet();
    auto* recording = PageOf<RecordingPage>(*sheet, "Recording");
    QTest::mouseClick(recording->BrowseButton(), Qt::LeftButton);
    ASSERT_EQ(folderTitles_.size(), 1U);
    // The chooser is asked once, with this prompt.
    EXPECT_EQ(folderTitles_[0], QStringLiteral("Select the root folder for the browse dialog:"));
    EXPECT_EQ(recording->FolderField()->text(), chosenFolder_);

    chosenFolder_.clear();  // cancelled: the field stays
    QTest::mouseClick(recording->BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(recording->FolderField()->text().toStdString(), (Scratch() / "chosen").string());
}

TEST_F(GlobalSettingsSheetTest, HelpLinksLeadToTheProductSiteElseTheInstalledGuideAndHideWithoutEither)
{
    {
        std::filesystem::create_directories(Scratch() / "no-guide");
        // Points the share folder at an empty directory, so no guide can be found.
        const qm::testing::ScopedVariable share(kShareDirVariable, (Scratch() / "no-guide").string());
        auto sheet = OpenSheet();
        // With neither a product site nor a guide, every page hides its help link.
        for (int i = 0; i < sheet->PageCount(); ++i)
            EXPECT_TRUE(qobject_cast<SettingsPage*>(sheet->Page(i))->HelpLink()->isHidden());
    }
    {
        const qm::testing::ScopedVariable share(kShareDirVariable, QM_BUILD_SHARE_DIR);
        auto sheet = OpenSheet();
        auto* page = PageOf<SettingsPage>(*sheet, "Recording");
        EXPECT_FALSE(page->HelpLink()->isHidden()) << "the build puts the guide beside the configuration file";
        // Activating the link opens the guide as a local file at its settings-and-profiles anchor.
        page->HelpLink()->Activate();
        ASSERT_EQ(opened_.size(), 1U);
        EXPECT_TRUE(opened_[0].isLocalFile());
        EXPECT_EQ(opened_[0].fragment(), QStringLiteral("settings-and-profiles"));
        opened_.clear();
    }
    // A stored product site takes the lead: the link opens a per-page help file on that site over
    // http.
    Set("ProductWebSite", "www.example.org");
    auto sheet = OpenSheet();
    auto* page = PageOf<SettingsPage>(*sheet, "Cisco Direct Connections");
    EXPECT_FALSE(page->HelpLink()->isHidden());
    page->HelpLink()->Activate();
    ASSERT_EQ(opened_.size(), 1U);
    EXPECT_EQ(opened_[0],
              QUrl(QStringLiteral("http://www.example.org/help/global-settings-cisco-direct-connections.htm")));
}

}  // namespace
}  // namespace qm::gui
