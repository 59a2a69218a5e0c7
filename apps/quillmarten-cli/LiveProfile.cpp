/*
 * Shared helpers for the commands that connect to a firewall: loading a named connection profile,
 * warning about Telnet, and choosing where records are stored.
 */
#include "LiveProfile.h"

#include "config/SettingsStore.h"

#include <ostream>

namespace qm::cli {

std::optional<LiveProfile> LoadLiveProfile(const ProgramEnvironment& env, const std::string& name, std::ostream& err)
{
    SettingsLoad loaded = SettingsStore(env.settingsFile).Load();
    if (!loaded.error.empty()) err << "quillmarten-cli: settings file damaged: " << loaded.error << '\n';
    // A missing profile yields nullopt after the error line.
    auto profile = ReadConnectionProfile(loaded.data, name);
    if (!profile) {
        err << "quillmarten-cli: no connection profile named " << name << '\n';
        return std::nullopt;
    }
    // The stored switches are always replaced by the configuration file's connection switches.
    profile->switches = env.configuration.values.connection;
    return LiveProfile{std::move(loaded.data), std::move(*profile)};
}

void WarnOfTelnet(std::ostream& err, const std::string& profileName)
{
    err << "quillmarten-cli: warning: profile " << profileName
        << " uses Telnet, which sends the login name and the passwords across the network in clear text; SSH is "
           "recommended.\n";
}

std::filesystem::path RecordRoot(const ProgramEnvironment& env)
{
    const std::string& location = env.configuration.global.recordedDataLocation;
    // An empty QMRDataLocation falls back to "RecordedData" under the data folder.
    return location.empty() ? env.dataFolder / "RecordedData" : std::filesystem::path(location);
}

}  // namespace qm::cli
