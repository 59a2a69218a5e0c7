/*
 * Builds the monitor engine's inputs from what start-up loaded. StartupConnectionProfile fills in
 * a profile, RecordRootOf picks where records are stored, and EngineSettingsFor bundles a given
 * profile and filter with the configuration and folders. EngineSettingsFor takes the profile as
 * passed, so the caller chooses whether it comes from StartupConnectionProfile.
 */
#include "gui/window/MonitorSetup.h"

#include "acquisition/KnownHosts.h"
#include "support/AppFolders.h"

#include <unistd.h>

#include <string>

namespace qm::gui {

ConnectionProfile StartupConnectionProfile(const ProgramEnvironment& environment)
{
    ConnectionProfile profile = environment.configuration.connection;
    profile.switches = environment.configuration.values.connection;
    // An offline-data run gets an empty process id text. Any other run gets the process id in
    // decimal, so pid 4211 gives "4211".
    profile.processIdText = profile.switches.offlineData ? std::string() : std::to_string(::getpid());
    profile.programFolder = ProgramFolder().string();
    return profile;
}

std::filesystem::path RecordRootOf(const ProgramEnvironment& environment)
{
    const std::string& location = environment.configuration.global.recordedDataLocation;
    // An empty recordedDataLocation falls back to "RecordedData" under the data folder. Any other
    // value is used exactly as written.
    return location.empty() ? environment.dataFolder / "RecordedData" : std::filesystem::path(location);
}

MonitorEngineSettings EngineSettingsFor(const ProgramEnvironment& environment, const ConnectionProfile& profile,
                                        const SessionFilterRecord& filter)
{
    const LoadedConfiguration& config = environment.configuration;
    MonitorEngineSettings settings;
    settings.profile = profile;
    // Only the copy held in the settings is changed, so the caller's profile keeps its autoConnect
    // value.
    settings.profile.autoConnect = false;
    settings.global = config.global;
    settings.values = config.values;
    settings.filter = filter;
    settings.dataFolder = environment.dataFolder;
    settings.recordRoot = RecordRootOf(environment);
    settings.knownHostsFile = environment.dataFolder / kKnownHostsFileName;
    settings.processIdText = profile.processIdText;
    return settings;
}

}  // namespace qm::gui
