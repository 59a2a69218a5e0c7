/*
 * The real clock gives the calendar in local time and elapsed time from steady_clock, which never
 * steps back. The fake's calendar is UTC, and its other readings come from its own counters.
 */
#include "monitor/EngineClock.h"

namespace qm {

std::int64_t SystemEngineClock::Now() const { return static_cast<std::int64_t>(std::time(nullptr)); }

std::tm SystemEngineClock::Calendar(std::int64_t seconds) const
{
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&moment, &local);
    return local;
}

std::chrono::milliseconds SystemEngineClock::Monotonic() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::tm FakeEngineClock::Calendar(std::int64_t seconds) const
{
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm utc{};
    ::gmtime_r(&moment, &utc);
    return utc;
}

}  // namespace qm
