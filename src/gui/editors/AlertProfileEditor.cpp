/*
 * A dialog for creating, showing, saving, renaming and deleting named alert profiles. Each profile
 * has three switches and six numbers. The tables kAlertFields and kSwitchAlerts link each widget
 * index to a member of AlertProfile through pointers to members, so showing, clearing and reading
 * the fields are simple loops. Each action reloads the settings through store_ instead of keeping
 * a copy, so it sees changes made by other processes. Numbers are checked when their field loses
 * focus and again, all of them, on Save. Rename and delete go through the ProfileEditorDialog
 * helpers, and the list is refilled afterwards.
 */
#include "gui/editors/AlertProfileEditor.h"

#include "config/SettingsStore.h"
#include "gui/editors/EditorMessages.h"
#include "gui/editors/FocusOutWatcher.h"
#include "gui/editors/ProfileList.h"
#include "gui/editors/ProfileRenames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// A profile value is reached in two steps, (profile.*alert).*value. For the entry at index 3,
// OutboundDuration, that is profile.outbound.duration.
struct AlertFieldSpec {
    const char* leaveLabel;  // names the field when it is left
    const char* saveLabel;   // names it when a save checks it; spelled as it always was
    ThresholdSettings AlertProfile::*alert;
    std::int32_t ThresholdSettings::*value;
};

// In AlertField order.
constexpr std::array<AlertFieldSpec, kAlertFieldCount> kAlertFields = {{
    {"Inbound Bandwidth Alert Threshold", "Inbound Bandwidth Alert Threshold", &AlertProfile::inbound,
     &ThresholdSettings::threshold},
    {"Inbound Bandwidth Alert Duration", "Inbound Bandwidth Alert Durtation", &AlertProfile::inbound,
     &ThresholdSettings::duration},
    {"Outbound Bandwidth Alert Threshold", "Outbound Bandwidth Alert Threshold", &AlertProfile::outbound,
     &ThresholdSettings::threshold},
    {"Outbound Bandwidth Alert Duration", "Outbound Bandwidth Alert Durtation", &AlertProfile::outbound,
     &ThresholdSettings::duration},
    {"Session Alert Threshold", "Session Alert Threshold", &AlertProfile::sessions, &ThresholdSettings::threshold},
    {"Session Alert Duration", "Session Alert Duration", &AlertProfile::sessions, &ThresholdSettings::duration},
}};

// In AlertSwitch order.
constexpr std::array<ThresholdSettings AlertProfile::*, kAlertSwitchCount> kSwitchAlerts = {
    &AlertProfile::inbound, &AlertProfile::outbound, &AlertProfile::sessions};

// Removes spaces and tabs anywhere in the text, not only at the ends: " 1 2\t" becomes "12". Text
// that ends up empty becomes "0", so a blank field counts as zero.
QString WithoutBlanks(const QString& text)
{
    QString result;
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) result += c;
    return result.isEmpty() ? QStringLiteral("0") : result;
}

}  // namespace

AlertProfileEditor::AlertProfileEditor(SettingsStore& store, MessageService& messages, QWidget* parent)
    : ProfileEditorDialog(store, messages, parent)
{
    setWindowTitle(QStringLiteral("Alert Profile Editor"));
    // BuildLayout has to run first, because RefillProfiles and ClearFields use the list, the name
    // field, the switches and the number fields.
    BuildLayout();
    RefillProfiles({});
    ClearFields();
}

void AlertProfileEditor::BuildLayout()
{
    QFormLayout* form =
        NewProfileForm(QStringLiteral("Alert Profile to Manage"), QStringLiteral("Alert Profile Name:"));

    for (std::size_t i = 0; i < kAlertFieldCount; ++i) {
        fields_[i] = new QLineEdit(this);
        const auto field = static_cast<AlertField>(i);
        // Each field is checked when it loses focus, using its leave label. field is copied into
        // the lambda, so each watcher keeps its own index.
        FocusOutWatcher::Watch(fields_[i], [this, field] { CheckField(field); });
    }
    // The switches are created before the grids below, which place them through Switch.
    for (QCheckBox*& box : switches_) box = new QCheckBox(QStringLiteral("Enable"), this);
    auto field = [this](AlertField which) { return Field(which); };

    auto* bandwidth = new QGroupBox(QStringLiteral("Total Bandwith Alert"), this);
    auto* bandwidthGrid = new QGridLayout(bandwidth);
    bandwidthGrid->addWidget(new QLabel(QStringLiteral("INBOUND"), bandwidth), 0, 1);
    bandwidthGrid->addWidget(new QLabel(QStringLiteral("OUTBOUND"), bandwidth), 0, 2);
    bandwidthGrid->addWidget(Switch(AlertSwitch::Inbound), 1, 1);
    bandwidthGrid->addWidget(Switch(AlertSwitch::Outbound), 1, 2);
    bandwidthGrid->addWidget(new QLabel(QStringLiteral("Threshold in Kbits/s"), bandwidth), 2, 0);
    bandwidthGrid->addWidget(field(AlertField::InboundThreshold), 2, 1);
    bandwidthGrid->addWidget(field(AlertField::OutboundThreshold), 2, 2);
    bandwidthGrid->addWidget(new QLabel(QStringLiteral("Duration in seconds"), bandwidth), 3, 0);
    bandwidthGrid->addWidget(field(AlertField::InboundDuration), 3, 1);
    bandwidthGrid->addWidget(field(AlertField::OutboundDuration), 3, 2);

    auto* sessions = new QGroupBox(QStringLiteral("Session Count Alert"), this);
    auto* sessionsForm = new QFormLayout(sessions);
    sessionsForm->addRow(QString(), Switch(AlertSwitch::Sessions));
    sessionsForm->addRow(QStringLiteral("Threshold, total sessions"), field(AlertField::SessionThreshold));
    sessionsForm->addRow(QStringLiteral("Duration in seconds"), field(AlertField::SessionDuration));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(bandwidth);
    layout->addWidget(sessions);
    layout->addLayout(NewButtonRow());
    // Only Save is connected here.
    connect(saveButton_, &QPushButton::clicked, this, [this] { Save(); });
}

void AlertProfileEditor::RefillProfiles(const QString& select)
{
    // The list is rebuilt from the file as it is now, and select is chosen if it is still there.
    FillNamedList(*profileList_, QString::fromLatin1(kNewAlertProfileEntry), AlertProfileNames(store_.Load().data),
                  select);
}

void AlertProfileEditor::ShowChosenProfile(const QString& name)
{
    // An empty name stands for the "New profile" entry.
    const auto stored = name.isEmpty() ? std::nullopt : ReadAlertProfile(store_.Load().data, name.toStdString());
    if (!stored) {
        // "New profile", or a profile deleted elsewhere since the list was filled.
        if (!name.isEmpty()) RefillProfiles({});
        ClearFields();
        return;
    }
    profileName_->setText(name);
    ShowProfile(*stored);
}

void AlertProfileEditor::ShowProfile(const AlertProfile& profile)
{
    for (std::size_t i = 0; i < kAlertSwitchCount; ++i) switches_[i]->setChecked((profile.*kSwitchAlerts[i]).enabled);
    for (std::size_t i = 0; i < kAlertFieldCount; ++i) {
        const AlertFieldSpec& spec = kAlertFields[i];
        // The text shows the value stored for the field, using the field's entry in kAlertFields.
        fields_[i]->setText(QString::number((profile.*spec.alert).*spec.value));
    }
}

void AlertProfileEditor::ClearFields()
{
    profileName_->clear();
    for (QCheckBox* box : switches_) box->setChecked(false);
    for (QLineEdit* field : fields_) field->clear();  // empty reads as 0
}

qm::AlertNumberField AlertProfileEditor::ParseField(AlertField field, const char* label)
{
    QLineEdit& edit = *fields_[static_cast<std::size_t>(field)];
    // The cleaned text is written back into the field, so the user sees exactly what was parsed.
    // An empty field is left showing "0".
    edit.setText(WithoutBlanks(edit.text()));
    return ParseAlertNumberField(label, edit.text().toStdString());
}

bool AlertProfileEditor::CheckField(AlertField field)
{
    // The leave label names the field in the message shown when the user leaves it.
    const qm::AlertNumberField parsed = ParseField(field, kAlertFields[static_cast<std::size_t>(field)].leaveLabel);
    if (!parsed.value) ShowRefusal(messages_, this, QString::fromStdString(parsed.error));
    return parsed.value.has_value();
}

std::optional<AlertProfile> AlertProfileEditor::CheckedValues()
{
    AlertProfile profile;
    for (std::size_t i = 0; i < kAlertSwitchCount; ++i) (profile.*kSwitchAlerts[i]).enabled = switches_[i]->isChecked();
    // Fields are checked in AlertField order, and the first bad one stops the save. That field
    // gets the only message, under its save label.
    for (std::size_t i = 0; i < kAlertFieldCount; ++i) {
        const AlertFieldSpec& spec = kAlertFields[i];
        const qm::AlertNumberField parsed = ParseField(static_cast<AlertField>(i), spec.saveLabel);
        if (!parsed.value) {
            ShowRefusal(messages_, this, QString::fromStdString(parsed.error));
            return std::nullopt;
        }
        (profile.*spec.alert).*spec.value = *parsed.value;
    }
    return profile;
}

bool AlertProfileEditor::Save()
{
    // The checks run in a fixed order, each one able to stop the save: the name is not blank,
    // every number is valid, the user agrees to overwrite an existing profile, and then the
    // profile is saved.
    const auto name = CheckedNewName("Alert profile name cannot be blank");
    if (!name) return false;
    const auto values = CheckedValues();
    if (!values) return false;
    const auto existing = FindAlertProfile(store_.Load().data, *name);
    if (existing && !AskYesNo(messages_, this, QStringLiteral("Alert profile already exists, overwrite?")))
        return false;
    if (!ReportChange(OutcomeOf(SaveAlertProfile(store_, *name, *values)), "Profile saved")) return false;
    // If a profile of that name existed, the list selects the name as FindAlertProfile returned
    // it; otherwise it selects the name that was typed.
    RefillProfiles(QString::fromStdString(existing.value_or(*name)));
    return true;
}

bool AlertProfileEditor::Rename()
{
    const auto renamed = RenameChosen({
        .cannotRename = "Cannot rename default 'New profile'",
        .overwriteQuestion = "Filter already exists, overwrite %s with %s?",
        .renamed = "Filter renamed",
        .checkedName = [this] { return CheckedNewName("Filter name cannot be blank"); },
        .exists = [this](const std::string& name) { return FindAlertProfile(store_.Load().data, name).has_value(); },
        .rename = [this](const std::string& source, const std::string& target) {
            return OutcomeOf(RenameAlertProfile(store_, source, target));
        },
    });
    if (!renamed) return false;
    RefillProfiles(QString::fromStdString(*renamed));
    // Choosing the current entry again shows the renamed profile's stored values in the fields.
    ChooseProfile(profileList_->currentIndex());
    return true;
}

bool AlertProfileEditor::Delete()
{
    const bool deleted = DeleteChosen({
        .cannotDelete = "Cannot delete default 'New profile'",
        .question = "Delete Alert %s?",
        .deleted = "Alert deleted",
        .remove = [this](const std::string& source) { return OutcomeOf(DeleteAlertProfile(store_, source)); },
    });
    if (!deleted) return false;
    // After a delete, nothing is selected and the fields are emptied, so they do not keep showing
    // the profile that is gone.
    RefillProfiles({});
    ClearFields();
    return true;
}

void AlertProfileEditor::Help()
{
    ShowHelpOn(HelpTopic::AlertProfiles);
}

}  // namespace qm::gui
