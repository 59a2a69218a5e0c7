/*
 * Runs the shared start-up in a fixed order. It checks the command line and creates the data
 * folder before any log exists, then opens the logs and writes the environment lines. It clears
 * leftover captures, seeds the configuration file and loads the configuration. Each failure
 * returns with started false and a message, keeping whatever environment was filled so far. The
 * debug channel is opened twice: once with LOG_GENERAL for the start-up lines, then again with the
 * configuration's level.
 */
#include "monitor/ProgramStart.h"

#include "acquisition/CaptureFileWriter.h"
#include "acquisition/Terminal.h"
#include "alerts/SmtpClient.h"
#include "config/SettingsStore.h"
#include "qm/Version.h"
#include "support/AppFolders.h"
#include "support/HarrowUtils.h"
#include "support/ProcessHardening.h"
#include "support/SystemInfo.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

bool SeedConfigurationFile(const std::filesystem::path& dataFolder, const std::filesystem::path& shippedFolder)
{
    const auto target = dataFolder / kConfigurationFileName;
    const auto source = shippedFolder / kConfigurationFileName;
    std::error_code error;
    // An existing target is never overwritten. A missing or non-regular shipped file means no
    // copy.
    if (std::filesystem::exists(target, error) || !std::filesystem::is_regular_file(source, error)) return false;
    // skip_existing also leaves alone a file that appears after the check; copy_file then reports
    // false.
    if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::skip_existing, error)) return false;
    // A failure to narrow the permissions is ignored; the copy still counts as made.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 error);
    return true;
}

StartOutcome StartProgram(const StartOptions& options)
{
    StartOutcome outcome;
    ProgramEnvironment& env = outcome.environment;
    // An empty path in the options means the default folder.
    env.dataFolder = options.dataFolder.empty() ? DefaultDataFolder() : options.dataFolder;
    const auto configFolder = options.configFolder.empty() ? DefaultConfigFolder() : options.configFolder;
    env.settingsFile = configFolder / kSettingsFileName;

    // Checked before the data folder is created or anything is logged.
    if (options.commandLineProfile.size() > kMaxCommandLineProfileLength) {
        outcome.message = "The profile name on the command line is longer than " +
                          std::to_string(kMaxCommandLineProfileLength) + " characters.";
        return outcome;
    }
    if (!EnsurePrivateFolder(env.dataFolder)) {
        outcome.message = "Cannot create the data folder " + env.dataFolder.string() + ": " + std::strerror(errno);
        return outcome;
    }

    CHarrowUtils& log = CHarrowUtils::Instance();
    // The same tag goes to both channels and to their later reopening.
    env.processTag = "QM" + std::to_string(::getpid());
    log.OpenDebugChannel(env.dataFolder / kDebugLogFileName, env.processTag, true, LOG_GENERAL);
    WriteDebug(LOG_GENERAL, "Quillmarten %s startup", kVersionText);
    if (options.alertLog) {
        log.OpenAlertChannel(env.dataFolder / kAlertLogFileName, env.processTag, true, LOG_GENERAL);
        WriteAlert(LOG_GENERAL, "Quillmarten %s startup\n", kVersionText);
    }
    if (!options.commandLineProfile.empty())
        WriteDebug(LOG_GENERAL, "Command line profile:%s", options.commandLineProfile.c_str());
    const OsVersion os = CurrentOsVersion();
    WriteDebug(LOG_GENERAL, "OS Version: %d.%d %s %d", os.major, os.minor, os.text.c_str(), os.productType);
    WriteDebug(LOG_GENERAL, "Library SSH:%s", Terminal::Version().c_str());
    WriteDebug(LOG_GENERAL, "Library SMTP:%s", SmtpLibraryVersion().c_str());
    // Only noted and logged here; start-up goes on without DNS servers.
    env.dnsServersMissing = DnsServers().empty();
    if (env.dnsServersMissing) WriteDebug(LOG_GENERAL, "DNSHostname is blank. Email Alerting cannot be activated.");

    // A readable folder produces a warning, not a failure: started can still become true.
    if (OthersCanReadFolder(env.dataFolder)) {
        outcome.warning = "The data folder " + env.dataFolder.string() +
                          " can be read by other users; its logs, captures and records show your firewall's "
                          "sessions. chmod 700 on it makes it yours alone.";
        WriteDebug(LOG_GENERAL, "%s", outcome.warning.c_str());
    }
    // This runs before the configuration is loaded, and whatever the configuration says has no
    // effect on it.
    RemoveOrphanedCaptureFiles(env.dataFolder);

    const auto shipped = ShippedFilesFolder();
    if (SeedConfigurationFile(env.dataFolder, shipped))
        WriteDebug(LOG_GENERAL, "Default %s copied from %s", kConfigurationFileName, shipped.c_str());

    const SettingsStore settings(env.settingsFile);
    env.configuration = LoadConfiguration(env.dataFolder, settings, options.commandLineProfile);
    // The environment built so far still comes back with the message.
    if (!env.configuration.fileFound) {
        outcome.message = kConfigurationMissingMessage;
        return outcome;
    }
    // From here on the level mask of the configuration applies.
    log.OpenDebugChannel(env.dataFolder / kDebugLogFileName, env.processTag, true,
                         env.configuration.values.connection.logLevel);
    // The only place started becomes true; every earlier return leaves it false.
    outcome.started = true;
    return outcome;
}

}  // namespace qm
