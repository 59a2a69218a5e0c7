#pragma once
// Start-up loading of the configuration file and the per-user settings, in their fixed order.

#include "config/ConfigurationFile.h"
#include "config/ConnectionProfile.h"
#include "config/GlobalSettings.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

class SettingsStore;

inline constexpr const char* kConfigurationMissingMessage =
    "Critical file Quillmarten.ini is missing - program will abort\n(Help Code:0x1036)";

struct LoadedConfiguration {
    bool fileFound = false;
    std::filesystem::path file;
    ConfigurationFileValues values;
    GlobalSettings global;
    ConnectionProfile connection;      // the start-up profile, or the reset values without one
    EffectiveProfileChoices effective;  // default filter and alert profiles, time zone offset
    std::string settingsError;  // the settings file could not be read whole
};

// Reads everything, echoing each value to the debug log. A missing configuration file is
// reported (event, log line) and every value then takes its default; the caller ends the
// program when fileFound is false. The connection profile loaded is the one named on the
// command line, or else the global default profile.
LoadedConfiguration LoadConfiguration(const std::filesystem::path& dataFolder, const SettingsStore& settings,
                                      std::string_view commandLineProfile);

}  // namespace qm
