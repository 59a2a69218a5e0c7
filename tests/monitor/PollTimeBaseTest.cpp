// The rates' time base: monotonic seconds since the last poll whose sessions were tracked.

#include "monitor/PollTimeBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

using std::chrono::milliseconds;

// Each case replays its polls in order on a fresh base. For each poll, ElapsedSeconds is asked
// first and PollTracked is called only afterwards, and only for tracked polls, so a failed poll
// never moves the base.
TEST(PollTimeBaseTest, FailedPollsDoNotMoveTheBase)
{
    struct Poll {
        std::int64_t startMs;
        bool tracked;
        std::uint64_t elapsed;  // what that poll's rates divide by
    };
    struct Case {
        const char* note;
        std::vector<Poll> polls;
    };
    // Traced: in "one failed between" the poll at 5000 reads 5 but is not tracked, so the poll at
    // 10000 still measures from 0 and reads 10. In "rounded to whole seconds" 4600 ms reads 5 and
    // 9000 − 4600 = 4400 ms reads 4. A first poll, or a gap of 300 ms or of 0, reads 1.
    const Case cases[] = {
        {"every poll good", {{0, true, 1}, {5000, true, 5}, {10000, true, 5}}},
        {"one failed between", {{0, true, 1}, {5000, false, 5}, {10000, true, 10}}},
        {"several failed", {{0, true, 1}, {5000, false, 5}, {6000, false, 6}, {20000, true, 20}, {25000, true, 5}}},
        {"failed before any good one", {{0, false, 1}, {5000, true, 1}, {10000, true, 5}}},
        {"rounded to whole seconds", {{0, true, 1}, {4600, true, 5}, {9000, true, 4}}},
        {"never below one second", {{0, true, 1}, {300, true, 1}, {300, true, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        PollTimeBase base;
        for (const Poll& poll : c.polls) {
            EXPECT_EQ(base.ElapsedSeconds(milliseconds(poll.startMs)), poll.elapsed) << "poll at " << poll.startMs;
            if (poll.tracked) base.PollTracked(milliseconds(poll.startMs));
        }
    }
}

TEST(PollTimeBaseTest, ResetForgetsTheLastPoll)
{
    PollTimeBase base;
    base.PollTracked(milliseconds(1000));
    EXPECT_EQ(base.ElapsedSeconds(milliseconds(61000)), 60u);
    base.Reset();
    // After Reset there is no last tracked poll, so the same time reads 1, as a first poll does.
    EXPECT_EQ(base.ElapsedSeconds(milliseconds(61000)), 1u);
}

}  // namespace
}  // namespace qm
