#pragma once
// Capture files: the raw command output of one poll, in the data folder, each named with
// the capture prefix (the process id, so several instances can share a folder; empty in
// offline mode) followed by its base name.

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

inline constexpr const char* kUnitInterfaceFile = "UnitInterface.txt";
inline constexpr const char* kUnitSystemFile = "UnitSystem.txt";
inline constexpr const char* kUnitTtlFile = "UnitTTL.txt";
inline constexpr const char* kUnitSessionFile = "UnitSession.txt";
inline constexpr const char* kUnitSessionLastFile = "UnitSessionLast.txt";
inline constexpr const char* kUnitSession6File = "UnitSession6.txt";  // the IPv6 session list
inline constexpr const char* kUnitSession6LastFile = "UnitSession6Last.txt";
inline constexpr const char* kPixVersionFile = "PIXVersion.txt";
inline constexpr const char* kPixConfigFile = "PIXConfig.txt";
inline constexpr const char* kPixConnectionFile = "PIXConnection.txt";
inline constexpr const char* kPixConnectionLastFile = "PIXConnectionLast.txt";

// Where one run's capture files lie.
struct CaptureLocation {
    std::filesystem::path folder;
    std::string prefix;

    std::filesystem::path PathOf(std::string_view baseName) const
    {
        return folder / (prefix + std::string(baseName));
    }
};

}  // namespace qm
