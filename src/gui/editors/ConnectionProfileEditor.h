#pragma once
// "Connection Profile Editor": creates, changes, renames and deletes the stored connection
// profiles. Values the editor has no field for (time zone offset, VDOM, enable command, view
// mode) are kept as stored.

#include "config/ConnectionProfile.h"
#include "gui/editors/ProfileEditorDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace qm::gui {

class ConnectionFields;

inline constexpr const char* kNewConnectionEntry = "New Connection";

class ConnectionProfileEditor : public ProfileEditorDialog {
    Q_OBJECT
public:
    ConnectionProfileEditor(SettingsStore& store, MessageService& messages, QWidget* parent = nullptr);

    bool Save() override;
    bool Rename() override;
    bool Delete() override;
    void Help() override;

    // The profile the fields describe, over the stored values of the chosen profile.
    ConnectionProfile CurrentValues() const;

    ConnectionFields& Fields() const { return *fields_; }
    QComboBox* RecordInterval() const { return recordInterval_; }
    QCheckBox* AutoConnect() const { return autoConnect_; }
    QCheckBox* AutoReconnect() const { return autoReconnect_; }
    QComboBox* SocketTimeout() const { return socketTimeout_; }
    QLabel* ExternalInterfacesLabel() const { return externalInterfacesLabel_; }
    QLineEdit* ExternalInterfaces() const { return externalInterfaces_; }
    QLabel* MonitorHALabel() const { return monitorHALabel_; }
    QCheckBox* MonitorHA() const { return monitorHA_; }
    QLabel* TokenLabel() const { return tokenLabel_; }
    QCheckBox* Token() const { return token_; }
    QLineEdit* DownloadFilter() const { return downloadFilter_; }
    QComboBox* FilterProfile() const { return filterProfile_; }
    QComboBox* AlertProfile() const { return alertProfile_; }

private:
    void BuildLayout();
    void RefillProfiles(const QString& select);
    // The list's entry: none for the "New Connection" defaults, else a stored profile.
    void ShowChosenProfile(const QString& name) override;
    void ShowProfile(const ConnectionProfile& profile);
    void ShowFortiGateControls(bool fortiGate);
    // The trimmed name, shown back in its field; no value (after saying why) when the name
    // or the values cannot be stored.
    std::optional<std::string> CheckedName(const ConnectionProfile& values);

    ConnectionProfile shown_;  // the chosen profile as stored, or the reset values

    ConnectionFields* fields_ = nullptr;
    QComboBox* recordInterval_ = nullptr;
    QCheckBox* autoConnect_ = nullptr;
    QCheckBox* autoReconnect_ = nullptr;
    QComboBox* socketTimeout_ = nullptr;
    QLabel* externalInterfacesLabel_ = nullptr;
    QLineEdit* externalInterfaces_ = nullptr;
    QLabel* monitorHALabel_ = nullptr;
    QCheckBox* monitorHA_ = nullptr;
    QLabel* tokenLabel_ = nullptr;
    QCheckBox* token_ = nullptr;
    QLineEdit* downloadFilter_ = nullptr;
    QComboBox* filterProfile_ = nullptr;
    QComboBox* alertProfile_ = nullptr;
};

}  // namespace qm::gui
