#pragma once
// A time zone set for the life of an object, and moments given by their calendar fields.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace qm::testing {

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

inline std::tm CalendarFields(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return fields;
}

// The moment with these local wall-clock fields (the earlier one where they are ambiguous).
inline std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields = CalendarFields(year, month, day, hour, minute, second);
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

inline std::time_t UtcMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields = CalendarFields(year, month, day, hour, minute, second);
    return ::timegm(&fields);
}

}  // namespace qm::testing
