#pragma once
// "Alert Profile Editor": saves, renames and deletes the stored alert profiles. Showing or
// saving a profile does not change the alerts in force; they change when a connection
// profile is next loaded.

#include "alerts/AlertProfile.h"
#include "gui/editors/EditorHelp.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class MessageService;

inline constexpr const char* kNewAlertProfileEntry = "New profile";

// The six number fields, in the order a save checks them.
enum class AlertField { InboundThreshold, InboundDuration, OutboundThreshold, OutboundDuration, SessionThreshold,
                        SessionDuration };
inline constexpr std::size_t kAlertFieldCount = 6;

// The three alerts' switches.
enum class AlertSwitch { Inbound, Outbound, Sessions };
inline constexpr std::size_t kAlertSwitchCount = 3;

class AlertProfileEditor : public QDialog {
    Q_OBJECT
public:
    AlertProfileEditor(SettingsStore& store, MessageService& messages, QWidget* parent = nullptr);
    ~AlertProfileEditor() override;

    // The buttons' actions; each true when it changed the store.
    bool Save();
    bool Rename();
    bool Delete();
    void Help();

    // As when the field is left: blanks removed, empty made 0, what is wrong said; whether
    // it is valid.
    bool CheckField(AlertField field);
    // Shows the list's entry: 0 clears the fields, else a stored profile's values.
    void ChooseProfile(int index);
    // The fields' values; no value (after saying why) when one is not valid. Uses the save's
    // labels.
    std::optional<AlertProfile> CheckedValues();
    bool Changed() const { return changed_; }

    void SetHelpOpener(HelpOpener opener) { helpOpener_ = std::move(opener); }

    QComboBox* ProfileList() const { return profileList_; }
    QLineEdit* ProfileName() const { return profileName_; }
    QLineEdit* Field(AlertField field) const { return fields_[static_cast<std::size_t>(field)]; }
    QCheckBox* Switch(AlertSwitch which) const { return switches_[static_cast<std::size_t>(which)]; }
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* RenameButton() const { return renameButton_; }
    QPushButton* DeleteButton() const { return deleteButton_; }
    QPushButton* HelpButton() const { return helpButton_; }
    QPushButton* CloseButton() const { return closeButton_; }

private:
    void BuildLayout();
    void RefillProfiles(const QString& select);
    void ShowProfile(const AlertProfile& profile);
    // "New profile": no name, alerts off, empty fields.
    void ClearFields();
    // Normalises the field's text and parses it under label.
    qm::AlertNumberField ParseField(AlertField field, const char* label);

    SettingsStore& store_;
    MessageService& messages_;
    HelpOpener helpOpener_;
    bool changed_ = false;

    QComboBox* profileList_ = nullptr;
    QLineEdit* profileName_ = nullptr;
    std::array<QLineEdit*, kAlertFieldCount> fields_{};
    std::array<QCheckBox*, kAlertSwitchCount> switches_{};
    QPushButton* saveButton_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

}  // namespace qm::gui
