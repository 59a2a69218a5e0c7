/*
 * Throttles parse progress for status pane 1: with an observer, the first record start always
 * posts, and later ones read the clock only at counts divisible by 256 and post only when 250 ms
 * have passed since the last post.
 */
#include "session/ParseProgress.h"

#include <cstdio>

namespace qm {

namespace {
constexpr auto kMinimumGap = std::chrono::milliseconds(250);
constexpr std::int32_t kClockCheckEvery = 256;  // records between looks at the clock
}  // namespace

ParseProgress::ParseProgress(SessionEngineObserver* observer, std::int32_t previousTotal)
    : observer_(observer), previousTotal_(previousTotal)
{
}

void ParseProgress::OnRecordStart(std::int32_t count)
{
    if (observer_ == nullptr) return;
    if (posted_ && count % kClockCheckEvery != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (posted_ && now - lastPost_ < kMinimumGap) return;
    lastPost_ = now;
    posted_ = true;
    Post(count);
}

void ParseProgress::Post(std::int32_t count)
{
    char text[48];
    if (previousTotal_ != 0) {
        // For example, 500 records against a previous total of 2000 gives 25, shown as "
        // Analyzing: 25%".
        const float percent = static_cast<float>(count) * (100.0f / static_cast<float>(previousTotal_));
        if (percent > 100.0f) return;  // the text stays as it was
        std::snprintf(text, sizeof text, " Analyzing: %d%%", static_cast<int>(percent));
    } else {
        std::snprintf(text, sizeof text, " Cnvt Blk: %2d", count);
    }
    observer_->SetPane1Text(text);
}

}  // namespace qm
