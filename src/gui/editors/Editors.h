#pragma once
// What the main window calls to open the profile editors. Every editor works on the same
// per-user settings store as the command-line tool, so both always see the same profiles.
// The dialog classes (ConnectionProfileEditor.h, ConnectProfileEditor.h,
// SessionFilterProfileEditor.h, AlertProfileEditor.h) are public for direct use as well.

#include "config/ConnectionProfile.h"
#include "session/SessionFilter.h"

#include <QString>

#include <optional>

class QWidget;

namespace qm {
class SettingsStore;
}

namespace qm::gui {

// The store in the configuration folder ($QM_CONFIG_DIR or the user's default).
SettingsStore DefaultEditorStore();

// "Connection Profile Editor". True when a stored profile was saved, renamed or deleted, so
// the caller refills its profile list.
bool EditConnectionProfiles(QWidget* parent);
bool EditConnectionProfiles(QWidget* parent, SettingsStore& store);

// "Connect Profile Editor": offers to save the quick-connect entries of current (firewall
// type, address, protocol, port, login name and password, enable user name and password)
// under a name. The saved profile's name, or no value when the user cancelled.
std::optional<QString> OfferQuickConnectSave(QWidget* parent, const ConnectionProfile& current,
                                             QString suggestedName);
std::optional<QString> OfferQuickConnectSave(QWidget* parent, SettingsStore& store, const ConnectionProfile& current,
                                             QString suggestedName);

// "Session Filter Profile Editor" in profile mode; its first entry "Active Filter" shows
// active. True when a stored profile was saved, renamed or deleted. Never changes the
// active filter.
bool EditFilterProfiles(QWidget* parent, const SessionFilterRecord& active = {});
bool EditFilterProfiles(QWidget* parent, SettingsStore& store, const SessionFilterRecord& active);

// The main window's "Save current session filter": profile mode showing current.
bool SaveFilterAsProfile(QWidget* parent, SessionFilterRecord current);
bool SaveFilterAsProfile(QWidget* parent, SettingsStore& store, SessionFilterRecord current);

// "Edit Active Filter": the editor in active-filter mode on a copy of current. The edited
// filter (texts normalised, alert-on-filter-match flag kept from current) when the user
// pressed Apply, no value on Cancel.
std::optional<SessionFilterRecord> EditActiveFilter(QWidget* parent, SessionFilterRecord current);
std::optional<SessionFilterRecord> EditActiveFilter(QWidget* parent, SettingsStore& store,
                                                    SessionFilterRecord current);

// "Alert Profile Editor". True when a stored profile was saved, renamed or deleted. The
// alerts in force change only when a connection profile is next loaded.
bool EditAlertProfiles(QWidget* parent);
bool EditAlertProfiles(QWidget* parent, SettingsStore& store);

}  // namespace qm::gui
