#pragma once
// What the connection, session filter and alert profile editors share: the store and the
// message service they work on, the list of stored profiles with the name field, the row of
// Save, Rename, Delete, Help and Close buttons, and the rename and delete flows, which
// differ between the editors only in their texts and in the store call.

#include "gui/editors/EditorHelp.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class MessageService;

// What a change of the store reported: done, or the refusals to show (there may be none).
struct StoreOutcome {
    bool done = false;
    std::vector<std::string> refusals;
};

// For the store results that carry a single error text.
template <class Result>
StoreOutcome OutcomeOf(const Result& result)
{
    if (result) return {true, {}};
    return {false, {result.error}};
}

struct RenameFlow {
    const char* cannotRename;       // the fixed first entry is chosen
    const char* overwriteQuestion;  // the new name is taken; "%s" the chosen name, "%s" the new one
    const char* renamed;            // the rename was stored
    // The new name; no value after saying why it cannot be used.
    std::function<std::optional<std::string>()> checkedName;
    std::function<bool(const std::string& name)> exists;
    std::function<StoreOutcome(const std::string& source, const std::string& target)> rename;
};

struct DeleteFlow {
    const char* cannotDelete;  // the fixed first entry is chosen
    const char* question;      // "%s" the chosen name
    const char* deleted;       // the deletion was stored
    std::function<StoreOutcome(const std::string& source)> remove;
};

class ProfileEditorDialog : public QDialog {
    Q_OBJECT
public:
    ~ProfileEditorDialog() override;

    // The buttons' actions; Save, Rename and Delete are true when they changed the store.
    virtual bool Save() = 0;
    virtual bool Rename() = 0;
    virtual bool Delete() = 0;
    virtual void Help() = 0;

    // Shows the list's entry: 0 the fixed first entry, else a stored profile.
    void ChooseProfile(int index);
    // Whether any stored profile was saved, renamed or deleted.
    bool Changed() const { return changed_; }

    void SetHelpOpener(HelpOpener opener) { helpOpener_ = std::move(opener); }

    QComboBox* ProfileList() const { return profileList_; }
    QLineEdit* ProfileName() const { return profileName_; }
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* RenameButton() const { return renameButton_; }
    QPushButton* DeleteButton() const { return deleteButton_; }
    QPushButton* HelpButton() const { return helpButton_; }
    QPushButton* CloseButton() const { return closeButton_; }

protected:
    ProfileEditorDialog(SettingsStore& store, MessageService& messages, QWidget* parent);

    // A form starting with the profile list and the name field under these captions.
    QFormLayout* NewProfileForm(const QString& listCaption, const QString& nameCaption);
    // The button row; Rename, Delete and Help run their actions, Close rejects. Save is
    // connected by the editor.
    QHBoxLayout* NewButtonRow();

    // The entry's name (empty for the fixed first entry) chosen in the list.
    virtual void ShowChosenProfile(const QString& name) = 0;

    // The trimmed name typed, shown so; no value after saying why it cannot be stored.
    std::optional<std::string> CheckedNewName(const char* blankRefusal);
    // The rename flow on the chosen profile; the new name when the store took it.
    std::optional<std::string> RenameChosen(const RenameFlow& flow);
    // The delete flow on the chosen profile; true when the store took it.
    bool DeleteChosen(const DeleteFlow& flow);
    // Shows the refusals, or records the change and says doneText; whether it was done.
    bool ReportChange(const StoreOutcome& outcome, const char* doneText);
    void ShowRefusals(const std::vector<std::string>& refusals);
    void ShowHelpOn(HelpTopic topic);

    SettingsStore& store_;
    MessageService& messages_;

    QComboBox* profileList_ = nullptr;
    QLineEdit* profileName_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;

private:
    HelpOpener helpOpener_;
    bool changed_ = false;
};

}  // namespace qm::gui
