/*
 * Builds the start-up configuration in one pass over two sources: the configuration file in the
 * data folder and the per-user settings store. The file is loaded once and passed to each reader
 * as a pointer that is null when the file is missing, so every reader still runs and returns its
 * defaults. The log level is applied before the settings and the profile are read and echoed. The
 * connection profile named on the command line, or else the global default, is loaded before the
 * file's connection switches are laid over it.
 */
#include "config/LoadConfiguration.h"

#include "config/SettingsStore.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

#include <optional>

namespace qm {

LoadedConfiguration LoadConfiguration(const std::filesystem::path& dataFolder, const SettingsStore& settings,
                                      std::string_view commandLineProfile)
{
    LoadedConfiguration loaded;
    loaded.file = dataFolder / kConfigurationFileName;
    // No value when the file is missing or unreadable; loading still continues so that the caller
    // gets a full set of defaults before it ends the program on fileFound being false.
    const std::optional<ProfileFile> file = ProfileFile::Load(loaded.file);
    loaded.fileFound = file.has_value();
    if (!loaded.fileFound) {
        AddToHTTPLog("ININotFound");
        WriteDebug(LOG_GENERAL, "Critical file Quillmarten.ini is missing - program will abort.(Help Code:0x1036)");
    }
    const ProfileFile* ini = file ? &*file : nullptr;

    // Read and applied first so that the debug echoes written by the settings and profile loading
    // below follow this level.
    const int logLevel = ReadLogLevel(ini);
    ApplyLogLevel(logLevel);
    // Reset before the profile load, so a profile that cannot be loaded leaves the reset values in
    // place.
    ResetConnectionProfile(loaded.connection);

    loaded.values.filter = ReadStartupFilterTexts(ini);

    SettingsLoad stored = settings.Load();
    // A damaged settings file is not fatal: stored.data holds what could be read and the rest take
    // their defaults.
    if (!stored.error.empty()) {
        loaded.settingsError = stored.error;
        WriteDebug(LOG_GENERAL, "Settings file damaged, unreadable values take their defaults: %s",
                   stored.error.c_str());
    }
    loaded.global = LoadGlobalSettings(stored.data, dataFolder, !commandLineProfile.empty());
    // The command-line name wins; otherwise the global default is used, which may be empty.
    const std::string_view profileName = commandLineProfile.empty() ? loaded.global.defaultProfile : commandLineProfile;
    loaded.effective = LoadStartupProfile(stored.data, profileName, loaded.global, loaded.connection);

    // Read after the profile load and copied over its switches, so the file's switches are the
    // ones in effect.
    loaded.values.connection = ReadConnectionSwitches(ini, logLevel);
    loaded.connection.switches = loaded.values.connection;
    ApplyDisplayValues(ReadDisplayValues(ini), loaded.values);
    loaded.values.tables = ReadDisplayTables(ini);
    // Offline data is read from the capture files on disk, never on a timer.
    if (loaded.connection.switches.offlineData) loaded.connection.recordInterval = 0;
    return loaded;
}

}  // namespace qm
