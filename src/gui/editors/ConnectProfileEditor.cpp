/*
 * Builds a dialog that stores the main window's quick-connect values as a named connection
 * profile. The constructor copies the quick-connect entries of current into current_, shows them
 * in a shared ConnectionFields group under a name entry, and wires the buttons. Save reads the
 * fields back over current_, checks the name and then the values, asks before overwriting a stored
 * name, and writes through SaveConnectionProfile with the QuickConnect value set. On success it
 * records the stored name and accepts the dialog. Cancel rejects it, and Help opens the
 * quick-connect topic through helpOpener_, which SetHelpOpener can replace.
 */
#include "gui/editors/ConnectProfileEditor.h"

#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "gui/editors/ConnectionFields.h"
#include "gui/editors/EditorMessages.h"
#include "gui/editors/FocusOutWatcher.h"
#include "gui/editors/ProfileList.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

ConnectProfileEditor::ConnectProfileEditor(SettingsStore& store, MessageService& messages,
                                           const ConnectionProfile& current, const QString& suggestedName,
                                           QWidget* parent)
    : QDialog(parent), store_(store), messages_(messages), helpOpener_(BrowserHelpOpener())
{
    setWindowTitle(QStringLiteral("Connect Profile Editor"));
    // Only the quick-connect entries are taken over; everything else is a new profile's.
    current_.firewallType = current.firewallType;
    current_.address = current.address;
    current_.protocol = current.protocol;
    current_.portText = current.portText;
    current_.port = current.port;
    current_.loginName = current.loginName;
    current_.loginPassword = current.loginPassword;
    current_.enableUserName = current.enableUserName;
    current_.enablePassword = current.enablePassword;

    auto* form = new QFormLayout;
    profileName_ = new QLineEdit(suggestedName, this);
    form->addRow(QStringLiteral("Profile Name:"), profileName_);
    // The group appends its rows to the same form, so they follow the name row. Show sets both
    // choices with their signals blocked, so a Telnet profile neither resets its port nor shows
    // the SSH warning.
    fields_ = new ConnectionFields(this, *form, messages_);
    fields_->Show(current_);

    auto* buttons = new QHBoxLayout;
    saveButton_ = new QPushButton(QStringLiteral("Save"), this);
    helpButton_ = new QPushButton(QStringLiteral("Help"), this);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* button : {saveButton_, helpButton_, cancelButton_}) {
        // With no auto-default button, Enter in an entry does not press Save, Help or Cancel.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(saveButton_, &QPushButton::clicked, this, [this] { Save(); });
    connect(helpButton_, &QPushButton::clicked, this, [this] { Help(); });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

ConnectProfileEditor::~ConnectProfileEditor()
{
    // Runs before the QDialog base destroys the child fields the watchers were set on.
    FocusOutWatcher::StopAll(*this);
}

ConnectionProfile ConnectProfileEditor::CurrentValues() const
{
    // Starting from current_ keeps the values the fields do not show (a new profile's, apart from
    // the copied entries).
    ConnectionProfile profile = current_;
    fields_->ReadInto(profile);
    return profile;
}

bool ConnectProfileEditor::Save()
{
    const ConnectionProfile values = CurrentValues();
    const std::string name = TakeTrimmedName(*profileName_);
    if (auto error = ProfileNameError(name)) {
        ShowRefusal(messages_, this, QString::fromStdString(*error));
        return false;
    }
    if (auto error = ConnectionProfileError(name, values)) {
        ShowRefusal(messages_, this, QString::fromStdString(*error));
        return false;
    }
    // Read from the store at save time; it holds the stored name when one exists.
    const auto existing = FindConnectionProfile(store_.Load().data, name);
    if (existing && !AskYesNo(messages_, this, QStringLiteral("Profile already exists, overwrite?"))) return false;
    const ProfileChange saved = SaveConnectionProfile(store_, name, values, ProfileValueSet::QuickConnect);
    // A failed write reports saved.error and leaves the dialog open with savedName_ still empty.
    if (!saved) {
        ShowRefusal(messages_, this, QString::fromStdString(saved.error));
        return false;
    }
    // An overwritten profile keeps its stored spelling.
    savedName_ = QString::fromStdString(existing.value_or(name));
    accept();
    return true;
}

void ConnectProfileEditor::Help()
{
    ShowHelp(store_, HelpTopic::QuickConnectProfiles, helpOpener_, messages_, this);
}

}  // namespace qm::gui
