#pragma once
// What the commands that talk to a firewall share: the named connection profile, with the
// configuration file's switches, and where its records go.

#include "config/ConnectionProfile.h"
#include "config/SettingsData.h"
#include "monitor/ProgramStart.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace qm::cli {

struct LiveProfile {
    SettingsData settings;  // the per-user settings it was read from
    ConnectionProfile profile;
};

// The stored profile of that name with the configuration's switches; tells err and gives
// nothing when there is none.
std::optional<LiveProfile> LoadLiveProfile(const ProgramEnvironment& env, const std::string& name, std::ostream& err);

// One line on err: the profile's Telnet sends the passwords across the network in clear.
void WarnOfTelnet(std::ostream& err, const std::string& profileName);

// The record store root: QMRDataLocation, else the data folder's "RecordedData".
std::filesystem::path RecordRoot(const ProgramEnvironment& env);

}  // namespace qm::cli
