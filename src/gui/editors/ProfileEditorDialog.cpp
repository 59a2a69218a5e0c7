/*
 * Supplies what the profile editors share: the profile list and name field, the button row, and
 * the rename and delete flows that each editor fills with its texts and store calls. Choosing a
 * list entry reaches the editor's ShowChosenProfile. The flows check the chosen entry, ask the
 * user, call the store through the flow's functions and report through ReportChange, which sets
 * the changed flag that callers read after the dialog closes.
 */
#include "gui/editors/ProfileEditorDialog.h"

#include "config/ProfileName.h"
#include "gui/editors/EditorMessages.h"
#include "gui/editors/FocusOutWatcher.h"
#include "gui/editors/ProfileList.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace qm::gui {

ProfileEditorDialog::ProfileEditorDialog(SettingsStore& store, MessageService& messages, QWidget* parent)
    : QDialog(parent), store_(store), messages_(messages), helpOpener_(BrowserHelpOpener())
{
}

ProfileEditorDialog::~ProfileEditorDialog()
{
    FocusOutWatcher::StopAll(*this);
}

QFormLayout* ProfileEditorDialog::NewProfileForm(const QString& listCaption, const QString& nameCaption)
{
    auto* form = new QFormLayout;
    profileList_ = new QComboBox(this);
    form->addRow(listCaption, profileList_);
    profileName_ = new QLineEdit(this);
    form->addRow(nameCaption, profileName_);
    // Every index change reaches ChooseProfile; FillNamedList blocks the signals while it refills,
    // so a refill alone shows nothing.
    connect(profileList_, &QComboBox::currentIndexChanged, this, &ProfileEditorDialog::ChooseProfile);
    return form;
}

QHBoxLayout* ProfileEditorDialog::NewButtonRow()
{
    auto* buttons = new QHBoxLayout;
    saveButton_ = new QPushButton(QStringLiteral("Save"), this);
    renameButton_ = new QPushButton(QStringLiteral("Rename"), this);
    deleteButton_ = new QPushButton(QStringLiteral("Delete"), this);
    helpButton_ = new QPushButton(QStringLiteral("Help"), this);
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* button : {saveButton_, renameButton_, deleteButton_, helpButton_, closeButton_}) {
        // No button becomes the default, so Enter in a field presses none of them.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    // The results are dropped here; ReportChange has already recorded any change.
    connect(renameButton_, &QPushButton::clicked, this, [this] { Rename(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { Delete(); });
    connect(helpButton_, &QPushButton::clicked, this, [this] { Help(); });
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    return buttons;
}

void ProfileEditorDialog::ChooseProfile(int index)
{
    // Called with an index not yet selected, it only selects it and lets the signal call back, so
    // the entry is shown once.
    if (profileList_->currentIndex() != index) {
        profileList_->setCurrentIndex(index);  // comes back here through the list's signal
        return;
    }
    ShowChosenProfile(SelectedProfileName(*profileList_));
}

std::optional<std::string> ProfileEditorDialog::CheckedNewName(const char* blankRefusal)
{
    // The field is rewritten before any check, so even a refused name is shown without its outer
    // blanks.
    std::string name = TakeTrimmedName(*profileName_);
    if (name.empty()) {
        ShowRefusal(messages_, this, QString::fromUtf8(blankRefusal));
        return std::nullopt;
    }
    // A blank name gets the editor's own refusal text; every other objection is ProfileNameError's
    // text.
    if (auto error = ProfileNameError(name)) {
        ShowRefusal(messages_, this, QString::fromStdString(*error));
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> ProfileEditorDialog::RenameChosen(const RenameFlow& flow)
{
    const QString source = SelectedProfileName(*profileList_);
    // An empty name means the fixed first entry, which cannot be renamed; this is told as
    // information, not as a warning.
    if (source.isEmpty()) {
        ShowInformation(messages_, this, QString::fromUtf8(flow.cannotRename));
        return std::nullopt;
    }
    auto name = flow.checkedName();
    if (!name) return std::nullopt;
    // An existing target gets the flow's overwrite question, else the fixed one: source "Home" and
    // new name "Office" ask "Rename Home with Office?".
    const char* question = flow.exists(*name) ? flow.overwriteQuestion : "Rename %s with %s?";
    if (!AskYesNo(messages_, this, FormatMessage(question, source, QString::fromStdString(*name)))) return std::nullopt;
    // The name is returned only when the store took the rename.
    if (!ReportChange(flow.rename(source.toStdString(), *name), flow.renamed)) return std::nullopt;
    return name;
}

bool ProfileEditorDialog::DeleteChosen(const DeleteFlow& flow)
{
    const QString source = SelectedProfileName(*profileList_);
    if (source.isEmpty()) {
        ShowInformation(messages_, this, QString::fromUtf8(flow.cannotDelete));
        return false;
    }
    if (!AskYesNo(messages_, this, FormatMessage(flow.question, source))) return false;
    // The answer No and a refused store change both give false.
    return ReportChange(flow.remove(source.toStdString()), flow.deleted);
}

bool ProfileEditorDialog::ReportChange(const StoreOutcome& outcome, const char* doneText)
{
    // A failure with an empty refusal list shows nothing at all.
    if (!outcome.done) {
        ShowRefusals(outcome.refusals);
        return false;
    }
    // The flag is only ever set, never cleared, so a later failure does not hide an earlier
    // change.
    changed_ = true;
    ShowInformation(messages_, this, QString::fromUtf8(doneText));
    return true;
}

void ProfileEditorDialog::ShowRefusals(const std::vector<std::string>& refusals)
{
    // Each refusal gets its own box, in the order the store gave them.
    for (const std::string& refusal : refusals) ShowRefusal(messages_, this, QString::fromStdString(refusal));
}

void ProfileEditorDialog::ShowHelpOn(HelpTopic topic)
{
    ShowHelp(store_, topic, helpOpener_, messages_, this);
}

}  // namespace qm::gui
