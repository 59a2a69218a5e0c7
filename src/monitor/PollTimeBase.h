#pragma once
// The time base of the rates: the seconds between the last poll whose sessions were tracked
// and this one, on a monotonic clock. A poll that fails (capture missing or unreadable,
// access denied, connection lost) tracks nothing, so it does not move the base: the next
// good poll's rates cover the whole time since the last good one.

#include <chrono>
#include <cstdint>
#include <optional>

namespace qm {

class PollTimeBase {
public:
    // The elapsed seconds for a poll starting at now: rounded to whole seconds, never below 1
    // (1 too when no poll was tracked before).
    std::uint64_t ElapsedSeconds(std::chrono::milliseconds now) const;
    // The poll that started at now tracked its sessions.
    void PollTracked(std::chrono::milliseconds now) { last_ = now; }
    // Forgets the last poll (the tracked sessions were cleared).
    void Reset() { last_.reset(); }

private:
    std::optional<std::chrono::milliseconds> last_;
};

}  // namespace qm
