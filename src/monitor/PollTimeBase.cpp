/*
 * Adding 500 ms rounds to the nearest second, so 1499 ms gives 1 and 1500 ms gives 2.
 */
#include "monitor/PollTimeBase.h"

namespace qm {

std::uint64_t PollTimeBase::ElapsedSeconds(std::chrono::milliseconds now) const
{
    if (!last_ || now <= *last_) return 1;
    const std::int64_t seconds = (now - *last_ + std::chrono::milliseconds(500)) / std::chrono::seconds(1);
    return seconds < 1 ? 1 : static_cast<std::uint64_t>(seconds);
}

}  // namespace qm
