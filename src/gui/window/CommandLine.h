#pragma once
// The desktop program's command line: the classic "/Profile:<name>", "/?" and a record file
// to replay, plus the usual long options.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::gui {

enum class CommandLineAction {
    Run,           // open the window
    ShowUsage,     // "/?": the usage text in a message box, then end
    PrintHelp,     // --help: the options on standard output
    PrintVersion,  // --version
    Error,         // error says why; end with a failure
};

inline constexpr int kDefaultScreenshotDelaySeconds = 3;
inline constexpr int kMaxScreenshotDelaySeconds = 3600;

struct CommandLine {
    CommandLineAction action = CommandLineAction::Run;
    std::string profile;                 // "/Profile:NAME" or --profile NAME; empty for none
    std::filesystem::path recordFile;    // a record file to replay at start
    std::filesystem::path dataFolder;    // --data-dir
    std::filesystem::path configFolder;  // --config-dir
    std::filesystem::path screenshotFile;
    int screenshotDelaySeconds = kDefaultScreenshotDelaySeconds;
    // What the picture shows (WindowScreenshots.h); empty: the window as it is.
    std::string screenshotScene;
    std::string error;
};

// arguments without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string CommandLineHelp();

}  // namespace qm::gui
