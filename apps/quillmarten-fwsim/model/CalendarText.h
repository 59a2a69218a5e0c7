#pragma once
// Dates as the devices print them, in UTC and independent of the process locale.

#include <cstdint>
#include <string>

namespace qm::fwsim {

struct CivilTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;
    int weekday = 4;  // 0 Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

CivilTime ToCivilTime(std::int64_t secondsSince1970);

// "Mon Mar  4 10:00:00 2024"
std::string CtimeText(std::int64_t secondsSince1970);
// "10:00:00.000 UTC Mon Mar 4 2024"
std::string CiscoClockText(std::int64_t secondsSince1970);
// "10 days 2 hours", "1 day 0 hours", "3 hours 5 mins", "7 mins 12 secs"
std::string CiscoUptimeText(std::int64_t seconds);

}  // namespace qm::fwsim
