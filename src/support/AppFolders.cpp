/*
 * Works out the program's data, settings and shipped-files folders and creates a folder chain with
 * owner-only rights. Each location comes from its own environment variable when that is set and
 * non-empty, else from the XDG variable or the home folder.
 */
#include "support/AppFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace qm {

namespace {

std::optional<std::filesystem::path> FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so a variable exported blank falls back to the next
    // choice.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path HomeFolder()
{
    if (auto home = FromEnvironment("HOME")) return *home;
    return std::filesystem::temp_directory_path();
}

}  // namespace

std::filesystem::path DefaultDataFolder()
{
    if (auto folder = FromEnvironment(kDataDirVariable)) return *folder;
    if (auto xdg = FromEnvironment("XDG_DATA_HOME")) return *xdg / "quillmarten";
    return HomeFolder() / ".local" / "share" / "quillmarten";
}

std::filesystem::path DefaultConfigFolder()
{
    if (auto folder = FromEnvironment(kConfigDirVariable)) return *folder;
    if (auto xdg = FromEnvironment("XDG_CONFIG_HOME")) return *xdg / "quillmarten";
    return HomeFolder() / ".config" / "quillmarten";
}

std::filesystem::path ProgramFolder()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable /proc link the current directory is returned instead; current_path gives
    // an empty path if that fails too.
    if (error) return std::filesystem::current_path(error);
    return self.parent_path();
}

std::filesystem::path ShippedFilesFolder()
{
    if (auto folder = FromEnvironment(kShareDirVariable)) return *folder;
    // lexically_normal folds the "..": a program in /opt/qm/bin gives /opt/qm/share/quillmarten.
    return (ProgramFolder() / ".." / "share" / "quillmarten").lexically_normal();
}

bool EnsurePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    std::filesystem::path partial;
    for (const auto& piece : folder) {
        partial /= piece;
        if (std::filesystem::is_directory(partial, error)) continue;
        // Missing pieces are made one by one from the root down. EEXIST covers a piece made
        // meanwhile by another process, and a non-folder in the way fails the final check. Parents
        // that already existed keep their mode.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return std::filesystem::is_directory(folder, error);
}

}  // namespace qm
