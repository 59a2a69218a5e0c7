/*
 * Formats a time for log line stamps as the local day, English month abbreviation, two-digit year
 * and clock time.
 */
#include "support/LogTime.h"

#include <array>
#include <cstdio>

namespace qm {

std::string FormatLogTime(std::time_t when)
{
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%s-%02d %02d:%02d:%02d", local.tm_mday, kMonths[local.tm_mon % 12],
                  local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace qm
