#pragma once
// Helpers for the record store tests: a fixed time zone, local times by their fields, and
// record files made by name instead of by waiting for the clock.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "testsupport/ScratchFolder.h"

namespace qm::testing {

// Central European time with its summer time, as a POSIX rule (no zone database needed):
// on 25 October 2026 the clocks go back from 03:00 to 02:00.
inline constexpr const char* kZoneWithSummerTime = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets TZ for the life of the object.
class TimeZoneGuard {
public:
    explicit TimeZoneGuard(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneGuard()
    {
        if (previous_) ::setenv("TZ", previous_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

private:
    std::optional<std::string> previous_;
};

// The moment with these local wall-clock fields (the earlier one where they are ambiguous).
inline std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

inline std::time_t UtcMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return ::timegm(&fields);
}

// Creates the file (and its folders) with some content.
inline void TouchFile(const std::filesystem::path& file, const std::string& content = "record")
{
    std::filesystem::create_directories(file.parent_path());
    WriteWholeFile(file, content);
}

// The path below root as text with "/" separators.
inline std::string RelativeText(const std::filesystem::path& path, const std::filesystem::path& root)
{
    if (path.empty()) return {};
    return path.lexically_relative(root).generic_string();
}

}  // namespace qm::testing
