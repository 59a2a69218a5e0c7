#pragma once
// The stored settings the session table reads when the user acts, so a change made in the
// settings sheet counts at the next click.

#include <string>

namespace qm {
class SettingsData;
class SettingsStore;
}  // namespace qm

namespace qm::gui {

struct TableSettings {
    bool sessionDoubleClick = false;         // only a double click drills down
    bool restrictCiscoConfigAccess = false;  // no "View Cisco config"
    bool zoomWarningSuppressed = false;      // "QM-DoNotShow" Zoom
    std::string ipInformationPre;
    std::string ipInformationPost;
};

// Absent values take the global settings' defaults.
TableSettings ReadTableSettings(const SettingsData& data);

// Stores Zoom = 1 in "QM-DoNotShow".
bool SuppressZoomWarning(SettingsStore& store);

}  // namespace qm::gui
