/*
 * Tests ConnectionProfileEditor, the full editor for stored connection profiles, through the
 * EditorTest fixture: fields are typed, Save, Rename, Delete and ChooseProfile are called
 * directly, messages are read with TakeTexts, and storage is checked through Stored and the
 * command-line tool. Filter and alert profiles stored beforehand fill the editor's default-profile
 * lists. Besides the save cycle, the tests cover the controls that swap with the firewall type,
 * and the port and warning that follow the protocol. They also cover name and password-length
 * checks, keeping passwords out of the debug log, refusing to write over a damaged settings file,
 * renames onto existing or case-only names, and keeping stored values that the editor has no field
 * for.
 */
#include "EditorTestFixture.h"

#include "alerts/AlertProfile.h"
#include "config/ConnectionProfile.h"
#include "config/PasswordScramble.h"
#include "gui/editors/ConnectionFields.h"
#include "gui/editors/ConnectionProfileEditor.h"
#include "gui/widgets/DoNotShowFlags.h"
#include "gui/widgets/DoNotShowWarningDialog.h"
#include "session/FilterProfiles.h"
#include "support/HarrowUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace qm::gui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConnectionProfileEditorTest : public EditorTest {
protected:
    // Reads the profile as it is now stored, or nullopt when no profile has that name.
    std::optional<ConnectionProfile> Stored(const std::string& name) { return ReadConnectionProfile(Store().Load().data, name); }

    // findText returns -1 when the text is absent, and setCurrentIndex(-1) then leaves the combo
    // box with no selection.
    int IndexOf(QComboBox* list, const QString& text) { return list->findText(text); }

    // A FortiGate profile over Telnet with every field of the editor set.
    void FillFortiGateProfile(ConnectionProfileEditor& editor, const QString& name)
    {
        Type(editor.ProfileName(), name);
        // Index 1 of both the firewall list and the protocol list; protocol index 1 sets port 23,
        // as the protocol test shows.
        editor.Fields().ChooseFirewall(1);
        Type(editor.Fields().Address(), QStringLiteral("fw.example.net"));
        editor.Fields().ChooseProtocol(1);
        Type(editor.Fields().LoginName(), QStringLiteral("admin"));
        Type(editor.Fields().LoginPassword(), QStringLiteral("s3cret pass!"));
        // The record interval and socket timeout are picked by their item data in seconds, 30 and
        // 20, not by position.
        editor.RecordInterval()->setCurrentIndex(editor.RecordInterval()->findData(30));
        editor.AutoConnect()->setChecked(true);
        editor.AutoReconnect()->setChecked(false);
        editor.SocketTimeout()->setCurrentIndex(editor.SocketTimeout()->findData(20));
        Type(editor.ExternalInterfaces(), QStringLiteral("wan1, port9"));
        editor.MonitorHA()->setChecked(true);
        editor.Token()->setChecked(true);
        Type(editor.DownloadFilter(), QStringLiteral("diag sys session filter dport 443"));
        // The default profiles are picked by name; they come from StoreFilterAndAlertProfiles,
        // which each test calls before building the editor.
        editor.FilterProfile()->setCurrentIndex(IndexOf(editor.FilterProfile(), QStringLiteral("Web")));
        editor.AlertProfile()->setCurrentIndex(IndexOf(editor.AlertProfile(), QStringLiteral("Busy")));
    }

    // Stores filter profile Web and alert profile Busy. Refuse makes the filter save fail if Web
    // already exists, and an ASSERT failing here returns only from this helper, not from the test.
    void StoreFilterAndAlertProfiles()
    {
        SessionFilterRecord web;
        web.dstSvcFlt = "80 443";
        ASSERT_TRUE(SaveFilterProfile(Store(), "Web", web, ExistingFilterProfile::Refuse));
        ASSERT_TRUE(SaveAlertProfile(Store(), "Busy", AlertProfile{}));
    }
};

TEST_F(ConnectionProfileEditorTest, OpensOnTheNewConnectionDefaults)
{
    StoreFilterAndAlertProfiles();
    ConnectionProfile stored;
    stored.address = "10.1.1.1";
    ASSERT_TRUE(SaveConnectionProfile(Store(), "Office", stored));

    ConnectionProfileEditor editor(Store(), Messages());
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Connection Profile Editor"));
    EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("New Connection"));
    // Stored profiles follow the 'New Connection' entry at index 0, and both default-profile lists
    // likewise start with 'None'.
    EXPECT_EQ(editor.ProfileList()->itemText(1), QStringLiteral("Office"));
    EXPECT_EQ(editor.Fields().Firewall()->currentText(), QStringLiteral("ASA/PIX"));
    EXPECT_EQ(editor.Fields().Protocol()->currentText(), QStringLiteral("SSH"));
    EXPECT_EQ(editor.Fields().Port()->text(), QStringLiteral("22"));
    EXPECT_EQ(editor.RecordInterval()->currentText(), QStringLiteral("5 seconds"));
    EXPECT_FALSE(editor.AutoConnect()->isChecked());
    EXPECT_TRUE(editor.AutoReconnect()->isChecked());
    EXPECT_EQ(editor.SocketTimeout()->currentText(), QStringLiteral("5 seconds"));
    EXPECT_EQ(editor.ExternalInterfaces()->text(), QStringLiteral("wan1, wan2, external, port2"));
    EXPECT_EQ(editor.FilterProfile()->currentText(), QStringLiteral("None"));
    EXPECT_EQ(editor.FilterProfile()->itemText(1), QStringLiteral("Web"));
    EXPECT_EQ(editor.AlertProfile()->currentText(), QStringLiteral("None"));
    EXPECT_EQ(editor.AlertProfile()->itemText(1), QStringLiteral("Busy"));
    EXPECT_EQ(editor.Fields().LoginPassword()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor.Fields().EnablePassword()->echoMode(), QLineEdit::Password);
}

TEST_F(ConnectionProfileEditorTest, FirewallChoiceSwapsTheCiscoAndFortiGateControls)
{
    ConnectionProfileEditor editor(Store(), Messages());
    // Firewall index 1 enables the interface list, HA and token controls and disables the enable
    // login fields; every disabled control is labelled '<Inactive>:'. Index 0 reverses this. The
    // rows run 1 then 0, so switching back is checked too.
    const struct {
        int firewall;
        const char* enableLogin;
        const char* enablePassword;
        const char* externalList;
        const char* monitorHA;
        const char* token;
    } cases[] = {
        {1, "<Inactive>:", "<Inactive>:", "External Interface List:", "Monitor HA Cluster:", "Authentication Token:"},
        {0, "Enable Login:", "Enable Password:", "<Inactive>:", "<Inactive>:", "<Inactive>:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firewall);
        editor.Fields().ChooseFirewall(c.firewall);
        const bool fortiGate = c.firewall == 1;
        EXPECT_EQ(editor.Fields().EnableUserLabel()->text(), QString::fromLatin1(c.enableLogin));
        EXPECT_EQ(editor.Fields().EnablePasswordLabel()->text(), QString::fromLatin1(c.enablePassword));
        EXPECT_EQ(editor.ExternalInterfacesLabel()->text(), QString::fromLatin1(c.externalList));
        EXPECT_EQ(editor.MonitorHALabel()->text(), QString::fromLatin1(c.monitorHA));
        EXPECT_EQ(editor.TokenLabel()->text(), QString::fromLatin1(c.token));
        EXPECT_EQ(editor.Fields().EnableUserName()->isEnabled(), !fortiGate);
        EXPECT_EQ(editor.Fields().EnablePassword()->isEnabled(), !fortiGate);
        EXPECT_EQ(editor.ExternalInterfaces()->isEnabled(), fortiGate);
        EXPECT_EQ(editor.MonitorHA()->isEnabled(), fortiGate);
        EXPECT_EQ(editor.Token()->isEnabled(), fortiGate);
    }
}

TEST_F(ConnectionProfileEditorTest, ProtocolChoiceSetsThePortAndWarnsAboutTelnet)
{
    ConnectionProfileEditor editor(Store(), Messages());
    // Choosing Telnet sets port 23 and raises one warning with do-not-show name SSHRec; going back
    // to SSH sets 22 and raises no further warning.
    editor.Fields().ChooseProtocol(1);
    EXPECT_EQ(editor.Fields().Port()->text(), QStringLiteral("23"));
    ASSERT_EQ(Messages().Warnings().size(), 1u);
    EXPECT_EQ(Messages().Warnings()[0].title, QStringLiteral("Warning: SSH is recommended"));
    EXPECT_EQ(Messages().Warnings()[0].doNotShowName, QStringLiteral("SSHRec"));
    editor.Fields().ChooseProtocol(0);
    EXPECT_EQ(editor.Fields().Port()->text(), QStringLiteral("22"));
    EXPECT_EQ(Messages().Warnings().size(), 1u);
}

// The real message service: once "Do not show this message again." is confirmed, or when
// SSHRec is set already, Telnet sets port 23 without the warning.
TEST_F(ConnectionProfileEditorTest, TelnetWarningStaysAwayOnceSuppressed)
{
    // Uses the real DialogMessageService instead of the fixture's recorder. The responder acts as
    // the user, ticking the do-not-show box and accepting.
    DialogMessageService service(Store());
    int warningsShown = 0;
    service.SetWarningResponder([&](DoNotShowWarningDialog& dialog) {
        ++warningsShown;
        dialog.SetDoNotShowAgain(true);
        dialog.accept();
    });
    ConnectionProfileEditor editor(Store(), service);
    editor.Fields().ChooseProtocol(1);
    EXPECT_EQ(warningsShown, 1);
    // The ticked box ends up in the settings store as suppression of SSHRec.
    EXPECT_TRUE(IsWarningSuppressed(Store(), "SSHRec"));

    // The second switch to Telnet still sets the port but shows no warning.
    editor.Fields().ChooseProtocol(0);
    editor.Fields().ChooseProtocol(1);
    EXPECT_EQ(warningsShown, 1);
    EXPECT_EQ(editor.Fields().Port()->text(), QStringLiteral("23"));
}

TEST_F(ConnectionProfileEditorTest, CreateReloadEditAndDeleteAreSeenByTheCommandLineTool)
{
    StoreFilterAndAlertProfiles();
    {
        ConnectionProfileEditor editor(Store(), Messages());
        // The name has surrounding spaces, a dot, a hyphen and an underscore; only the spaces are
        // trimmed on save.
        FillFortiGateProfile(editor, QStringLiteral("  Lab.Firewall-2_b "));
        // Drops any messages raised while filling the form, so that only Save's messages are
        // checked.
        TakeTexts();
        ASSERT_TRUE(editor.Save());
        EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Profile saved")));
        EXPECT_EQ(editor.ProfileName()->text(), QStringLiteral("Lab.Firewall-2_b"));
        EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("Lab.Firewall-2_b"));
        // Changed is true once this editor has written to the store, and it stays false when every
        // action was declined or failed.
        EXPECT_TRUE(editor.Changed());
    }
    EXPECT_THAT(CliLines({"profile", "list"}), ElementsAre("Lab.Firewall-2_b"));
    const auto shown = CliLines({"profile", "show", "Lab.Firewall-2_b"});
    // IsSupersetOf is used because show prints more keys than the ones checked here.
    EXPECT_THAT(shown, ::testing::IsSupersetOf({std::string("Firewall=fortigate"), std::string("Protocol=telnet"),
                                                std::string("Port=23"), std::string("RecordInterval=30"),
                                                std::string("SocketTimeout=20"),
                                                std::string("DefaultSessionFilterProfile=Web"),
                                                std::string("DefaultAlertProfile=Busy")}));

    // A new editor shows the stored values.
    ConnectionProfileEditor editor(Store(), Messages());
    editor.ChooseProfile(editor.ProfileList()->findText(QStringLiteral("Lab.Firewall-2_b")));
    EXPECT_EQ(editor.ProfileName()->text(), QStringLiteral("Lab.Firewall-2_b"));
    // CurrentValues reads the editor's fields back into a profile, so every loaded field can be
    // compared with what FillFortiGateProfile typed.
    const ConnectionProfile reloaded = editor.CurrentValues();
    EXPECT_EQ(reloaded.firewallType, kFirewallFortiGate);
    EXPECT_EQ(reloaded.address, "fw.example.net");
    EXPECT_EQ(reloaded.protocol, kProtocolTelnet);
    EXPECT_EQ(reloaded.portText, "23");
    EXPECT_EQ(reloaded.loginName, "admin");
    EXPECT_EQ(reloaded.loginPassword, "s3cret pass!");
    EXPECT_EQ(reloaded.recordInterval, 30);
    EXPECT_TRUE(reloaded.autoConnect);
    EXPECT_FALSE(reloaded.autoReconnect);
    EXPECT_EQ(reloaded.socketTimeout, 20);
    EXPECT_EQ(reloaded.externalInterfaces, "wan1, port9");
    EXPECT_TRUE(reloaded.monitorHA);
    EXPECT_TRUE(reloaded.fgtToken);
    EXPECT_EQ(reloaded.downloadFilter, "diag sys session filter dport 443");
    EXPECT_EQ(editor.FilterProfile()->currentText(), QStringLiteral("Web"));
    EXPECT_EQ(editor.AlertProfile()->currentText(), QStringLiteral("Busy"));
    EXPECT_TRUE(Messages().Warnings().empty()) << "showing a Telnet profile is no choice of Telnet";

    // Edit and overwrite.
    Type(editor.Fields().Address(), QStringLiteral("10.9.9.9"));
    TakeTexts();
    // Saving under the same name asks about overwriting, then saves.
    ASSERT_TRUE(editor.Save());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Profile already exists, overwrite?"), QStringLiteral("Profile saved")));
    EXPECT_EQ(Stored("Lab.Firewall-2_b")->address, "10.9.9.9");

    // Delete.
    ASSERT_TRUE(editor.Delete());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Delete Profile Lab.Firewall-2_b?"), QStringLiteral("Profile deleted")));
    // Only the 'New Connection' entry remains and the name field is cleared.
    EXPECT_EQ(editor.ProfileList()->count(), 1);
    EXPECT_EQ(editor.ProfileName()->text(), QString());
    EXPECT_THAT(CliLines({"profile", "list"}), IsEmpty());
}

TEST_F(ConnectionProfileEditorTest, AnsweringNoChangesNothing)
{
    ConnectionProfile stored;
    stored.address = "10.1.1.1";
    ASSERT_TRUE(SaveConnectionProfile(Store(), "Office", stored));
    const std::string before = SettingsFileText();

    // Save, Delete and Rename each ask a question. Answering No to all three leaves the settings
    // file byte for byte unchanged and Changed false.
    ConnectionProfileEditor editor(Store(), Messages());
    editor.ChooseProfile(1);
    Type(editor.Fields().Address(), QStringLiteral("10.2.2.2"));
    AnswerNext(MessageResult::No);
    EXPECT_FALSE(editor.Save());
    AnswerNext(MessageResult::No);
    EXPECT_FALSE(editor.Delete());
    Type(editor.ProfileName(), QStringLiteral("Branch"));
    AnswerNext(MessageResult::No);
    EXPECT_FALSE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Profile already exists, overwrite?"),
                                         QStringLiteral("Delete Profile Office?"),
                                         QStringLiteral("Rename Office with Branch?")));
    EXPECT_EQ(SettingsFileText(), before);
    EXPECT_FALSE(editor.Changed());
}

TEST_F(ConnectionProfileEditorTest, NamesThatCannotBeStoredAreRefusedWithTheReason)
{
    const std::string blank = "Profile name cannot be blank";
    const std::string characters = "Profile name can only be alphanumeric characters, <space>, _ and -";
    const struct {
        const char* name;
        const std::string& reason;
    } cases[] = {
        {"", blank},       {"   ", blank},         {"lab/fw", characters}, {"lab\\fw", characters},
        {"tab\there", characters}, {"..", characters}, {"fw[1]", characters}, {"caf\xc3\xa9", characters},
    };
    ConnectionProfileEditor editor(Store(), Messages());
    Type(editor.Fields().Address(), QStringLiteral("10.0.0.1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.ProfileName()->setText(QString::fromUtf8(c.name));
        EXPECT_FALSE(editor.Save());
        EXPECT_THAT(TakeTexts(), ElementsAre(QString::fromStdString(c.reason)));
    }
    // The refused saves did not even create the settings file.
    EXPECT_FALSE(std::filesystem::exists(Store().File()));
    EXPECT_THAT(CliLines({"profile", "list"}), IsEmpty());
}

TEST_F(ConnectionProfileEditorTest, PasswordsLongerThanTheStoredFormAreReportedAndRefused)
{
    // fits has kMaxPasswordLength characters and tooLong one more; the messages state that maximum
    // as 39.
    const QString fits(static_cast<qsizetype>(kMaxPasswordLength), QLatin1Char('p'));
    const QString tooLong = fits + QLatin1Char('x');
    const struct {
        bool enable;
        const char* leaveText;
        const char* saveText;
    } cases[] = {
        {false, " Maximum supported SSH/Telnet password length is 39 characters",
         "Maximum supported SSH/Telnet password length is 39 characters"},
        {true, " Maximum supported Enable password length is 39 characters",
         "Maximum supported Enable password length is 39 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enable);
        ConnectionProfileEditor editor(Store(), Messages());
        Type(editor.ProfileName(), QStringLiteral("Core"));
        QLineEdit* field = c.enable ? editor.Fields().EnablePassword() : editor.Fields().LoginPassword();
        field->setText(tooLong);
        Leave(field);
        // The warning on leaving the field has a leading space and the save message has none; the
        // field keeps the text as typed.
        EXPECT_THAT(TakeTexts(), ElementsAre(QString::fromLatin1(c.leaveText)));
        EXPECT_EQ(field->text(), tooLong) << "the text stays as typed";
        EXPECT_FALSE(editor.Save());
        EXPECT_THAT(TakeTexts(), ElementsAre(QString::fromLatin1(c.saveText)));
        EXPECT_FALSE(Stored("Core"));

        // At exactly the maximum the field raises nothing and Save stores the password unchanged.
        // The profile is then deleted so the next row starts from an empty store.
        field->setText(fits);
        Leave(field);
        EXPECT_THAT(TakeTexts(), IsEmpty());
        ASSERT_TRUE(editor.Save());
        const auto stored = Stored("Core");
        ASSERT_TRUE(stored);
        EXPECT_EQ(c.enable ? stored->enablePassword : stored->loginPassword, fits.toStdString());
        ASSERT_TRUE(DeleteConnectionProfile(Store(), "Core"));
        TakeTexts();
    }
}

TEST_F(ConnectionProfileEditorTest, PasswordsNeverReachTheDebugLog)
{
    const auto log = std::filesystem::path(Store().File()).parent_path() / "debug.txt";
    // Opens the debug log next to the settings file with the general, progress and detail levels.
    // The profile's name must then show up in the log and neither password may.
    CHarrowUtils::Instance().OpenDebugChannel(log, "test", true, LOG_GENERAL | LOG_PROGRESS | LOG_DETAIL);
    {
        ConnectionProfileEditor editor(Store(), Messages());
        Type(editor.ProfileName(), QStringLiteral("Core"));
        Type(editor.Fields().LoginPassword(), QStringLiteral("Login-Secret-1"));
        Type(editor.Fields().EnablePassword(), QStringLiteral("Enable-Secret-2"));
        ASSERT_TRUE(editor.Save());
        ConnectionProfileEditor reopened(Store(), Messages());
        reopened.ChooseProfile(1);
        ASSERT_TRUE(reopened.Delete());
    }
    CHarrowUtils::Instance().Reset();
    const std::string written = qm::testing::ReadWholeFile(log);
    EXPECT_NE(written.find("Core"), std::string::npos) << "the log was written";
    EXPECT_EQ(written.find("Login-Secret-1"), std::string::npos);
    EXPECT_EQ(written.find("Enable-Secret-2"), std::string::npos);
}

TEST_F(ConnectionProfileEditorTest, AFailedSaveIsReportedAsAFailure)
{
    // A damaged settings file is never overwritten.
    qm::testing::WriteWholeFile(Store().File(), "not a settings line\n");
    // The store must report a load error for this content, which is what makes the editor's save
    // fail.
    ASSERT_FALSE(Store().Load().error.empty());

    ConnectionProfileEditor editor(Store(), Messages());
    Type(editor.ProfileName(), QStringLiteral("Core"));
    EXPECT_FALSE(editor.Save());
    const QStringList texts = TakeTexts();
    ASSERT_EQ(texts.size(), 1);
    // Only the start of the failure text is fixed. Changed stays false and the file keeps its
    // damaged text.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("The profile was not saved"))) << texts[0].toStdString();
    EXPECT_FALSE(editor.Changed());
    EXPECT_EQ(SettingsFileText(), "not a settings line\n");
}

TEST_F(ConnectionProfileEditorTest, RenameMovesTheProfileWithTheEditorsValues)
{
    ConnectionProfile office;
    office.address = "10.1.1.1";
    ConnectionProfile branch;
    branch.address = "10.2.2.2";
    ASSERT_TRUE(SaveConnectionProfile(Store(), "Office", office));
    ASSERT_TRUE(SaveConnectionProfile(Store(), "Branch", branch));

    ConnectionProfileEditor editor(Store(), Messages());
    // Both Rename and Delete refuse on the 'New Connection' entry.
    ASSERT_FALSE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Cannot rename default 'New Connection'")));
    ASSERT_FALSE(editor.Delete());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Cannot delete default 'New Connection'")));

    editor.ChooseProfile(editor.ProfileList()->findText(QStringLiteral("Office")));
    Type(editor.ProfileName(), QStringLiteral("Head Office"));
    Type(editor.Fields().Address(), QStringLiteral("10.3.3.3"));
    // Rename stores the editor's current values under the new name, so the edited address moves
    // with it.
    ASSERT_TRUE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Rename Office with Head Office?"), QStringLiteral("Profile renamed")));
    EXPECT_THAT(CliLines({"profile", "list"}), ElementsAre("Branch", "Head Office"));
    EXPECT_EQ(Stored("Head Office")->address, "10.3.3.3");
    EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("Head Office"));

    // Onto another profile: that one is replaced and the source removed.
    Type(editor.ProfileName(), QStringLiteral("branch"));
    // 'branch' matches the stored 'Branch' regardless of case, so the overwrite question is asked;
    // the list afterwards shows the stored spelling.
    ASSERT_TRUE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Profile already exists, overwrite Head Office with branch?"),
                                         QStringLiteral("Profile renamed")));
    EXPECT_THAT(CliLines({"profile", "list"}), ElementsAre("Branch"));
    EXPECT_EQ(Stored("Branch")->address, "10.3.3.3");

    // Only the letter case: still one profile, now spelled the new way.
    editor.ChooseProfile(editor.ProfileList()->findText(QStringLiteral("Branch")));
    Type(editor.ProfileName(), QStringLiteral("BRANCH"));
    // A case-only rename leaves one profile and changes its stored spelling to BRANCH.
    ASSERT_TRUE(editor.Rename());
    EXPECT_THAT(CliLines({"profile", "list"}), ElementsAre("BRANCH"));
    EXPECT_EQ(Stored("BRANCH")->address, "10.3.3.3");
}

TEST_F(ConnectionProfileEditorTest, ValuesWithoutAFieldSurviveASave)
{
    // The command-line tool sets a vdom and an enable command, which have no field in the editor;
    // a save from the editor must keep both.
    ASSERT_EQ(Cli({"profile", "set", "Core", "--firewall", "fortigate", "--vdom", "root", "--enable-command",
                   "enable 15"})
                  .exitCode,
              0);
    ConnectionProfileEditor editor(Store(), Messages());
    editor.ChooseProfile(editor.ProfileList()->findText(QStringLiteral("Core")));
    Type(editor.Fields().Address(), QStringLiteral("10.4.4.4"));
    ASSERT_TRUE(editor.Save());
    const auto stored = Stored("Core");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->address, "10.4.4.4");
    EXPECT_EQ(stored->fgtVdom, "root");
    EXPECT_EQ(stored->ciscoEnableCommand, "enable 15");
}

TEST_F(ConnectionProfileEditorTest, ADefaultProfileThatIsNoLongerStoredShowsAsNone)
{
    // Default filter and alert profiles that were deleted after being referenced show as 'None',
    // and saving then writes empty names for them.
    StoreFilterAndAlertProfiles();
    ConnectionProfile core;
    core.defaultSessionFilterProfile = "Web";
    core.defaultAlertProfile = "Busy";
    ASSERT_TRUE(SaveConnectionProfile(Store(), "Core", core));
    ASSERT_TRUE(DeleteFilterProfile(Store(), "Web"));
    ASSERT_TRUE(DeleteAlertProfile(Store(), "Busy"));

    ConnectionProfileEditor editor(Store(), Messages());
    editor.ChooseProfile(1);
    EXPECT_EQ(editor.FilterProfile()->currentText(), QStringLiteral("None"));
    EXPECT_EQ(editor.AlertProfile()->currentText(), QStringLiteral("None"));
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(Stored("Core")->defaultSessionFilterProfile, "");
    EXPECT_EQ(Stored("Core")->defaultAlertProfile, "");
}

TEST_F(ConnectionProfileEditorTest, AStoredPasswordOfTheWrongLengthShowsEmpty)
{
    ConnectionProfile core;
    core.loginPassword = "secret";
    ASSERT_TRUE(SaveConnectionProfile(Store(), "Core", core));
    // Replaces the stored SSHPassword with 39 characters, a length the test name calls wrong for
    // the stored form; the editor then shows the login password as empty instead of failing.
    ASSERT_TRUE(Store().Edit([](SettingsData& data) {
        return data.Set(std::string(kProfilesSection) + "\\Core", "SSHPassword", std::string(39, 'A'));
    }));
    ConnectionProfileEditor editor(Store(), Messages());
    editor.ChooseProfile(1);
    EXPECT_EQ(editor.Fields().LoginPassword()->text(), QString());
}

}  // namespace
}  // namespace qm::gui::testing
