#pragma once
// Where the program's files live. Every location can be moved with an environment
// variable (or the programs' command-line options), so tests never touch a user's home.

#include <filesystem>
#include <optional>

namespace qm {

inline constexpr const char* kDataDirVariable = "QM_DATA_DIR";      // data folder
inline constexpr const char* kConfigDirVariable = "QM_CONFIG_DIR";  // per-user settings
inline constexpr const char* kShareDirVariable = "QM_SHARE_DIR";    // shipped default files

// $QM_DATA_DIR, else $XDG_DATA_HOME/quillmarten, else ~/.local/share/quillmarten.
std::filesystem::path DefaultDataFolder();
// $QM_CONFIG_DIR, else $XDG_CONFIG_HOME/quillmarten, else ~/.config/quillmarten.
std::filesystem::path DefaultConfigFolder();
// $QM_SHARE_DIR, else <folder of the running program>/../share/quillmarten (the same in
// the build tree and in an installation).
std::filesystem::path ShippedFilesFolder();
// The folder of the running program.
std::filesystem::path ProgramFolder();

// Creates the folder and its missing parents with mode 0700; false when it cannot.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

}  // namespace qm
