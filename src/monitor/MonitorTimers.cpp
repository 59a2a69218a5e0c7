/*
 * Plain state machines driven once a second by the caller's clock. The refresh countdown requests
 * a poll after it overruns the record interval. The overnight mark fires once per date, and the
 * disk-usage timer fires once per Start.
 */
#include "monitor/MonitorTimers.h"

#include <algorithm>
#include <cstdio>

namespace qm {

namespace {
constexpr std::int64_t kMinute = 60;
}

std::string RefreshCountdownText(std::int32_t seconds)
{
    char text[64];
    // A negative remainder, which OnSecond produces on the tick that requests the poll, shows as
    // 0.
    std::snprintf(text, sizeof text, kRefreshInFormat, static_cast<int>(std::max<std::int32_t>(seconds, 0)));
    return text;
}

std::string RefreshCountdown::Restart(std::int32_t recordInterval)
{
    // Interval 30 gives counter 29, so the pane shows 1. The next tick shows 0, and the tick after
    // requests the poll.
    counter_ = recordInterval - 1;
    return RefreshCountdownText(recordInterval - counter_);
}

RefreshCountdown::Tick RefreshCountdown::OnSecond(std::int32_t recordInterval)
{
    Tick tick;
    ++counter_;
    // With interval 0 the counter still climbs but no text or poll comes.
    if (recordInterval == 0) return tick;
    tick.pane1 = RefreshCountdownText(recordInterval - counter_);
    // After a reset to 0 the poll comes 31 ticks later: the counter runs 1..30 showing 29..0, and
    // 31 fires.
    if (counter_ > recordInterval) {
        tick.requestPoll = true;
        counter_ = 0;
    }
    return tick;
}

OvernightMark::OvernightMark(const std::tm& start)
    // Started before 00:01, the coming mark of the same date still counts.
    : lastMarked_(PastMark(start) ? DateKey(start) : DateKey(start) - 1)
{
}

bool OvernightMark::Check(const std::tm& now, std::string* text)
{
    const std::int64_t date = DateKey(now);
    // The date key only has to grow, so a clock stepped back to an already marked date fires
    // nothing.
    if (!PastMark(now) || date <= lastMarked_) return false;
    lastMarked_ = date;
    if (text != nullptr) {
        char hhmm[16];
        std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", now.tm_hour, now.tm_min);
        *text = hhmm;
    }
    return true;
}

void DiskUsageTimer::Start(std::int64_t now)
{
    running_ = true;
    nextTick_ = now + kMinute;
}

bool DiskUsageTimer::Due(std::int64_t now)
{
    if (!running_ || now < nextTick_) return false;
    nextTick_ = now + kMinute;
    // Only the run's first Start waits a second minute: its check comes 120 s after Start, and
    // later ones 60 s after.
    if (firstTick_) {
        firstTick_ = false;
        return false;
    }
    // It stays idle until the next Start.
    running_ = false;
    return true;
}

std::string RecordingTimeText(std::int64_t startTime, std::int64_t connectTime, std::int64_t now)
{
    // Equal times mean no Connect has set connectTime yet.
    if (connectTime == startTime) return " Recording time:   0 days  0 hours  0 mins  0 secs";
    // 90061 s gives 1 day 1 hour 1 min 1 sec.
    const std::int64_t elapsed = std::max<std::int64_t>(now - connectTime, 0);
    char text[128];
    std::snprintf(text, sizeof text, " Recording time: %3lld days %2lld hours %2lld mins %2lld secs",
                  static_cast<long long>(elapsed / 86400), static_cast<long long>(elapsed / 3600 % 24),
                  static_cast<long long>(elapsed / 60 % 60), static_cast<long long>(elapsed % 60));
    return text;
}

}  // namespace qm
