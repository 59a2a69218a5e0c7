#pragma once
// The process-wide logging object: the debug log and the alert log in the data folder.

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace qm {

// Level bits. A line is written only when its level shares a bit with the mask.
inline constexpr int LOG_GENERAL = 1;
inline constexpr int LOG_PROGRESS = 64;
inline constexpr int LOG_DETAIL = 128;

// What a secret (password, token) is written as wherever a log line would show it.
inline constexpr const char* kMaskedSecret = "********";

inline constexpr const char* kDebugLogFileName = "QuillmartenDebug.txt";
inline constexpr const char* kAlertLogFileName = "QuillmartenAlert.txt";

// A log file that would grow past this many bytes is renamed to "<name>.1" (replacing an
// older one) and started afresh, so months of verbose logging cannot fill the disk.
inline constexpr std::uint64_t kDefaultLogFileLimit = 16ull * 1024 * 1024;

// One log line is at most this many bytes, its line feed included; a longer message is cut
// and ends with " [... N bytes cut]", so one flood of firewall output stays one short line.
inline constexpr std::size_t kMaxLogLineBytes = 4096;

class CHarrowUtils {
public:
    // The one logging object of the process.
    static CHarrowUtils& Instance();

    CHarrowUtils() = default;
    CHarrowUtils(const CHarrowUtils&) = delete;
    CHarrowUtils& operator=(const CHarrowUtils&) = delete;

    // Sets the channel's path, the shared tag, enable switch and mask, and creates the
    // missing folders of the path.
    void OpenDebugChannel(const std::filesystem::path& path, const std::string& tag, bool enabled, int mask);
    void OpenAlertChannel(const std::filesystem::path& path, const std::string& tag, bool enabled, int mask);
    void SetLevelMask(int mask);
    int LevelMask() const;

    // Both return 0 when the line was written, 1 when it was not.
    int WriteDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int WriteAlert(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int VWriteDebug(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    int VWriteAlert(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    std::filesystem::path DebugLogPath() const;
    std::filesystem::path AlertLogPath() const;

    void SetFileSizeLimit(std::uint64_t bytes);
    // Back to the constructed state (no paths, counters at 0); for tests.
    void Reset();

private:
    struct Channel {
        std::filesystem::path path;
        std::uint32_t counter = 0;
        mutable std::mutex mutex;  // held from the counter increment until the line is on disk
    };

    void OpenChannel(Channel& channel, const std::filesystem::path& path, const std::string& tag, bool enabled,
                     int mask);
    int WriteLine(Channel& channel, int level, const char* format, va_list args);

    mutable std::mutex settingsMutex_;
    std::string tag_;
    bool enabled_ = false;
    int mask_ = 0;
    std::uint64_t fileLimit_ = kDefaultLogFileLimit;
    Channel debug_;
    Channel alert_;
};

// Shorthands for the process-wide object.
int WriteDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
int WriteAlert(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qm
