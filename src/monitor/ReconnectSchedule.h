#pragma once
// The automatic reconnect's back-off: the seconds after a connection loss at which a
// reconnect is attempted, and what each one-second tick does with the counter.

#include <array>
#include <cstdint>
#include <string>

namespace qm {

inline constexpr std::array<std::int32_t, 14> kReconnectSchedule{
    1, 30, 60, 120, 240, 480, 675, 1350, 2700, 5400, 10800, 21600, 43200, 86400};
// After the last point the counter falls back here, so attempts come twice a day.
inline constexpr std::int32_t kReconnectWrapCounter = 43201;

inline constexpr const char* kReconnectInFormat = " Reconnect in: %d secs";
inline constexpr const char* kDelayedReconnectText = " Delayed reconnect";

struct ReconnectStep {
    enum class Kind { Nothing, Attempt, Countdown };
    Kind kind = Kind::Nothing;
    std::int32_t secondsToNext = 0;  // Countdown: the next point minus the counter
};

// What the tick does at this counter value; 0 (no reconnect pending) does nothing.
ReconnectStep ReconnectScheduleStep(std::int32_t counter);
// The counter after the tick: 0 stays 0, otherwise one more, wrapping after the last point.
std::int32_t NextReconnectCounter(std::int32_t counter);
// " Reconnect in: %d secs".
std::string ReconnectCountdownText(std::int32_t seconds);

}  // namespace qm
