#pragma once
// The main window's timers as plain state machines: the refresh countdown that requests
// polls, the overnight mark, the one-shot disk-usage check after a Connect, and the texts
// of the recording-time pane. The engine ticks them from its clock.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace qm {

inline constexpr const char* kRefreshInFormat = " Refresh in: %d secs";

// " Refresh in: %d secs", never below 0.
std::string RefreshCountdownText(std::int32_t seconds);

class RefreshCountdown {
public:
    struct Tick {
        std::optional<std::string> pane1;  // the countdown text to show
        bool requestPoll = false;
    };

    // Connect and reconnect: the counter restarts one below the interval; the text to show.
    std::string Restart(std::int32_t recordInterval);
    // Once a second, only while the last poll succeeded.
    Tick OnSecond(std::int32_t recordInterval);
    std::int32_t Counter() const { return counter_; }

private:
    std::int32_t counter_ = 0;
};

// The work that belongs to a new day: due once per calendar date from 00:01 on, however
// late the tick or however the clock jumps.
class OvernightMark {
public:
    explicit OvernightMark(const std::tm& start);
    // True (and "HH:MM" in text) when this tick opens a new date's overnight work.
    bool Check(const std::tm& now, std::string* text = nullptr);

private:
    static std::int64_t DateKey(const std::tm& t) { return (t.tm_year + 1900LL) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday; }
    static bool PastMark(const std::tm& t) { return t.tm_hour > 0 || t.tm_min >= 1; }
    std::int64_t lastMarked_;
};

// The disk-usage warnings: one check per Connect, a minute after it, and a minute later
// after the first Connect of the run.
class DiskUsageTimer {
public:
    void Start(std::int64_t now);
    // True once, when the check is due.
    bool Due(std::int64_t now);
    bool Running() const { return running_; }

private:
    bool firstTick_ = true;  // the first check of the run waits one extra minute
    bool running_ = false;
    std::int64_t nextTick_ = 0;
};

// " Recording time:   %D days %H hours %M mins %S secs"; all zeros before the first Connect.
std::string RecordingTimeText(std::int64_t startTime, std::int64_t connectTime, std::int64_t now);

}  // namespace qm
