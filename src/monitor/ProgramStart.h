#pragma once
// What every Quillmarten program does before its own work: establish the data folder, open
// the logs with their start-up lines, put the default configuration file in place when
// there is none, and load the configuration and settings.

#include "config/LoadConfiguration.h"

#include <filesystem>
#include <string>

namespace qm {

// A profile name given on the command line is held in a 255-byte buffer.
inline constexpr std::size_t kMaxCommandLineProfileLength = 254;

inline constexpr const char* kNoDnsServersText =
    "There are no Domain Name Servers (DNS) defined within the TCP/IP setting. Email Alerting cannot be activated.";

struct StartOptions {
    std::filesystem::path dataFolder;    // empty: the default data folder
    std::filesystem::path configFolder;  // empty: the default settings folder
    std::string commandLineProfile;
    // Whether this program writes the alert log; tools that only read or manage settings
    // leave it alone.
    bool alertLog = true;
};

struct ProgramEnvironment {
    std::filesystem::path dataFolder;
    std::filesystem::path settingsFile;
    std::string processTag;  // "QM" and the process id
    LoadedConfiguration configuration;
    bool dnsServersMissing = false;  // the resolver names no server: mail to a host name fails
};

struct StartOutcome {
    bool started = false;
    std::string message;  // what the user must be told when start-up ends
    std::string warning;  // what the user should be told although start-up goes on
    ProgramEnvironment environment;
};

// Copies the shipped configuration file into the data folder when the folder has none.
// True when a copy was made.
bool SeedConfigurationFile(const std::filesystem::path& dataFolder, const std::filesystem::path& shippedFolder);

// Also removes the capture files that killed runs left in the data folder, and warns when
// others than its owner can read the data folder.
StartOutcome StartProgram(const StartOptions& options);

}  // namespace qm
