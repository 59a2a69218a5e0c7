/*
 * Turns seconds since 1970 into a UTC calendar date and time using integer arithmetic alone, and
 * formats it in the styles the simulated devices print. ToCivilTime does the conversion for both
 * clock formats, while CiscoUptimeText only splits a duration and needs no calendar.
 */
#include "model/CalendarText.h"

#include <cstdio>

namespace qm::fwsim {
namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Integer division rounded toward minus infinity, so times before 1970 fall on the right day:
// FloorDiv(-1, 86400) is 0 - 1 = -1, which gives day -1 at second 86399.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::string Plural(std::int64_t count, const char* unit)
{
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

CivilTime ToCivilTime(std::int64_t secondsSince1970)
{
    // Days to civil date over the proleptic Gregorian calendar (era arithmetic).
    const std::int64_t days = FloorDiv(secondsSince1970, 86400);
    const std::int64_t secondOfDay = secondsSince1970 - days * 86400;
    // Days are shifted so counting starts on 1 March of year 0, which makes years begin in March
    // and puts each leap day at a year's end. For 0 seconds: z is 719468, era 4, dayOfEra 135080,
    // yearOfEra 369, dayOfYear 306 and mp 10, which gives day 1, month 1 and year 369 + 1600 + 1 =
    // 1970.
    const std::int64_t z = days + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    CivilTime time;
    time.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    time.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
    // Floor division keeps the weekday in 0..6 for negative days too.
    time.weekday = static_cast<int>(days + 4 - 7 * FloorDiv(days + 4, 7));  // 1970-01-01 was a Thursday
    time.hour = static_cast<int>(secondOfDay / 3600);
    time.minute = static_cast<int>(secondOfDay / 60 % 60);
    time.second = static_cast<int>(secondOfDay % 60);
    return time;
}

std::string CtimeText(std::int64_t secondsSince1970)
{
    const CivilTime t = ToCivilTime(secondsSince1970);
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[t.weekday], kMonths[t.month - 1], t.day,
                  t.hour, t.minute, t.second, t.year);
    return text;
}

std::string CiscoClockText(std::int64_t secondsSince1970)
{
    const CivilTime t = ToCivilTime(secondsSince1970);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.000 UTC %s %s %d %d", t.hour, t.minute, t.second,
                  kDays[t.weekday], kMonths[t.month - 1], t.day, t.year);
    return text;
}

std::string CiscoUptimeText(std::int64_t seconds)
{
    // A negative duration prints as zero.
    if (seconds < 0) seconds = 0;
    const std::int64_t days = seconds / 86400;
    const std::int64_t hours = seconds / 3600 % 24;
    const std::int64_t minutes = seconds / 60 % 60;
    // Only the two largest units are shown: 90061 seconds is 1 day and 1 hour, so the result is "1
    // day 1 hour" and the minute is dropped.
    if (days > 0) return Plural(days, "day") + " " + Plural(hours, "hour");
    if (hours > 0) return Plural(hours, "hour") + " " + Plural(minutes, "min");
    return Plural(minutes, "min") + " " + Plural(seconds % 60, "sec");
}

}  // namespace qm::fwsim
