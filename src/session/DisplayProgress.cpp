/*
 * Limits progress posts. OnStep lets through only multiples of the divisor and looks at the clock
 * on every 64th of those; Post drops texts sent within 250 ms of the last; Finish clears the text.
 */
#include "session/DisplayProgress.h"

#include <cstdio>

namespace qm {

namespace {
constexpr auto kMinimumGap = std::chrono::milliseconds(250);
}  // namespace

// An empty function counts as no sink, and a divisor below 1 becomes 1, so OnStep never divides by
// zero.
DisplayProgress::DisplayProgress(const DisplayProgressSink* sink, const char* format, std::int64_t divisor)
    : sink_(sink != nullptr && *sink ? sink : nullptr), format_(format), divisor_(divisor > 0 ? divisor : 1)
{
}

void DisplayProgress::Post(std::int64_t steps)
{
    const auto now = std::chrono::steady_clock::now();
    if (posted_ && now - lastPost_ < kMinimumGap) return;
    lastPost_ = now;
    posted_ = true;
    char text[48];
    std::snprintf(text, sizeof text, format_, static_cast<int>(steps / divisor_));
    (*sink_)(text);
}

void DisplayProgress::Finish()
{
    if (sink_ != nullptr) (*sink_)(std::string());
}

}  // namespace qm
