#pragma once
// The entries both connection profile editors share: firewall type, address, protocol,
// port, login name and password, and the Cisco enable login and password. Choosing the
// firewall relabels and enables the fields that apply to it; choosing Telnet sets port 23
// and warns that SSH is recommended; an over-long password is reported when its field is
// left.

#include "config/ConnectionProfile.h"

#include <QObject>
#include <QString>

#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace qm::gui {

class MessageService;

inline constexpr const char* kInactiveLabel = "<Inactive>:";
inline constexpr const char* kEnableLoginLabel = "Enable Login:";
inline constexpr const char* kEnablePasswordLabel = "Enable Password:";

// The report when a password field is left with more characters than can be stored.
QString LoginPasswordTooLongText();
QString EnablePasswordTooLongText();

class ConnectionFields : public QObject {
    Q_OBJECT
public:
    // Adds the rows to form; the widgets belong to owner.
    ConnectionFields(QWidget* owner, QFormLayout& form, MessageService& messages);

    // Shows profile's values without the side effects of a user's choice.
    void Show(const ConnectionProfile& profile);
    // Copies the fields into profile (the values this group shows only).
    void ReadInto(ConnectionProfile& profile) const;

    // As if the user chose: 0 ASA/PIX, 1 FortiGate; 0 SSH, 1 Telnet.
    void ChooseFirewall(int index);
    void ChooseProtocol(int index);
    bool IsFortiGate() const;

    QComboBox* Firewall() const { return firewall_; }
    QLineEdit* Address() const { return address_; }
    QComboBox* Protocol() const { return protocol_; }
    QLineEdit* Port() const { return port_; }
    QLineEdit* LoginName() const { return loginName_; }
    QLineEdit* LoginPassword() const { return loginPassword_; }
    QLineEdit* EnableUserName() const { return enableUserName_; }
    QLineEdit* EnablePassword() const { return enablePassword_; }
    QLabel* EnableUserLabel() const { return enableUserLabel_; }
    QLabel* EnablePasswordLabel() const { return enablePasswordLabel_; }

signals:
    // After the firewall choice changed, by the user or by Show.
    void FirewallShown(bool fortiGate);

private:
    void ShowFirewallState();
    void ShowProtocolChoice(int index);
    void CheckPasswordLength(const QLineEdit& field, const QString& tooLong);

    QWidget* owner_;
    MessageService& messages_;
    QComboBox* firewall_ = nullptr;
    QLineEdit* address_ = nullptr;
    QComboBox* protocol_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* loginName_ = nullptr;
    QLineEdit* loginPassword_ = nullptr;
    QLabel* enableUserLabel_ = nullptr;
    QLineEdit* enableUserName_ = nullptr;
    QLabel* enablePasswordLabel_ = nullptr;
    QLineEdit* enablePassword_ = nullptr;
};

}  // namespace qm::gui
