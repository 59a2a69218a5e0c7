/*
 * Edits stored connection profiles: the shared connection rows plus the record interval, auto
 * connect and reconnect, socket timeout, FortiGate-only options, download filter, and default
 * session filter and alert profiles. shown_ holds the last profile shown or saved. CurrentValues
 * starts from it and overlays the controls, so stored values with no control pass through save and
 * rename unchanged. Picking a list entry reads that profile from the store. Save, Rename and
 * Delete check the name and values, run through ProfileEditorDialog's helpers, then refill the
 * lists. The FortiGate controls follow ConnectionFields' FirewallShown signal.
 */
#include "gui/editors/ConnectionProfileEditor.h"

#include "alerts/AlertProfile.h"
#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "gui/editors/ConnectionFields.h"
#include "gui/editors/EditorMessages.h"
#include "gui/editors/ProfileList.h"
#include "gui/editors/ProfileRenames.h"
#include "session/FilterProfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// The real labels show only while FortiGate is chosen; otherwise the inactive label replaces them.
constexpr const char* kExternalInterfacesLabel = "External Interface List:";
constexpr const char* kMonitorHALabel = "Monitor HA Cluster:";
constexpr const char* kTokenLabel = "Authentication Token:";
constexpr const char* kNoneEntry = "None";
// What a stored interval that is no choice shows as: a new profile's interval.
constexpr std::int32_t kDefaultRecordInterval = 5;

QString SecondsText(std::int32_t seconds)
{
    // 1 gives "1 second", 30 gives "30 seconds".
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

QComboBox* SecondsList(QWidget* owner, std::span<const std::int32_t> choices)
{
    auto* list = new QComboBox(owner);
    // Each item carries its seconds as item data, which CurrentValues reads back with currentData.
    for (const std::int32_t seconds : choices) list->addItem(SecondsText(seconds), seconds);
    return list;
}

void SelectSeconds(QComboBox& list, std::span<const std::int32_t> choices, std::int32_t seconds,
                   std::int32_t fallback)
{
    // A value that is no choice falls back to fallback's position, and to the first item when
    // fallback is no choice either. For example, a stored 7 shows as 5 seconds when 5 is a choice
    // and 7 is not.
    list.setCurrentIndex(ChoiceOf(choices, seconds).value_or(ChoiceOf(choices, fallback).value_or(0)));
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

ConnectionProfileEditor::ConnectionProfileEditor(SettingsStore& store, MessageService& messages, QWidget* parent)
    : ProfileEditorDialog(store, messages, parent)
{
    setWindowTitle(QStringLiteral("Connection Profile Editor"));
    BuildLayout();
    // Needs the lists built by BuildLayout. ShowProfile then emits FirewallShown through the
    // fields, which sets the FortiGate controls for the default profile.
    RefillProfiles({});
    ShowProfile(ConnectionProfile{});
}

void ConnectionProfileEditor::BuildLayout()
{
    QFormLayout* form = NewProfileForm(QStringLiteral("Profile to Manage"), QStringLiteral("Profile Name:"));

    fields_ = new ConnectionFields(this, *form, messages_);

    recordInterval_ = SecondsList(this, kRecordIntervalChoices);
    form->addRow(QStringLiteral("Record Interval:"), recordInterval_);
    autoConnect_ = new QCheckBox(QStringLiteral("Auto Connect"), this);
    form->addRow(QString(), autoConnect_);
    autoReconnect_ = new QCheckBox(QStringLiteral("Auto Reconnect"), this);
    form->addRow(QString(), autoReconnect_);
    socketTimeout_ = SecondsList(this, kSocketTimeoutChoices);
    form->addRow(QStringLiteral("Socket Timeout:"), socketTimeout_);

    externalInterfacesLabel_ = new QLabel(QString::fromLatin1(kExternalInterfacesLabel), this);
    externalInterfaces_ = new QLineEdit(this);
    form->addRow(externalInterfacesLabel_, externalInterfaces_);
    monitorHALabel_ = new QLabel(QString::fromLatin1(kMonitorHALabel), this);
    monitorHA_ = new QCheckBox(this);
    form->addRow(monitorHALabel_, monitorHA_);
    tokenLabel_ = new QLabel(QString::fromLatin1(kTokenLabel), this);
    token_ = new QCheckBox(this);
    form->addRow(tokenLabel_, token_);
    downloadFilter_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Download Filter:"), downloadFilter_);

    filterProfile_ = new QComboBox(this);
    form->addRow(QStringLiteral("Session Filter Profile:"), filterProfile_);
    alertProfile_ = new QComboBox(this);
    form->addRow(QStringLiteral("Alert Profile:"), alertProfile_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(NewButtonRow());

    // Made here, after ConnectionFields' constructor has already emitted its first signal, so the
    // state is first applied by the constructor's ShowProfile.
    connect(fields_, &ConnectionFields::FirewallShown, this, &ConnectionProfileEditor::ShowFortiGateControls);
    // The returned bool is dropped; Save reports its own outcome.
    connect(saveButton_, &QPushButton::clicked, this, [this] { Save(); });
}

void ConnectionProfileEditor::RefillProfiles(const QString& select)
{
    const SettingsLoad load = store_.Load();
    // The filter and alert lists are refilled too, so names saved or deleted elsewhere appear.
    // They reselect the defaults of the profile in shown_.
    FillNamedList(*profileList_, QString::fromLatin1(kNewConnectionEntry), ListConnectionProfiles(load.data), select);
    FillNamedList(*filterProfile_, QString::fromLatin1(kNoneEntry), FilterProfileNames(load.data),
                  Text(shown_.defaultSessionFilterProfile));
    FillNamedList(*alertProfile_, QString::fromLatin1(kNoneEntry), AlertProfileNames(load.data),
                  Text(shown_.defaultAlertProfile));
}

void ConnectionProfileEditor::ShowChosenProfile(const QString& name)
{
    // An empty name is the list's new-profile entry: the name is cleared and default values are
    // shown.
    if (name.isEmpty()) {
        profileName_->clear();
        ShowProfile(ConnectionProfile{});
        return;
    }
    const auto stored = ReadConnectionProfile(store_.Load().data, name.toStdString());
    if (!stored) {
        // Deleted elsewhere since the list was filled.
        RefillProfiles({});
        profileName_->clear();
        ShowProfile(ConnectionProfile{});
        return;
    }
    profileName_->setText(Text(stored->name));
    ShowProfile(*stored);
}

void ConnectionProfileEditor::ShowProfile(const ConnectionProfile& profile)
{
    // Set before the controls so that CurrentValues later keeps this profile's values that no
    // control shows.
    shown_ = profile;
    fields_->Show(profile);
    SelectSeconds(*recordInterval_, kRecordIntervalChoices, profile.recordInterval, kDefaultRecordInterval);
    autoConnect_->setChecked(profile.autoConnect);
    autoReconnect_->setChecked(profile.autoReconnect);
    // A timeout that is no choice shows as the first choice.
    SelectSeconds(*socketTimeout_, kSocketTimeoutChoices, profile.socketTimeout, kSocketTimeoutChoices[0]);
    externalInterfaces_->setText(Text(profile.externalInterfaces));
    monitorHA_->setChecked(profile.monitorHA);
    token_->setChecked(profile.fgtToken);
    downloadFilter_->setText(Text(profile.downloadFilter));
    // Reloaded on each show so the default-profile lists hold the names stored now.
    const SettingsLoad load = store_.Load();
    // A default profile that is no longer stored shows as "None".
    FillNamedList(*filterProfile_, QString::fromLatin1(kNoneEntry), FilterProfileNames(load.data),
                  Text(profile.defaultSessionFilterProfile));
    FillNamedList(*alertProfile_, QString::fromLatin1(kNoneEntry), AlertProfileNames(load.data),
                  Text(profile.defaultAlertProfile));
}

void ConnectionProfileEditor::ShowFortiGateControls(bool fortiGate)
{
    const QString inactive = QString::fromLatin1(kInactiveLabel);
    externalInterfacesLabel_->setText(fortiGate ? QString::fromLatin1(kExternalInterfacesLabel) : inactive);
    monitorHALabel_->setText(fortiGate ? QString::fromLatin1(kMonitorHALabel) : inactive);
    tokenLabel_->setText(fortiGate ? QString::fromLatin1(kTokenLabel) : inactive);
    externalInterfaces_->setEnabled(fortiGate);
    monitorHA_->setEnabled(fortiGate);
    token_->setEnabled(fortiGate);
}

ConnectionProfile ConnectionProfileEditor::CurrentValues() const
{
    ConnectionProfile profile = shown_;
    fields_->ReadInto(profile);
    // The item data is the seconds number added by SecondsList, so a stored interval is always one
    // of the choices.
    profile.recordInterval = recordInterval_->currentData().toInt();
    profile.autoConnect = autoConnect_->isChecked();
    profile.autoReconnect = autoReconnect_->isChecked();
    profile.socketTimeout = socketTimeout_->currentData().toInt();
    profile.externalInterfaces = externalInterfaces_->text().trimmed().toStdString();
    profile.monitorHA = monitorHA_->isChecked();
    profile.fgtToken = token_->isChecked();
    profile.downloadFilter = downloadFilter_->text().trimmed().toStdString();
    profile.defaultSessionFilterProfile = SelectedProfileName(*filterProfile_).toStdString();
    profile.defaultAlertProfile = SelectedProfileName(*alertProfile_).toStdString();
    return profile;
}

std::optional<std::string> ConnectionProfileEditor::CheckedName(const ConnectionProfile& values)
{
    std::string name = TakeTrimmedName(*profileName_);
    if (auto error = ProfileNameError(name)) {
        ShowRefusal(messages_, this, Text(*error));
        return std::nullopt;
    }
    // Passwords that cannot be stored, a port out of range: refused, never cut.
    if (auto error = ConnectionProfileError(name, values)) {
        ShowRefusal(messages_, this, Text(*error));
        return std::nullopt;
    }
    return name;
}

bool ConnectionProfileEditor::Save()
{
    const ConnectionProfile values = CurrentValues();
    const auto name = CheckedName(values);
    if (!name) return false;
    // The store is read again here, so a profile saved elsewhere since the list was filled still
    // triggers the question.
    if (FindConnectionProfile(store_.Load().data, *name) &&
        !AskYesNo(messages_, this, QStringLiteral("Profile already exists, overwrite?")))
        return false;
    // On a failed save shown_ and the lists stay as they were.
    if (!ReportChange(OutcomeOf(SaveConnectionProfile(store_, *name, values)), "Profile saved")) return false;
    // The next CurrentValues starts from what was saved, and the refill below reselects its
    // default filter and alert profiles.
    shown_ = values;
    RefillProfiles(Text(*name));
    return true;
}

bool ConnectionProfileEditor::Rename()
{
    // What the fields show is stored under the new name.
    const ConnectionProfile values = CurrentValues();
    // RenameChosen drives the steps through these callbacks. checkedName checks the target name,
    // exists decides whether to ask the overwrite question, and rename writes. The result is the
    // new name, or none when nothing was renamed.
    const auto renamed = RenameChosen({
        .cannotRename = "Cannot rename default 'New Connection'",
        .overwriteQuestion = "Profile already exists, overwrite %s with %s?",
        .renamed = "Profile renamed",
        .checkedName = [&] { return CheckedName(values); },
        .exists =
            [this](const std::string& name) { return FindConnectionProfile(store_.Load().data, name).has_value(); },
        .rename = [&](const std::string& source, const std::string& target) {
            // The values read before the rename are written under the target, so unsaved edits go
            // with the new name.
            return OutcomeOf(RenameConnectionProfile(store_, source, target, values));
        },
    });
    if (!renamed) return false;
    shown_ = values;
    RefillProfiles(Text(*renamed));
    return true;
}

bool ConnectionProfileEditor::Delete()
{
    // DeleteChosen asks the question and calls remove with the chosen name, and returns whether
    // the profile was deleted.
    const bool deleted = DeleteChosen({
        .cannotDelete = "Cannot delete default 'New Connection'",
        .question = "Delete Profile %s?",
        .deleted = "Profile deleted",
        .remove = [this](const std::string& source) { return OutcomeOf(DeleteConnectionProfile(store_, source)); },
    });
    if (!deleted) return false;
    // After a delete nothing stays selected, and the fields return to a new profile's values.
    RefillProfiles({});
    profileName_->clear();
    ShowProfile(ConnectionProfile{});
    return true;
}

void ConnectionProfileEditor::Help()
{
    ShowHelpOn(HelpTopic::ConnectionProfiles);
}

}  // namespace qm::gui
