/*
 * Checks a process-wide queue of event report texts. AddToHTTPLog appends a text,
 * QueuedEventReports counts what is waiting, and TakeEventReports returns everything in arrival
 * order and leaves the queue empty. Once kMaxQueuedEventReports texts are waiting, new ones are
 * dropped and older ones are kept. ExitEventText is checked on its own, as a formatter of a run
 * time in seconds.
 */
#include "support/EventReports.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

// The queue is process-wide: every test starts and ends with it drained.
class EventReportsTest : public ::testing::Test {
protected:
    void SetUp() override { TakeEventReports(); }
    void TearDown() override { TakeEventReports(); }
};

TEST_F(EventReportsTest, TakingDrainsTheQueueInOrder)
{
    AddToHTTPLog("ININotFound");
    AddToHTTPLog("Exit=0");
    AddToHTTPLog("Exit=1");
    EXPECT_EQ(QueuedEventReports(), 3u);
    EXPECT_EQ(TakeEventReports(), (std::vector<std::string>{"ININotFound", "Exit=0", "Exit=1"}));
    EXPECT_EQ(QueuedEventReports(), 0u);
    EXPECT_TRUE(TakeEventReports().empty());
}

TEST(ExitEventTextTest, RunTimeAsDaysHoursMinutesSeconds)
{
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "Exit=0-00-00-00"},
        {59, "Exit=0-00-00-59"},
        {3600 + 2 * 60 + 3, "Exit=0-01-02-03"},
        {86399, "Exit=0-23-59-59"},
        {86400, "Exit=1-00-00-00"},
        {40 * 86400 + 5 * 3600 + 7, "Exit=40-05-00-07"},
        {-5, "Exit=0-00-00-00"},  // a clock set back during the run
    };
    // Days are written without padding and the other fields as two digits. For example, 3723
    // seconds splits into 0 days, 1 hour, 2 minutes and 3 seconds. A negative run time is written
    // as zero.
    for (const auto& c : cases) EXPECT_EQ(ExitEventText(c.seconds), c.text) << c.seconds;
}

TEST_F(EventReportsTest, ReportsBeyondTheCapAreDropped)
{
    // This adds fifty texts past the cap. The first kMaxQueuedEventReports texts stay and the last
    // fifty are lost, as the front and back checks show.
    for (std::size_t i = 0; i < kMaxQueuedEventReports + 50; ++i) AddToHTTPLog("event " + std::to_string(i));
    EXPECT_EQ(QueuedEventReports(), kMaxQueuedEventReports);
    const auto taken = TakeEventReports();
    ASSERT_EQ(taken.size(), kMaxQueuedEventReports);
    EXPECT_EQ(taken.front(), "event 0");
    EXPECT_EQ(taken.back(), "event " + std::to_string(kMaxQueuedEventReports - 1));
    AddToHTTPLog("after draining");
    EXPECT_EQ(QueuedEventReports(), 1u);
}

TEST_F(EventReportsTest, ConcurrentProducersLoseNothingBelowTheCap)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    // Keeping the 160 texts at or below the cap means that a missing text can only come from a
    // race, not from the cap.
    static_assert(kThreads * kEach <= kMaxQueuedEventReports);
    {
        std::vector<std::jthread> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.emplace_back([t] {
                for (int i = 0; i < kEach; ++i) AddToHTTPLog(std::to_string(t) + ":" + std::to_string(i));
            });
    }
    const auto taken = TakeEventReports();
    // Each "t:i" text is unique, so 160 distinct entries show that none was lost or doubled. The
    // jthreads have all joined at the end of the inner block, before the take.
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace qm
