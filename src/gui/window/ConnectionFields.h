#pragma once
// The connection fields at the top of the main window: the connection-profile list, firewall
// type, protocol, address, port, login and enable credentials, the Connect button and the
// record interval. The panel relabels its fields as the firewall and protocol change, warns
// about Telnet and about over-long passwords; choosing a profile and connecting are the
// window's (signals).

#include "config/ConnectionProfile.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::gui {

class MessageService;

inline constexpr int kFirewallPositionAsaPix = 0;
inline constexpr int kFirewallPositionFortiGate = 1;
inline constexpr int kProtocolPositionSsh = 0;
inline constexpr int kProtocolPositionTelnet = 1;
inline constexpr int kMaxConnectPasswordLength = 40;
inline constexpr std::int32_t kQuickConnectRecordInterval = 5;

// What the fields hold, as the controls show it.
struct ConnectionFieldValues {
    int firewall = kFirewallPositionAsaPix;
    int protocol = kProtocolPositionSsh;
    QString address;
    QString port = QStringLiteral("22");
    QString login;
    QString password;
    QString enableUser;
    QString enablePassword;
    std::int32_t recordInterval = kQuickConnectRecordInterval;  // seconds

    bool operator==(const ConnectionFieldValues&) const = default;
};

// The labels of the four credential fields and whether the two enable fields take input.
struct ConnectionFieldLabels {
    QString login = QString::fromLatin1("SSH Login");
    QString password = QString::fromLatin1("SSH Password");
    QString enableUser = QString::fromLatin1("Enable Username");
    QString enablePassword = QString::fromLatin1("Enable Password");
    bool enableFieldsActive = true;

    bool operator==(const ConnectionFieldLabels&) const = default;
};

// The firewall list changed: ASA/PIX labels the login fields after the protocol and
// activates the enable fields; FortiGate labels them "SSH Login"/"SSH Password" and the
// enable fields "<Inactive>".
ConnectionFieldLabels LabelsAfterFirewallChange(int firewall, int protocol);
// The protocol list changed: the login labels follow the protocol; the enable labels stay.
ConnectionFieldLabels LabelsAfterProtocolChange(ConnectionFieldLabels labels, int protocol);

// The fields for a profile (its firewall type, protocol, address, port text, credentials and
// record interval).
ConnectionFieldValues FieldValuesOf(const ConnectionProfile& profile);
// Takes the fields into the profile: protocol, port text and its decimal value, firewall type,
// address, login and password, and the enable credentials only for a Cisco unit (emptied for
// a FortiGate). True when the address differs from the profile's before (exact comparison).
bool ApplyConnectionFields(const ConnectionFieldValues& values, ConnectionProfile& profile);

// The record-interval list's texts and seconds, in list order.
struct RecordIntervalChoice {
    const char* text;
    std::int32_t seconds;
};
const std::vector<RecordIntervalChoice>& RecordIntervalChoices();

class ConnectionFieldsPanel : public QWidget {
    Q_OBJECT

public:
    // messages must outlive the panel.
    explicit ConnectionFieldsPanel(MessageService& messages, QWidget* parent = nullptr);

    ConnectionFieldValues Values() const;
    // Transfers values to the controls and labels them as a firewall change does; no warning
    // is shown and no signal is emitted.
    void SetValues(const ConnectionFieldValues& values);
    ConnectionFieldLabels Labels() const;

    // "QuickConnect" followed by names; selects position 0.
    void SetProfileNames(const std::vector<std::string>& names);
    // The list position of a profile name (1-based among the names, letter case counts), 0
    // when it is not listed.
    int ProfilePositionOf(const QString& name) const;
    // Selects a position without emitting ProfileChosen.
    void SelectProfilePosition(int position);
    int ProfilePosition() const;
    QString ProfileNameAt(int position) const;

    void SetRecordIntervalEnabled(bool enabled);
    void SetConnectEnabled(bool enabled);

    // For the window's layout and tests.
    QComboBox* ProfileList() const { return profileList_; }
    QComboBox* FirewallList() const { return firewallList_; }
    QComboBox* ProtocolList() const { return protocolList_; }
    QComboBox* RecordIntervalList() const { return recordIntervalList_; }
    QLineEdit* AddressField() const { return addressField_; }
    QLineEdit* PortField() const { return portField_; }
    QLineEdit* LoginField() const { return loginField_; }
    QLineEdit* PasswordField() const { return passwordField_; }
    QLineEdit* EnableUserField() const { return enableUserField_; }
    QLineEdit* EnablePasswordField() const { return enablePasswordField_; }
    QLabel* LoginLabel() const { return loginLabel_; }
    QLabel* PasswordLabel() const { return passwordLabel_; }
    QLabel* EnableUserLabel() const { return enableUserLabel_; }
    QLabel* EnablePasswordLabel() const { return enablePasswordLabel_; }
    QPushButton* ConnectButton() const { return connectButton_; }

signals:
    // The user picked a position of the connection-profile list.
    void ProfileChosen(int position);
    // The user picked a record interval (seconds).
    void RecordIntervalChosen(std::int32_t seconds);
    void ConnectClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ShowLabels(const ConnectionFieldLabels& labels);
    void FirewallChosen(int position);
    void ProtocolChosen(int position);
    void CheckPasswordLength(const QLineEdit* field);

    MessageService& messages_;
    bool quiet_ = false;  // controls being filled: no reaction

    QComboBox* profileList_ = nullptr;
    QComboBox* firewallList_ = nullptr;
    QComboBox* protocolList_ = nullptr;
    QComboBox* recordIntervalList_ = nullptr;
    QLineEdit* addressField_ = nullptr;
    QLineEdit* portField_ = nullptr;
    QLineEdit* loginField_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QLineEdit* enableUserField_ = nullptr;
    QLineEdit* enablePasswordField_ = nullptr;
    QLabel* loginLabel_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QLabel* enableUserLabel_ = nullptr;
    QLabel* enablePasswordLabel_ = nullptr;
    QPushButton* connectButton_ = nullptr;
};

}  // namespace qm::gui
