// The connection fields: labels as the firewall and protocol change, the Telnet warning, the
// password-length reports and taking the fields into a profile.

#include "WindowTestSupport.h"

#include "gui/widgets/DoNotShowWarningDialog.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/ScriptedMessageService.h"
#include "gui/window/ConnectionFields.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

using gui::ConnectionFieldLabels;
using gui::ConnectionFieldsPanel;
using gui::kFirewallPositionAsaPix;
using gui::kFirewallPositionFortiGate;
using gui::kProtocolPositionSsh;
using gui::kProtocolPositionTelnet;

// One change made to the panel: which list to set, firewall or protocol, and the position to
// choose in it.
struct Step {
    enum Kind { Firewall, Protocol } kind;
    int position;
};

// One parameterised case: the changes, applied in order, and the texts and states expected after
// them, all compared exactly.
struct LabelCase {
    const char* name;
    std::vector<Step> steps;  // from ASA/PIX with SSH
    const char* login;
    const char* password;
    const char* enableUser;
    bool enableActive;
    const char* port;
};

class ConnectionLabelsTest : public ::testing::TestWithParam<LabelCase> {};

// Each step goes through setCurrentIndex, so the panel's change handlers run as they would for a
// user. Afterwards the enable flag in Labels() must agree with both enable fields' enabled state,
// and the port text must come from the last protocol choice, not the firewall. For example, in
// FortiGateAfterTelnet the login label reads SSH after the firewall change, but the port stays 23.
TEST_P(ConnectionLabelsTest, FollowTheOrderOfChanges)
{
    const LabelCase& c = GetParam();
    gui::ScriptedMessageService messages;
    ConnectionFieldsPanel panel(messages);
    for (const Step& step : c.steps) {
        QComboBox* list = step.kind == Step::Firewall ? panel.FirewallList() : panel.ProtocolList();
        list->setCurrentIndex(step.position);
    }
    const ConnectionFieldLabels labels = panel.Labels();
    EXPECT_EQ(labels.login.toStdString(), c.login);
    EXPECT_EQ(labels.password.toStdString(), c.password);
    EXPECT_EQ(labels.enableUser.toStdString(), c.enableUser);
    EXPECT_EQ(labels.enableFieldsActive, c.enableActive);
    EXPECT_EQ(panel.EnableUserField()->isEnabled(), c.enableActive);
    EXPECT_EQ(panel.EnablePasswordField()->isEnabled(), c.enableActive);
    EXPECT_EQ(panel.PortField()->text().toStdString(), c.port);
}

// The name generator turns each case's name into its test name. GoogleTest needs these names to be
// unique and made only of letters, digits and underscores, so a new case must follow that.
INSTANTIATE_TEST_SUITE_P(
    Changes, ConnectionLabelsTest,
    ::testing::Values(
        LabelCase{"AsaPixTelnet", {{Step::Protocol, kProtocolPositionTelnet}}, "Telnet Login", "Telnet Password",
                  "Enable Username", true, "23"},
        // FortiGate chosen while Telnet is selected reads "SSH Login" ...
        LabelCase{"FortiGateAfterTelnet",
                  {{Step::Protocol, kProtocolPositionTelnet}, {Step::Firewall, kFirewallPositionFortiGate}},
                  "SSH Login", "SSH Password", "<Inactive>", false, "23"},
        // ... until the protocol is chosen again.
        LabelCase{"TelnetAfterFortiGate",
                  {{Step::Firewall, kFirewallPositionFortiGate}, {Step::Protocol, kProtocolPositionTelnet}},
                  "Telnet Login", "Telnet Password", "<Inactive>", false, "23"},
        LabelCase{"FortiGateBackToSsh",
                  {{Step::Firewall, kFirewallPositionFortiGate},
                   {Step::Protocol, kProtocolPositionTelnet},
                   {Step::Protocol, kProtocolPositionSsh}},
                  "SSH Login", "SSH Password", "<Inactive>", false, "22"},
        LabelCase{"BackToAsaPixKeepsTelnet",
                  {{Step::Protocol, kProtocolPositionTelnet},
                   {Step::Firewall, kFirewallPositionFortiGate},
                   {Step::Firewall, kFirewallPositionAsaPix}},
                  "Telnet Login", "Telnet Password", "Enable Username", true, "23"}),
    [](const ::testing::TestParamInfo<LabelCase>& param) { return std::string(param.param.name); });

// The dialog-based message service over a real settings store is used so the do-not-show choice is
// written and read back. The responder stands in for the user: it counts each warning shown,
// checks its title, ticks the box only while tick is true, and accepts.
TEST(ConnectionFieldsTest, TelnetWarnsUntilDoNotShowIsTicked)
{
    WindowFolders folders;
    SettingsStore store = folders.Store();
    gui::DialogMessageService messages(store);
    int shown = 0;
    bool tick = false;
    messages.SetWarningResponder([&](gui::DoNotShowWarningDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.Warning().title.toStdString(), "Warning: SSH is recommended");
        dialog.SetDoNotShowAgain(tick);
        dialog.accept();
    });
    ConnectionFieldsPanel panel(messages);
    // Choosing SSH first makes each Telnet choice a real index change. QComboBox emits no change
    // for the index already current, so without it the second call would raise no warning.
    const auto chooseTelnet = [&panel] {
        panel.ProtocolList()->setCurrentIndex(kProtocolPositionSsh);
        panel.ProtocolList()->setCurrentIndex(kProtocolPositionTelnet);
    };
    chooseTelnet();
    chooseTelnet();
    // With the box left unticked, the warning is shown on both choices.
    EXPECT_EQ(shown, 2);
    tick = true;
    // The third choice, with the box ticked, is still shown, and the choice is stored under the
    // do-not-show section as 1.
    chooseTelnet();
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(store.Load().data.Number(kDoNotShowSection, "SSHRec"), 1);
    // The fourth choice raises no dialog, yet the port still switches to 23, so the suppression
    // only skips the warning.
    chooseTelnet();
    EXPECT_EQ(shown, 3) << "suppressed for good";
    EXPECT_EQ(panel.PortField()->text().toStdString(), "23");
}

// Each case gets a fresh panel and message service, so no message carries over to the next case.
// The limit is 40 characters: 40 is silent and 41 is reported, for both the login and the enable
// password fields.
TEST(ConnectionFieldsTest, PasswordLengthIsReportedWhenTheFieldIsLeft)
{
    struct Case {
        int length;
        bool enableField;
        const char* message;  // nullptr: none
    };
    const Case cases[] = {
        {40, false, nullptr},
        {41, false, " Maximum supported SSH/Telnet password length is 40 characters"},
        {40, true, nullptr},
        {41, true, " Maximum supported Enable password length is 40 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.enableField ? " enable" : " login"));
        gui::ScriptedMessageService messages;
        ConnectionFieldsPanel panel(messages);
        QLineEdit* field = c.enableField ? panel.EnablePasswordField() : panel.PasswordField();
        // QString(int, QChar) repeats the character, for example 41 'x' characters for the
        // over-long case.
        const QString typed(c.length, QLatin1Char('x'));
        field->setText(typed);
        // The report is tied to leaving the field, so a FocusOut event is sent. sendEvent delivers
        // it synchronously, so any message is already recorded when the checks run.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &leave);
        if (c.message == nullptr) {
            EXPECT_TRUE(messages.Messages().empty());
        } else {
            ASSERT_EQ(messages.Messages().size(), 1u);
            EXPECT_EQ(messages.Messages().front().text.toStdString(), c.message);
        }
        EXPECT_EQ(field->text(), typed) << "reported, never cut";
    }
}

TEST(ConnectionFieldsTest, ApplyingTheFieldsFillsTheProfile)
{
    ConnectionProfile profile;
    profile.address = "10.0.0.1";
    gui::ConnectionFieldValues values;
    values.firewall = kFirewallPositionFortiGate;
    values.protocol = kProtocolPositionTelnet;
    values.address = QStringLiteral("10.0.0.1");
    values.port = QStringLiteral("2323");
    values.login = QStringLiteral("admin");
    values.password = QStringLiteral("secret");
    values.enableUser = QStringLiteral("en");
    values.enablePassword = QStringLiteral("enpw");
    values.recordInterval = 30;
    EXPECT_FALSE(gui::ApplyConnectionFields(values, profile));
    // List positions become the profile's firewall type and protocol, and the port text "2323" is
    // kept as text and also as the number 2323.
    EXPECT_EQ(profile.firewallType, kFirewallFortiGate);
    EXPECT_TRUE(profile.IsTelnet());
    EXPECT_EQ(profile.portText, "2323");
    EXPECT_EQ(profile.port, 2323);
    EXPECT_EQ(profile.loginPassword, "secret");
    // The enable fields are dropped for this firewall type even though the values carry them.
    EXPECT_TRUE(profile.enableUserName.empty()) << "enable credentials only for a Cisco unit";
    EXPECT_TRUE(profile.enablePassword.empty());
    EXPECT_EQ(profile.recordInterval, 30);

    // Choosing kFirewallPositionAsaPix makes the same call store the enable user and password.
    values.firewall = kFirewallPositionAsaPix;
    values.address = QStringLiteral("10.0.0.1 ");
    EXPECT_TRUE(gui::ApplyConnectionFields(values, profile)) << "exact comparison";
    EXPECT_EQ(profile.firewallType, kFirewallAsaPix);
    EXPECT_EQ(profile.enableUserName, "en");
    EXPECT_EQ(profile.enablePassword, "enpw");

    // The fields show what they were filled with.
    gui::ScriptedMessageService messages;
    // Round trip: filling a panel from the profile and reading it back gives equal values, even
    // with Telnet as the protocol.
    ConnectionFieldsPanel panel(messages);
    panel.SetValues(gui::FieldValuesOf(profile));
    EXPECT_EQ(panel.Values(), gui::FieldValuesOf(profile));
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_TRUE(messages.Warnings().empty()) << "filling the fields warns about nothing";
}

}  // namespace
}  // namespace qm::testing
