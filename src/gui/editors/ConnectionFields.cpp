/*
 * Builds the connection entry rows into a caller's form and keeps them in step with the two choice
 * lists. A firewall change relabels and enables or disables the enable-login fields and emits
 * FirewallShown. A protocol change resets the port to that protocol's default and warns on Telnet.
 * Show loads a profile with both lists' signals blocked and then refreshes the firewall state
 * itself, so loading never resets the port or warns. ReadInto copies the entries back into a
 * profile. Each password field's length is checked when the field loses focus.
 */
#include "gui/editors/ConnectionFields.h"

#include "config/PasswordScramble.h"
#include "gui/editors/EditorMessages.h"
#include "gui/editors/FocusOutWatcher.h"
#include "support/Numbers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace qm::gui {

namespace {

// These must match the order of the addItems calls in the constructor; reordering the items means
// changing these too.
constexpr int kAsaPixIndex = 0;
constexpr int kFortiGateIndex = 1;
constexpr int kSshIndex = 0;
constexpr int kTelnetIndex = 1;

// Both texts begin with a blank, as they always have.
QString PasswordTooLong(const char* which)
{
    // The length is passed as qulonglong so that the unsigned integer overload of arg is chosen.
    return QStringLiteral(" Maximum supported %1 password length is %2 characters")
        .arg(QString::fromLatin1(which))
        .arg(static_cast<qulonglong>(kMaxPasswordLength));
}

QLineEdit* PasswordField(QWidget* owner)
{
    auto* field = new QLineEdit(owner);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

}  // namespace

QString LoginPasswordTooLongText()
{
    return PasswordTooLong("SSH/Telnet");
}

QString EnablePasswordTooLongText()
{
    return PasswordTooLong("Enable");
}

ConnectionFields::ConnectionFields(QWidget* owner, QFormLayout& form, MessageService& messages)
    : QObject(owner), owner_(owner), messages_(messages)
{
    firewall_ = new QComboBox(owner);
    firewall_->addItems({QStringLiteral("ASA/PIX"), QStringLiteral("FortiGate")});
    address_ = new QLineEdit(owner);
    protocol_ = new QComboBox(owner);
    protocol_->addItems({QStringLiteral("SSH"), QStringLiteral("Telnet")});
    // The port starts as 22 because SSH, index 0, is the initial choice and no protocol signal has
    // run to set it.
    port_ = new QLineEdit(QStringLiteral("22"), owner);
    loginName_ = new QLineEdit(owner);
    loginPassword_ = PasswordField(owner);
    enableUserLabel_ = new QLabel(QString::fromLatin1(kEnableLoginLabel), owner);
    enableUserName_ = new QLineEdit(owner);
    enablePasswordLabel_ = new QLabel(QString::fromLatin1(kEnablePasswordLabel), owner);
    enablePassword_ = PasswordField(owner);

    form.addRow(QStringLiteral("Firewall:"), firewall_);
    form.addRow(QStringLiteral("Address:"), address_);
    form.addRow(QStringLiteral("Protocol:"), protocol_);
    form.addRow(QStringLiteral("Port:"), port_);
    form.addRow(QStringLiteral("SSH/Telnet Login:"), loginName_);
    form.addRow(QStringLiteral("SSH/Telnet Password:"), loginPassword_);
    form.addRow(enableUserLabel_, enableUserName_);
    form.addRow(enablePasswordLabel_, enablePassword_);

    // The new index is ignored; ShowFirewallState reads the list's current index itself.
    connect(firewall_, &QComboBox::currentIndexChanged, this, [this](int) { ShowFirewallState(); });
    connect(protocol_, &QComboBox::currentIndexChanged, this, [this](int index) { ShowProtocolChoice(index); });
    FocusOutWatcher::Watch(loginPassword_, [this] { CheckPasswordLength(*loginPassword_, LoginPasswordTooLongText()); });
    FocusOutWatcher::Watch(enablePassword_,
                           [this] { CheckPasswordLength(*enablePassword_, EnablePasswordTooLongText()); });
    // Sets the labels for the initial ASA/PIX choice. Listeners connected after construction miss
    // this signal and get the next one from Show.
    ShowFirewallState();
}

void ConnectionFields::Show(const ConnectionProfile& profile)
{
    {
        // Scoped to the inner block so that ShowFirewallState below still emits FirewallShown.
        // Unblocked, a protocol change here would reset the port and could show the SSH warning.
        const QSignalBlocker quietFirewall(firewall_);
        const QSignalBlocker quietProtocol(protocol_);
        firewall_->setCurrentIndex(profile.IsFortiGate() ? kFortiGateIndex : kAsaPixIndex);
        protocol_->setCurrentIndex(profile.IsTelnet() ? kTelnetIndex : kSshIndex);
    }
    address_->setText(QString::fromStdString(profile.address));
    // The stored port text is shown as it is, not the parsed port number.
    port_->setText(QString::fromStdString(profile.portText));
    loginName_->setText(QString::fromStdString(profile.loginName));
    loginPassword_->setText(QString::fromStdString(profile.loginPassword));
    enableUserName_->setText(QString::fromStdString(profile.enableUserName));
    enablePassword_->setText(QString::fromStdString(profile.enablePassword));
    ShowFirewallState();
}

void ConnectionFields::ReadInto(ConnectionProfile& profile) const
{
    // Any index other than FortiGate's is stored as ASA/PIX.
    profile.firewallType = IsFortiGate() ? kFirewallFortiGate : kFirewallAsaPix;
    profile.address = address_->text().trimmed().toStdString();
    profile.protocol = protocol_->currentIndex() == kTelnetIndex ? kProtocolTelnet : kProtocolSsh;
    // The port is parsed from the trimmed text, so "23 " is stored as "23", while portText keeps
    // the text itself for display and checking.
    profile.portText = port_->text().trimmed().toStdString();
    profile.port = LeadingInt32(profile.portText);
    // Login names and passwords are not trimmed, unlike address and port, so blanks stay part of
    // them.
    profile.loginName = loginName_->text().toStdString();
    profile.loginPassword = loginPassword_->text().toStdString();
    profile.enableUserName = enableUserName_->text().toStdString();
    profile.enablePassword = enablePassword_->text().toStdString();
}

void ConnectionFields::ChooseFirewall(int index)
{
    firewall_->setCurrentIndex(index);
}

void ConnectionFields::ChooseProtocol(int index)
{
    // The same choice again is still a choice: the port returns to the protocol's default.
    if (protocol_->currentIndex() == index) {
        // Setting the current index again emits no currentIndexChanged, so the port reset and
        // warning are run directly.
        ShowProtocolChoice(index);
    } else {
        protocol_->setCurrentIndex(index);
    }
}

void ConnectionFields::ShowProtocolChoice(int index)
{
    port_->setText(QString::number(DefaultPort(index == kTelnetIndex ? kProtocolTelnet : kProtocolSsh)));
    // The warning shows each time Telnet is chosen, even when it was already the choice.
    if (index == kTelnetIndex) WarnSshRecommended(messages_, owner_);
}

bool ConnectionFields::IsFortiGate() const
{
    return firewall_->currentIndex() == kFortiGateIndex;
}

void ConnectionFields::ShowFirewallState()
{
    const bool fortiGate = IsFortiGate();
    enableUserLabel_->setText(QString::fromLatin1(fortiGate ? kInactiveLabel : kEnableLoginLabel));
    enablePasswordLabel_->setText(QString::fromLatin1(fortiGate ? kInactiveLabel : kEnablePasswordLabel));
    enableUserName_->setEnabled(!fortiGate);
    enablePassword_->setEnabled(!fortiGate);
    // Emitted on every call, even when the choice is unchanged.
    emit FirewallShown(fortiGate);
}

void ConnectionFields::CheckPasswordLength(const QLineEdit& field, const QString& tooLong)
{
    // The text stays as typed; saving refuses it.
    if (static_cast<std::size_t>(field.text().toUtf8().size()) > kMaxPasswordLength)
        ShowRefusal(messages_, owner_, tooLong);
}

}  // namespace qm::gui
