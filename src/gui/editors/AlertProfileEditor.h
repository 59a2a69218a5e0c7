#pragma once
// "Alert Profile Editor": saves, renames and deletes the stored alert profiles. Showing or
// saving a profile does not change the alerts in force; they change when a connection
// profile is next loaded.

#include "alerts/AlertProfile.h"
#include "gui/editors/ProfileEditorDialog.h"

#include <array>

class QCheckBox;
class QLineEdit;

namespace qm::gui {

inline constexpr const char* kNewAlertProfileEntry = "New profile";

// The six number fields, in the order a save checks them.
enum class AlertField { InboundThreshold, InboundDuration, OutboundThreshold, OutboundDuration, SessionThreshold,
                        SessionDuration };
inline constexpr std::size_t kAlertFieldCount = 6;

// The three alerts' switches.
enum class AlertSwitch { Inbound, Outbound, Sessions };
inline constexpr std::size_t kAlertSwitchCount = 3;

class AlertProfileEditor : public ProfileEditorDialog {
    Q_OBJECT
public:
    AlertProfileEditor(SettingsStore& store, MessageService& messages, QWidget* parent = nullptr);

    bool Save() override;
    bool Rename() override;
    bool Delete() override;
    void Help() override;

    // As when the field is left: blanks removed, empty made 0, what is wrong said; whether
    // it is valid.
    bool CheckField(AlertField field);
    // The fields' values; no value (after saying why) when one is not valid. Uses the save's
    // labels.
    std::optional<AlertProfile> CheckedValues();

    QLineEdit* Field(AlertField field) const { return fields_[static_cast<std::size_t>(field)]; }
    QCheckBox* Switch(AlertSwitch which) const { return switches_[static_cast<std::size_t>(which)]; }

private:
    void BuildLayout();
    void RefillProfiles(const QString& select);
    // The list's entry: none clears the fields, else a stored profile's values.
    void ShowChosenProfile(const QString& name) override;
    void ShowProfile(const AlertProfile& profile);
    // "New profile": no name, alerts off, empty fields.
    void ClearFields();
    // Normalises the field's text and parses it under label.
    qm::AlertNumberField ParseField(AlertField field, const char* label);

    std::array<QLineEdit*, kAlertFieldCount> fields_{};
    std::array<QCheckBox*, kAlertSwitchCount> switches_{};
};

}  // namespace qm::gui
