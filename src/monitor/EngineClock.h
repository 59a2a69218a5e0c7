#pragma once
// The clocks the monitor's timers read: the calendar clock for what is shown and named, and
// a monotonic one for elapsed times (rates, alert clocks), which a step of the calendar
// clock must not change. Tests put a fake in its place so that a day of timer ticks passes
// in milliseconds.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace qm {

class EngineClock {
public:
    virtual ~EngineClock() = default;
    // Seconds since 1970.
    virtual std::int64_t Now() const = 0;
    // The broken-down time of a moment: local time for the real clock.
    virtual std::tm Calendar(std::int64_t seconds) const = 0;
    // Time on a clock that never steps, from an arbitrary origin.
    virtual std::chrono::milliseconds Monotonic() const = 0;
};

class SystemEngineClock : public EngineClock {
public:
    std::int64_t Now() const override;
    std::tm Calendar(std::int64_t seconds) const override;
    std::chrono::milliseconds Monotonic() const override;
};

// A clock that stands still until told to move; its calendar is UTC so results do not
// depend on the machine's time zone. Advance lets time pass; Set steps the calendar alone,
// as an administrator or a time service would.
class FakeEngineClock : public EngineClock {
public:
    explicit FakeEngineClock(std::int64_t start = 1700000000) : now_(start) {}
    std::int64_t Now() const override { return now_.load(); }
    std::tm Calendar(std::int64_t seconds) const override;
    std::chrono::milliseconds Monotonic() const override { return std::chrono::milliseconds(monotonic_.load()); }
    void Set(std::int64_t seconds) { now_.store(seconds); }
    void Advance(std::int64_t seconds)
    {
        now_.fetch_add(seconds);
        monotonic_.fetch_add(seconds * 1000);
    }

private:
    std::atomic<std::int64_t> now_;
    std::atomic<std::int64_t> monotonic_{0};
};

}  // namespace qm
