#include "gui/editors/ConnectionProfileEditor.h"

#include "alerts/AlertProfile.h"
#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "gui/editors/ConnectionFields.h"
#include "gui/editors/EditorMessages.h"
#include "gui/editors/FocusOutWatcher.h"
#include "gui/editors/ProfileList.h"
#include "gui/editors/ProfileRenames.h"
#include "session/FilterProfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

constexpr const char* kExternalInterfacesLabel = "External Interface List:";
constexpr const char* kMonitorHALabel = "Monitor HA Cluster:";
constexpr const char* kTokenLabel = "Authentication Token:";
constexpr const char* kNoneEntry = "None";
// What a stored interval that is no choice shows as: a new profile's interval.
constexpr std::int32_t kDefaultRecordInterval = 5;

QString SecondsText(std::int32_t seconds)
{
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

QComboBox* SecondsList(QWidget* owner, std::span<const std::int32_t> choices)
{
    auto* list = new QComboBox(owner);
    for (const std::int32_t seconds : choices) list->addItem(SecondsText(seconds), seconds);
    return list;
}

void SelectSeconds(QComboBox& list, std::span<const std::int32_t> choices, std::int32_t seconds,
                   std::int32_t fallback)
{
    list.setCurrentIndex(ChoiceOf(choices, seconds).value_or(ChoiceOf(choices, fallback).value_or(0)));
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

ConnectionProfileEditor::ConnectionProfileEditor(SettingsStore& store, MessageService& messages, QWidget* parent)
    : QDialog(parent), store_(store), messages_(messages), helpOpener_(BrowserHelpOpener())
{
    setWindowTitle(QStringLiteral("Connection Profile Editor"));
    BuildLayout();
    RefillProfiles({});
    ShowProfile(ConnectionProfile{});
}

ConnectionProfileEditor::~ConnectionProfileEditor()
{
    FocusOutWatcher::StopAll(*this);
}

void ConnectionProfileEditor::BuildLayout()
{
    auto* form = new QFormLayout;
    profileList_ = new QComboBox(this);
    form->addRow(QStringLiteral("Profile to Manage"), profileList_);
    profileName_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Profile Name:"), profileName_);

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
    layout->addLayout(buttons);

    connect(profileList_, &QComboBox::currentIndexChanged, this, &ConnectionProfileEditor::ChooseProfile);
    connect(fields_, &ConnectionFields::FirewallShown, this, &ConnectionProfileEditor::ShowFortiGateControls);
    connect(saveButton_, &QPushButton::clicked, this, [this] { Save(); });
    connect(renameButton_, &QPushButton::clicked, this, [this] { Rename(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { Delete(); });
    connect(helpButton_, &QPushButton::clicked, this, [this] { Help(); });
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void ConnectionProfileEditor::RefillProfiles(const QString& select)
{
    const SettingsLoad load = store_.Load();
    FillNamedList(*profileList_, QString::fromLatin1(kNewConnectionEntry), ListConnectionProfiles(load.data), select);
    FillNamedList(*filterProfile_, QString::fromLatin1(kNoneEntry), FilterProfileNames(load.data),
                  Text(shown_.defaultSessionFilterProfile));
    FillNamedList(*alertProfile_, QString::fromLatin1(kNoneEntry), AlertProfileNames(load.data),
                  Text(shown_.defaultAlertProfile));
}

void ConnectionProfileEditor::ChooseProfile(int index)
{
    if (profileList_->currentIndex() != index) {
        profileList_->setCurrentIndex(index);  // comes back here through the list's signal
        return;
    }
    const QString name = SelectedProfileName(*profileList_);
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
    shown_ = profile;
    fields_->Show(profile);
    SelectSeconds(*recordInterval_, kRecordIntervalChoices, profile.recordInterval, kDefaultRecordInterval);
    autoConnect_->setChecked(profile.autoConnect);
    autoReconnect_->setChecked(profile.autoReconnect);
    SelectSeconds(*socketTimeout_, kSocketTimeoutChoices, profile.socketTimeout, kSocketTimeoutChoices[0]);
    externalInterfaces_->setText(Text(profile.externalInterfaces));
    monitorHA_->setChecked(profile.monitorHA);
    token_->setChecked(profile.fgtToken);
    downloadFilter_->setText(Text(profile.downloadFilter));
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
    if (FindConnectionProfile(store_.Load().data, *name) &&
        !AskYesNo(messages_, this, QStringLiteral("Profile already exists, overwrite?")))
        return false;
    const ProfileChange saved = SaveConnectionProfile(store_, *name, values);
    if (!saved) {
        ShowRefusal(messages_, this, Text(saved.error));
        return false;
    }
    changed_ = true;
    ShowInformation(messages_, this, QStringLiteral("Profile saved"));
    shown_ = values;
    RefillProfiles(Text(*name));
    return true;
}

bool ConnectionProfileEditor::Rename()
{
    const QString source = SelectedProfileName(*profileList_);
    if (source.isEmpty()) {
        ShowInformation(messages_, this, QStringLiteral("Cannot rename default 'New Connection'"));
        return false;
    }
    const ConnectionProfile values = CurrentValues();
    const auto name = CheckedName(values);
    if (!name) return false;
    const bool exists = FindConnectionProfile(store_.Load().data, *name).has_value();
    const char* question = exists ? "Profile already exists, overwrite %s with %s?" : "Rename %s with %s?";
    if (!AskYesNo(messages_, this, FormatMessage(question, source, Text(*name)))) return false;
    const RenameResult renamed = RenameConnectionProfile(store_, source.toStdString(), *name, values);
    if (!renamed) {
        ShowRefusal(messages_, this, Text(renamed.error));
        return false;
    }
    changed_ = true;
    ShowInformation(messages_, this, QStringLiteral("Profile renamed"));
    shown_ = values;
    RefillProfiles(Text(*name));
    return true;
}

bool ConnectionProfileEditor::Delete()
{
    const QString source = SelectedProfileName(*profileList_);
    if (source.isEmpty()) {
        ShowInformation(messages_, this, QStringLiteral("Cannot delete default 'New Connection'"));
        return false;
    }
    if (!AskYesNo(messages_, this, FormatMessage("Delete Profile %s?", source))) return false;
    const ProfileChange deleted = DeleteConnectionProfile(store_, source.toStdString());
    if (!deleted) {
        ShowRefusal(messages_, this, Text(deleted.error));
        return false;
    }
    changed_ = true;
    ShowInformation(messages_, this, QStringLiteral("Profile deleted"));
    RefillProfiles({});
    profileName_->clear();
    ShowProfile(ConnectionProfile{});
    return true;
}

void ConnectionProfileEditor::Help()
{
    ShowHelp(store_, HelpTopic::ConnectionProfiles, helpOpener_, messages_, this);
}

}  // namespace qm::gui
