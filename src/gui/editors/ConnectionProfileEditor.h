#pragma once
// "Connection Profile Editor": creates, changes, renames and deletes the stored connection
// profiles. Values the editor has no field for (time zone offset, VDOM, enable command, view
// mode) are kept as stored.

#include "config/ConnectionProfile.h"
#include "gui/editors/EditorHelp.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class ConnectionFields;
class MessageService;

inline constexpr const char* kNewConnectionEntry = "New Connection";

class ConnectionProfileEditor : public QDialog {
    Q_OBJECT
public:
    ConnectionProfileEditor(SettingsStore& store, MessageService& messages, QWidget* parent = nullptr);
    ~ConnectionProfileEditor() override;

    // The buttons' actions; each true when it changed the store.
    bool Save();
    bool Rename();
    bool Delete();
    void Help();

    // Shows the list's entry: 0 for the "New Connection" defaults, else a stored profile.
    void ChooseProfile(int index);
    // The profile the fields describe, over the stored values of the chosen profile.
    ConnectionProfile CurrentValues() const;
    // Whether any stored profile was saved, renamed or deleted.
    bool Changed() const { return changed_; }

    void SetHelpOpener(HelpOpener opener) { helpOpener_ = std::move(opener); }

    QComboBox* ProfileList() const { return profileList_; }
    QLineEdit* ProfileName() const { return profileName_; }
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
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* RenameButton() const { return renameButton_; }
    QPushButton* DeleteButton() const { return deleteButton_; }
    QPushButton* HelpButton() const { return helpButton_; }
    QPushButton* CloseButton() const { return closeButton_; }

private:
    void BuildLayout();
    void RefillProfiles(const QString& select);
    void ShowProfile(const ConnectionProfile& profile);
    void ShowFortiGateControls(bool fortiGate);
    // The trimmed name, shown back in its field; no value (after saying why) when the name
    // or the values cannot be stored.
    std::optional<std::string> CheckedName(const ConnectionProfile& values);

    SettingsStore& store_;
    MessageService& messages_;
    HelpOpener helpOpener_;
    ConnectionProfile shown_;  // the chosen profile as stored, or the reset values
    bool changed_ = false;

    QComboBox* profileList_ = nullptr;
    QLineEdit* profileName_ = nullptr;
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
    QPushButton* saveButton_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

}  // namespace qm::gui
