#pragma once
// `quillmarten --dialog-screenshots DIR`: pictures of the "Global Settings" sheet (one per
// page), the profile editors, the startup password prompt and the message box, each filled
// from the settings store in force, for the user guide. Nothing is stored: every dialog is
// only shown, photographed and closed, and messages are answered without being shown.

#include "monitor/ProgramStart.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::gui {

inline constexpr const char* kDialogScreenshotsOption = "--dialog-screenshots";
inline constexpr const char* kDialogScreenshotsHelp =
    "  --dialog-screenshots DIR       save pictures of the settings sheet and of each editor in DIR, then exit\n";

// Removes "--dialog-screenshots DIR" (or "--dialog-screenshots=DIR") from arguments, which
// hold no program name. The folder when given; error says what is wrong with the option.
std::optional<std::filesystem::path> TakeDialogScreenshotsOption(std::vector<std::string>& arguments,
                                                                 std::string& error);

// "settings-" and the page title in lower case with blanks as '-', ".png".
std::string SettingsPageScreenshotName(const QString& pageTitle);

struct DialogScreenshotOutcome {
    std::vector<std::filesystem::path> written;  // in the order taken
    std::string error;                           // empty when every picture was written
    bool Succeeded() const { return error.empty(); }
};

// Takes every picture into folder (created when missing), on the data folder and settings
// file of environment; stops at the first picture that cannot be written.
DialogScreenshotOutcome WriteDialogScreenshots(const ProgramEnvironment& environment,
                                               const std::filesystem::path& folder);

}  // namespace qm::gui
