#pragma once
// The viewing progress texts of the display build ("Filtering %d", "Summarising %d",
// "Sorting %d", "Preparing %d"), posted at most a few times a second: a million-session
// build must not post a million texts to the window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace qm {

// Receives each new viewing progress text; "" when a stage is over.
using DisplayProgressSink = std::function<void(const std::string&)>;

class DisplayProgress {
public:
    // format holds one "%d"; each post shows the step count divided by divisor.
    DisplayProgress(const DisplayProgressSink* sink, const char* format, std::int64_t divisor);

    // At every step, with the number of steps done so far.
    void OnStep(std::int64_t steps)
    {
        if (sink_ == nullptr || steps % divisor_ != 0) return;
        if ((steps / divisor_) % kClockCheckEvery != 0 && posted_) return;
        Post(steps);
    }

    // The stage is over: the text becomes "".
    void Finish();

private:
    static constexpr std::int64_t kClockCheckEvery = 64;  // posts considered between looks at the clock

    void Post(std::int64_t steps);

    const DisplayProgressSink* sink_;
    const char* format_;
    std::int64_t divisor_;
    std::chrono::steady_clock::time_point lastPost_{};
    bool posted_ = false;
};

}  // namespace qm
