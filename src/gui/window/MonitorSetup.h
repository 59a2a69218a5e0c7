#pragma once
// How the window's monitor engine is assembled from what start-up loaded: the start-up
// connection profile with its process id and program folder, the record store root, and the
// engine settings.

#include "config/ConnectionProfile.h"
#include "monitor/MonitorEngine.h"
#include "monitor/ProgramStart.h"
#include "session/SessionFilter.h"

#include <filesystem>

namespace qm::gui {

// The profile start-up loaded (the command-line or default profile, else the reset values),
// with the process id as capture prefix (none offline) and the program folder.
ConnectionProfile StartupConnectionProfile(const ProgramEnvironment& environment);

// QMRDataLocation, else the data folder's "RecordedData".
std::filesystem::path RecordRootOf(const ProgramEnvironment& environment);

// The engine settings for the profile and the active filter. Automatic connect is the
// window's, so the engine's own is left off.
MonitorEngineSettings EngineSettingsFor(const ProgramEnvironment& environment, const ConnectionProfile& profile,
                                        const SessionFilterRecord& filter);

}  // namespace qm::gui
