/*
 * Turns the program's argument list into a CommandLine in one left-to-right pass, and builds the
 * --help text. "/?", --help and --version return at once when reached. Options take their value
 * either from the next argument or after '='. A single argument not starting with '-' becomes the
 * record file. The dependencies of the screenshot options are checked only after the loop, so
 * their order does not matter.
 */
#include "gui/window/CommandLine.h"

#include "gui/window/WindowScreenshots.h"
#include "gui/window/WindowTexts.h"
#include "monitor/ProgramStart.h"
#include "support/Numbers.h"

#include <optional>
#include <string_view>

namespace qm::gui {

using namespace window_text;

namespace {

// Only ASCII letters are folded, so "/profile:x" and "/PROFILE:x" both match "/Profile:".
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[k]) != lower(prefix[k])) return false;
    }
    return true;
}

CommandLine Failed(std::string error)
{
    CommandLine result;
    result.action = CommandLineAction::Error;
    result.error = std::move(error);
    return result;
}

CommandLine Only(CommandLineAction action)
{
    CommandLine result;
    result.action = action;
    return result;
}

// "--name value" or "--name=value"; advances index past what it took.
std::optional<std::string> OptionValue(const std::vector<std::string>& arguments, std::size_t& index,
                                       std::string_view name, std::string& error)
{
    const std::string& argument = arguments[index];
    // For "--profile=abc" the name has 9 characters and argument[9] is '=', so the value is "abc".
    // "--profile=" yields an empty value, which the caller handles.
    if (argument.size() > name.size() && argument.compare(0, name.size(), name) == 0 && argument[name.size()] == '=')
        return argument.substr(name.size() + 1);
    if (index + 1 >= arguments.size()) {
        error = std::string(name) + " needs a value";
        return std::nullopt;
    }
    // The next argument is taken as the value whatever it looks like, so "--data-dir --help" sets
    // the data folder to "--help".
    return arguments[++index];
}

bool IsOption(const std::string& argument, std::string_view name)
{
    // Because an exact match or '=' must follow the name, "--screenshot-after" is not taken for
    // "--screenshot".
    return argument == name || (argument.size() > name.size() && argument.compare(0, name.size(), name) == 0 &&
                                argument[name.size()] == '=');
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    constexpr std::string_view kProfileFlag = "/Profile:";
    CommandLine result;
    bool screenshotDelayGiven = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        std::string error;
        // These end the program at once, whatever else was given.
        if (argument == "/?") return Only(CommandLineAction::ShowUsage);
        if (argument == "--help" || argument == "-h") return Only(CommandLineAction::PrintHelp);
        if (argument == "--version") return Only(CommandLineAction::PrintVersion);
        std::optional<std::string> profile;
        // Everything after the prefix is the name, so a bare "/Profile:" gives an empty name and
        // fails below. A later profile argument replaces an earlier one.
        if (StartsWithNoCase(argument, kProfileFlag)) {
            profile = argument.substr(kProfileFlag.size());
        } else if (IsOption(argument, "--profile")) {
            profile = OptionValue(arguments, index, "--profile", error);
            if (!profile) return Failed(error);
        }
        if (profile) {
            if (profile->empty()) return Failed("the profile name is empty");
            if (profile->size() > kMaxCommandLineProfileLength)
                return Failed("the profile name is longer than " + std::to_string(kMaxCommandLineProfileLength) +
                              " characters");
            result.profile = *profile;
            continue;
        }
        if (IsOption(argument, "--data-dir") || IsOption(argument, "--config-dir") ||
            IsOption(argument, "--screenshot")) {
            // The name is the text before any '='. With no '=', find returns npos and the whole
            // argument is kept, e.g. "--data-dir=D" gives "--data-dir".
            const std::string name = argument.substr(0, argument.find('='));
            const std::optional<std::string> value = OptionValue(arguments, index, name, error);
            if (!value) return Failed(error);
            if (value->empty()) return Failed(name + " needs a value");
            if (name == "--data-dir") result.dataFolder = *value;
            else if (name == "--config-dir") result.configFolder = *value;
            else result.screenshotFile = *value;
            continue;
        }
        if (IsOption(argument, "--screenshot-after")) {
            const std::optional<std::string> value = OptionValue(arguments, index, "--screenshot-after", error);
            if (!value) return Failed(error);
            // Any value ParseInt64 refuses for the range 0 to kMaxScreenshotDelaySeconds, such as
            // "-1" or "4000", ends parsing with this error.
            const std::optional<std::int64_t> seconds = ParseInt64(*value, 0, kMaxScreenshotDelaySeconds);
            if (!seconds)
                return Failed("--screenshot-after takes whole seconds from 0 to " +
                              std::to_string(kMaxScreenshotDelaySeconds));
            result.screenshotDelaySeconds = static_cast<int>(*seconds);
            // A separate flag is needed because a given "3" equals the default and could not be
            // told apart from it.
            screenshotDelayGiven = true;
            continue;
        }
        if (IsOption(argument, "--screenshot-scene")) {
            const std::optional<std::string> value = OptionValue(arguments, index, "--screenshot-scene", error);
            if (!value) return Failed(error);
            // The scene text is only checked here; the raw text is what gets kept.
            if (!ParseScreenshotScene(*value)) return Failed("unknown --screenshot-scene " + *value);
            result.screenshotScene = *value;
            continue;
        }
        // A lone "-" and arguments such as "/x" fall through and are taken as the record file.
        if (argument.size() > 1 && argument[0] == '-') return Failed("unknown option " + argument);
        if (!result.recordFile.empty()) return Failed("more than one record file given: " + argument);
        result.recordFile = argument;
    }
    // An empty screenshot file means --screenshot never appeared, since an empty value was refused
    // above.
    if (screenshotDelayGiven && result.screenshotFile.empty())
        return Failed("--screenshot-after needs --screenshot FILE");
    if (!result.screenshotScene.empty() && result.screenshotFile.empty())
        return Failed("--screenshot-scene needs --screenshot FILE");
    return result;
}

std::string CommandLineHelp()
{
    // The default delay is inserted from the same constant the parser uses, so the help text
    // cannot disagree with it.
    return std::string("Usage: ") + kUsageText +
           "\n"
           "       quillmarten [OPTIONS] [RECORD-FILE]\n"
           "\n"
           "Monitor a firewall's sessions and bandwidth; with RECORD-FILE (.qmr), replay recorded data from it.\n"
           "\n"
           "  /Profile:NAME, --profile NAME  connect with the stored connection profile NAME\n"
           "  /?                             show the usage text and end\n"
           "  --data-dir DIR                 data folder (logs, Quillmarten.ini, recorded data); also QM_DATA_DIR\n"
           "  --config-dir DIR               folder of the per-user settings file; also QM_CONFIG_DIR\n"
           "  --screenshot FILE              save a picture of the window as PNG, then exit\n"
           "  --screenshot-after SECONDS     wait this long before the picture (default " +
           std::to_string(kDefaultScreenshotDelaySeconds) +
           ")\n"
           "  --screenshot-scene SCENE       before the picture: hover (a graph readout), time-point (a graph\n"
           "                                 point's record shown once), find=TEXT (TEXT in quick find)\n"
           "  --version                      print the version and end\n"
           "  --help                         print this help and end\n";
}

}  // namespace qm::gui
