/*
 * Tests ConnectProfileEditor, the dialog that saves a quick-connect connection as a named profile.
 * The fixture fills quick_ with connection entries plus three values that must never be taken
 * over. Save must store only the quick-connect keys and leave the dialog accepted with SavedName
 * set. It must refuse bad names, too-long passwords and, unless answered yes, an existing name.
 * OfferQuickConnectSave runs the dialog modally, with a zero-delay timer acting on it once it is
 * open.
 */
#include "EditorTestFixture.h"

#include "config/ConnectionProfile.h"
#include "gui/editors/ConnectProfileEditor.h"
#include "gui/editors/ConnectionFields.h"
#include "gui/editors/Editors.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace qm::gui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConnectProfileEditorTest : public EditorTest {
protected:
    ConnectProfileEditorTest()
    {
        quick_.firewallType = kFirewallAsaPix;
        quick_.address = "192.0.2.10";
        quick_.protocol = kProtocolSsh;
        quick_.portText = "2222";
        quick_.port = 2222;
        quick_.loginName = "monitor";
        quick_.loginPassword = "Quick-Secret";
        quick_.enableUserName = "admin";
        quick_.enablePassword = "Enable-Secret";
        // Not quick-connect entries: never taken over.
        quick_.recordInterval = 60;
        quick_.autoReconnect = false;
        quick_.downloadFilter = "not for the profile";
    }

    // The connection state handed to each editor as the values to save.
    ConnectionProfile quick_;
};

TEST_F(ConnectProfileEditorTest, SavesOnlyTheQuickConnectEntriesAndCloses)
{
    ConnectProfileEditor editor(Store(), Messages(), quick_, QStringLiteral("asa-edge"));
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Connect Profile Editor"));
    EXPECT_EQ(editor.ProfileName()->text(), QStringLiteral("asa-edge"));
    EXPECT_EQ(editor.Fields().Address()->text(), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(editor.Fields().Port()->text(), QStringLiteral("2222"));
    EXPECT_EQ(editor.Fields().LoginPassword()->echoMode(), QLineEdit::Password);

    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(editor.SavedName(), QStringLiteral("asa-edge"));
    EXPECT_THAT(TakeTexts(), IsEmpty());
    EXPECT_THAT(CliLines({"profile", "list"}), ElementsAre("asa-edge"));

    // The stored section must hold exactly these nine keys; quick_'s record interval,
    // auto-reconnect and download filter are not among them.
    const SettingsData data = Store().Load().data;
    const auto* values = data.Section(std::string(kProfilesSection) + "\\asa-edge");
    ASSERT_NE(values, nullptr);
    std::vector<std::string> names;
    for (const auto& [name, value] : *values) names.push_back(name);
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("Control", "Firewall", "Address", "Protocol", "Port", "SSHLogin",
                                                       "SSHPassword", "EnableUsername", "EnablePassword"));

    // Loaded, the others take their defaults.
    const auto loaded = ReadConnectionProfile(data, "asa-edge");
    // The fields that were not written come back as defaults: auto-reconnect true, socket timeout
    // and record interval 5, the default interface list and an empty filter. They do not come back
    // as quick_'s 60, false and filter text.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->address, "192.0.2.10");
    EXPECT_EQ(loaded->portText, "2222");
    EXPECT_EQ(loaded->loginPassword, "Quick-Secret");
    EXPECT_EQ(loaded->enablePassword, "Enable-Secret");
    EXPECT_TRUE(loaded->autoReconnect);
    EXPECT_EQ(loaded->socketTimeout, 5);
    EXPECT_EQ(loaded->recordInterval, 5);
    EXPECT_EQ(loaded->externalInterfaces, kDefaultExternalInterfaces);
    EXPECT_EQ(loaded->downloadFilter, "");
}

TEST_F(ConnectProfileEditorTest, RefusesWhatCannotBeStoredAndStaysOpen)
{
    const struct {
        const char* name;
        std::string password;
        const char* reason;
    } cases[] = {
        {"", "ok", "Profile name cannot be blank"},
        {"edge/1", "ok", "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {"edge", std::string(40, 'p'), "Maximum supported SSH/Telnet password length is 39 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectProfileEditor editor(Store(), Messages(), quick_, QString::fromLatin1(c.name));
        editor.Fields().LoginPassword()->setText(QString::fromStdString(c.password));
        EXPECT_FALSE(editor.Save());
        EXPECT_THAT(TakeTexts(), ElementsAre(QString::fromLatin1(c.reason)));
        // A refused save leaves the dialog not accepted and SavedName empty.
        EXPECT_NE(editor.result(), QDialog::Accepted);
        EXPECT_TRUE(editor.SavedName().isEmpty());
    }
    EXPECT_THAT(CliLines({"profile", "list"}), IsEmpty());
}

TEST_F(ConnectProfileEditorTest, AnExistingProfileIsOverwrittenOnlyOnYes)
{
    ConnectionProfile stored;
    stored.address = "10.0.0.1";
    stored.recordInterval = 60;
    ASSERT_TRUE(SaveConnectionProfile(Store(), "Edge", stored));

    // The typed name differs from the stored "Edge" only in letter case, yet the overwrite
    // question is still asked.
    ConnectProfileEditor refused(Store(), Messages(), quick_, QStringLiteral("edge"));
    AnswerNext(MessageResult::No);
    EXPECT_FALSE(refused.Save());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Profile already exists, overwrite?")));
    EXPECT_EQ(ReadConnectionProfile(Store().Load().data, "Edge")->address, "10.0.0.1");

    ConnectProfileEditor accepted(Store(), Messages(), quick_, QStringLiteral("edge"));
    AnswerNext(MessageResult::Yes);
    ASSERT_TRUE(accepted.Save());
    EXPECT_EQ(accepted.SavedName(), QStringLiteral("Edge")) << "the stored spelling stays";
    const auto loaded = ReadConnectionProfile(Store().Load().data, "Edge");
    EXPECT_EQ(loaded->address, "192.0.2.10");
    EXPECT_EQ(loaded->recordInterval, 60) << "values the quick-connect save does not write stay";
}

// The main window's way in: modal, answered here by a timer as a user would.
TEST_F(ConnectProfileEditorTest, OfferQuickConnectSaveGivesTheSavedNameOrNothing)
{
    // singleShot(0) runs once the modal dialog's event loop is running, so activeModalWidget is
    // the editor; saving closes it and the call returns the name.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<ConnectProfileEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->Save();
    });
    EXPECT_EQ(OfferQuickConnectSave(nullptr, Store(), quick_, QStringLiteral("edge-2")), QStringLiteral("edge-2"));

    // Cancel closes the dialog without saving, so nullopt comes back and only edge-2 is listed.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<ConnectProfileEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->CancelButton()->click();
    });
    EXPECT_EQ(OfferQuickConnectSave(nullptr, Store(), quick_, QStringLiteral("edge-3")), std::nullopt);
    EXPECT_THAT(CliLines({"profile", "list"}), ElementsAre("edge-2"));
}

}  // namespace
}  // namespace qm::gui::testing
