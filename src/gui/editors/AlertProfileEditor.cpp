#include "gui/editors/AlertProfileEditor.h"

#include "config/ProfileName.h"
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
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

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

QString WithoutBlanks(const QString& text)
{
    QString result;
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) result += c;
    return result.isEmpty() ? QStringLiteral("0") : result;
}

}  // namespace

AlertProfileEditor::AlertProfileEditor(SettingsStore& store, MessageService& messages, QWidget* parent)
    : QDialog(parent), store_(store), messages_(messages), helpOpener_(BrowserHelpOpener())
{
    setWindowTitle(QStringLiteral("Alert Profile Editor"));
    BuildLayout();
    RefillProfiles({});
    ClearFields();
}

AlertProfileEditor::~AlertProfileEditor()
{
    FocusOutWatcher::StopAll(*this);
}

void AlertProfileEditor::BuildLayout()
{
    auto* form = new QFormLayout;
    profileList_ = new QComboBox(this);
    form->addRow(QStringLiteral("Alert Profile to Manage"), profileList_);
    profileName_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Alert Profile Name:"), profileName_);

    for (std::size_t i = 0; i < kAlertFieldCount; ++i) {
        fields_[i] = new QLineEdit(this);
        const auto field = static_cast<AlertField>(i);
        FocusOutWatcher::Watch(fields_[i], [this, field] { CheckField(field); });
    }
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

    auto* buttons = new QHBoxLayout;
    saveButton_ = new QPushButton(QStringLiteral("Save"), this);
    renameButton_ = new QPushButton(QStringLiteral("Rename"), this);
    deleteButton_ = new QPushButton(QStringLiteral("Delete"), this);
    helpButton_ = new QPushButton(QStringLiteral("Help"), this);
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* button : {saveButton_, renameButton_, deleteButton_, helpButton_, closeButton_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(bandwidth);
    layout->addWidget(sessions);
    layout->addLayout(buttons);

    connect(profileList_, &QComboBox::currentIndexChanged, this, &AlertProfileEditor::ChooseProfile);
    connect(saveButton_, &QPushButton::clicked, this, [this] { Save(); });
    connect(renameButton_, &QPushButton::clicked, this, [this] { Rename(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { Delete(); });
    connect(helpButton_, &QPushButton::clicked, this, [this] { Help(); });
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void AlertProfileEditor::RefillProfiles(const QString& select)
{
    FillNamedList(*profileList_, QString::fromLatin1(kNewAlertProfileEntry), AlertProfileNames(store_.Load().data),
                  select);
}

void AlertProfileEditor::ChooseProfile(int index)
{
    if (profileList_->currentIndex() != index) {
        profileList_->setCurrentIndex(index);  // comes back here through the list's signal
        return;
    }
    const QString name = SelectedProfileName(*profileList_);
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
    edit.setText(WithoutBlanks(edit.text()));
    return ParseAlertNumberField(label, edit.text().toStdString());
}

bool AlertProfileEditor::CheckField(AlertField field)
{
    const qm::AlertNumberField parsed = ParseField(field, kAlertFields[static_cast<std::size_t>(field)].leaveLabel);
    if (!parsed.value) ShowRefusal(messages_, this, QString::fromStdString(parsed.error));
    return parsed.value.has_value();
}

std::optional<AlertProfile> AlertProfileEditor::CheckedValues()
{
    AlertProfile profile;
    for (std::size_t i = 0; i < kAlertSwitchCount; ++i) (profile.*kSwitchAlerts[i]).enabled = switches_[i]->isChecked();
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
    const std::string name = TakeTrimmedName(*profileName_);
    if (name.empty()) {
        ShowRefusal(messages_, this, QStringLiteral("Alert profile name cannot be blank"));
        return false;
    }
    if (auto error = ProfileNameError(name)) {
        ShowRefusal(messages_, this, QString::fromStdString(*error));
        return false;
    }
    const auto values = CheckedValues();
    if (!values) return false;
    const auto existing = FindAlertProfile(store_.Load().data, name);
    if (existing && !AskYesNo(messages_, this, QStringLiteral("Alert profile already exists, overwrite?")))
        return false;
    const AlertProfileChange saved = SaveAlertProfile(store_, name, *values);
    if (!saved) {
        ShowRefusal(messages_, this, QString::fromStdString(saved.error));
        return false;
    }
    changed_ = true;
    ShowInformation(messages_, this, QStringLiteral("Profile saved"));
    RefillProfiles(QString::fromStdString(existing.value_or(name)));
    return true;
}

bool AlertProfileEditor::Rename()
{
    const QString source = SelectedProfileName(*profileList_);
    if (source.isEmpty()) {
        ShowInformation(messages_, this, QStringLiteral("Cannot rename default 'New profile'"));
        return false;
    }
    const std::string name = TakeTrimmedName(*profileName_);
    if (name.empty()) {
        ShowRefusal(messages_, this, QStringLiteral("Filter name cannot be blank"));
        return false;
    }
    if (auto error = ProfileNameError(name)) {
        ShowRefusal(messages_, this, QString::fromStdString(*error));
        return false;
    }
    const QString target = QString::fromStdString(name);
    const bool exists = FindAlertProfile(store_.Load().data, name).has_value();
    const char* question = exists ? "Filter already exists, overwrite %s with %s?" : "Rename %s with %s?";
    if (!AskYesNo(messages_, this, FormatMessage(question, source, target))) return false;
    const RenameResult renamed = RenameAlertProfile(store_, source.toStdString(), name);
    if (!renamed) {
        ShowRefusal(messages_, this, QString::fromStdString(renamed.error));
        return false;
    }
    changed_ = true;
    ShowInformation(messages_, this, QStringLiteral("Filter renamed"));
    RefillProfiles(target);
    ChooseProfile(profileList_->currentIndex());
    return true;
}

bool AlertProfileEditor::Delete()
{
    const QString source = SelectedProfileName(*profileList_);
    if (source.isEmpty()) {
        ShowInformation(messages_, this, QStringLiteral("Cannot delete default 'New profile'"));
        return false;
    }
    if (!AskYesNo(messages_, this, FormatMessage("Delete Alert %s?", source))) return false;
    const AlertProfileChange deleted = DeleteAlertProfile(store_, source.toStdString());
    if (!deleted) {
        ShowRefusal(messages_, this, QString::fromStdString(deleted.error));
        return false;
    }
    changed_ = true;
    ShowInformation(messages_, this, QStringLiteral("Alert deleted"));
    RefillProfiles({});
    ClearFields();
    return true;
}

void AlertProfileEditor::Help()
{
    ShowHelp(store_, HelpTopic::AlertProfiles, helpOpener_, messages_, this);
}

}  // namespace qm::gui
