/*
 * Maps the one-second reconnect counter onto the back-off schedule, advances it, and formats the
 * countdown text.
 */
#include "monitor/ReconnectSchedule.h"

#include <cstdio>

namespace qm {

ReconnectStep ReconnectScheduleStep(std::int32_t counter)
{
    std::int32_t previous = 0;
    for (const std::int32_t point : kReconnectSchedule) {
        if (counter == point) return {ReconnectStep::Kind::Attempt, 0};
        // Between two points the tick counts down. For example, counter 45 lies between 30 and 60,
        // so it gives Countdown 15. Counter 0, negative counters and counters above the last point
        // give Nothing.
        if (counter > previous && counter < point) return {ReconnectStep::Kind::Countdown, point - counter};
        previous = point;
    }
    return {};
}

std::int32_t NextReconnectCounter(std::int32_t counter)
{
    if (counter == 0) return 0;
    const std::int32_t next = counter + 1;
    return next > kReconnectSchedule.back() ? kReconnectWrapCounter : next;
}

std::string ReconnectCountdownText(std::int32_t seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, kReconnectInFormat, static_cast<int>(seconds));
    return text;
}

}  // namespace qm
