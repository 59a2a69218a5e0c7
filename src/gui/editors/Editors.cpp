/*
 * Opens each profile editor as a modal dialog on a settings store and hands back what the caller
 * needs. The overloads without a store build one from the default configuration folder and pass it
 * to the overloads that take a store. Each run makes a dialog message service over that store,
 * runs the editor with exec(), and reads the editor after it closes: Changed() for the list
 * editors, the saved name for quick-connect, the applied filter for the active filter.
 */
#include "gui/editors/Editors.h"

#include "config/SettingsStore.h"
#include "gui/editors/AlertProfileEditor.h"
#include "gui/editors/ConnectProfileEditor.h"
#include "gui/editors/ConnectionProfileEditor.h"
#include "gui/editors/SessionFilterProfileEditor.h"
#include "gui/widgets/MessageBox.h"
#include "support/AppFolders.h"

namespace qm::gui {

namespace {

// Runs a profile editor on store, its extra arguments between the message service and the
// parent; whether it changed a stored profile.
template <class Editor, class... Extra>
bool RunProfileEditor(QWidget* parent, SettingsStore& store, const Extra&... extra)
{
    // Declared before the editor, which keeps a reference to it, so it outlives the editor.
    DialogMessageService messages(store);
    Editor editor(store, messages, extra..., parent);
    editor.exec();
    // Close rejects the dialog even after saves, so the exec() result is ignored and only the
    // changed flag counts.
    return editor.Changed();
}

}  // namespace

SettingsStore DefaultEditorStore()
{
    return SettingsStore(DefaultConfigFolder() / kSettingsFileName);
}

bool EditConnectionProfiles(QWidget* parent)
{
    SettingsStore store = DefaultEditorStore();
    return EditConnectionProfiles(parent, store);
}

bool EditConnectionProfiles(QWidget* parent, SettingsStore& store)
{
    return RunProfileEditor<ConnectionProfileEditor>(parent, store);
}

std::optional<QString> OfferQuickConnectSave(QWidget* parent, const ConnectionProfile& current, QString suggestedName)
{
    SettingsStore store = DefaultEditorStore();
    return OfferQuickConnectSave(parent, store, current, std::move(suggestedName));
}

std::optional<QString> OfferQuickConnectSave(QWidget* parent, SettingsStore& store, const ConnectionProfile& current,
                                             QString suggestedName)
{
    DialogMessageService messages(store);
    ConnectProfileEditor editor(store, messages, current, suggestedName, parent);
    // A rejected dialog and an accepted one without a saved name both count as cancelled.
    if (editor.exec() != QDialog::Accepted || editor.SavedName().isEmpty()) return std::nullopt;
    return editor.SavedName();
}

bool EditFilterProfiles(QWidget* parent, const SessionFilterRecord& active)
{
    SettingsStore store = DefaultEditorStore();
    return EditFilterProfiles(parent, store, active);
}

bool EditFilterProfiles(QWidget* parent, SettingsStore& store, const SessionFilterRecord& active)
{
    // The mode and the active filter sit between the message service and the parent, where
    // RunProfileEditor places its extra arguments.
    return RunProfileEditor<SessionFilterProfileEditor>(parent, store, FilterEditorMode::Profiles, active);
}

bool SaveFilterAsProfile(QWidget* parent, SessionFilterRecord current)
{
    SettingsStore store = DefaultEditorStore();
    return SaveFilterAsProfile(parent, store, std::move(current));
}

bool SaveFilterAsProfile(QWidget* parent, SettingsStore& store, SessionFilterRecord current)
{
    // Saving the current filter is the profile-mode editor with current as its first entry; the
    // user saves it under a name from there.
    return EditFilterProfiles(parent, store, current);
}

std::optional<SessionFilterRecord> EditActiveFilter(QWidget* parent, SessionFilterRecord current)
{
    SettingsStore store = DefaultEditorStore();
    return EditActiveFilter(parent, store, std::move(current));
}

std::optional<SessionFilterRecord> EditActiveFilter(QWidget* parent, SettingsStore& store,
                                                    SessionFilterRecord current)
{
    DialogMessageService messages(store);
    SessionFilterProfileEditor editor(store, messages, FilterEditorMode::ActiveFilter, current, parent);
    // Only an accepted dialog yields a filter; otherwise the edited copy is dropped and the
    // caller's filter stays as it was.
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.AppliedFilter();
}

bool EditAlertProfiles(QWidget* parent)
{
    SettingsStore store = DefaultEditorStore();
    return EditAlertProfiles(parent, store);
}

bool EditAlertProfiles(QWidget* parent, SettingsStore& store)
{
    return RunProfileEditor<AlertProfileEditor>(parent, store);
}

}  // namespace qm::gui
