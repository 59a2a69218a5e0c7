/*
 * Checks the engine's timing rules with plain numbers and no connection: the reconnect schedule by
 * counter value, the refresh countdown, the once-a-day overnight mark, the disk-usage check delay,
 * the recording-time text and the fake clock. Each test compares exact steps and texts, so any
 * change to a step count or wording shows up here.
 */
#include "monitor/EngineClock.h"
#include "monitor/MonitorTimers.h"
#include "monitor/ReconnectSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

TEST(ReconnectScheduleTest, StepAtCounterValues)
{
    struct Case {
        std::int32_t counter;
        ReconnectStep::Kind kind;
        std::int32_t secondsToNext;
    };
    // A counter on a schedule entry gives an attempt, and one between entries counts down to the
    // next (481 + 194 = 675, 43201 + 43199 = 86400). Counter 0 means idle.
    const Case cases[] = {
        {0, ReconnectStep::Kind::Nothing, 0},      {1, ReconnectStep::Kind::Attempt, 0},
        {2, ReconnectStep::Kind::Countdown, 28},   {29, ReconnectStep::Kind::Countdown, 1},
        {30, ReconnectStep::Kind::Attempt, 0},     {480, ReconnectStep::Kind::Attempt, 0},
        {481, ReconnectStep::Kind::Countdown, 194}, {675, ReconnectStep::Kind::Attempt, 0},
        {43201, ReconnectStep::Kind::Countdown, 43199}, {86400, ReconnectStep::Kind::Attempt, 0},
    };
    for (const Case& c : cases) {
        const ReconnectStep step = ReconnectScheduleStep(c.counter);
        EXPECT_EQ(step.kind, c.kind) << c.counter;
        EXPECT_EQ(step.secondsToNext, c.secondsToNext) << c.counter;
    }
    EXPECT_EQ(ReconnectCountdownText(28), " Reconnect in: 28 secs");
}

TEST(ReconnectScheduleTest, AttemptsFollowTheScheduleThenTwiceADay)
{
    std::vector<std::int64_t> attempts;
    std::int32_t counter = 1;
    // The counter starts at 1 on tick 1 and moves once per tick, so attempts must land exactly on
    // the schedule entries and then every 43200 seconds after 86400.
    for (std::int64_t tick = 1; tick <= 86400 + 2 * 43200; ++tick) {
        if (ReconnectScheduleStep(counter).kind == ReconnectStep::Kind::Attempt) attempts.push_back(tick);
        counter = NextReconnectCounter(counter);
    }
    std::vector<std::int64_t> expected(kReconnectSchedule.begin(), kReconnectSchedule.end());
    expected.push_back(86400 + 43200);
    expected.push_back(86400 + 2 * 43200);
    EXPECT_EQ(attempts, expected);
    // An idle counter never starts itself again.
    EXPECT_EQ(NextReconnectCounter(0), 0);
}

TEST(RefreshCountdownTest, IntervalFiveShowsFourToZeroThenZeroAndRequests)
{
    RefreshCountdown countdown;
    EXPECT_EQ(countdown.Restart(5), " Refresh in: 1 secs");
    // The first request after the restart, then the cycle a poll leaves behind.
    while (!countdown.OnSecond(5).requestPoll) {
    }
    std::vector<std::string> texts;
    std::vector<bool> requests;
    // After a poll, interval 5 gives a six-second cycle: 4 down to 0, 0 once more, and only then a
    // request.
    for (int k = 0; k < 6; ++k) {
        const RefreshCountdown::Tick tick = countdown.OnSecond(5);
        texts.push_back(tick.pane1.value_or("?"));
        requests.push_back(tick.requestPoll);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{" Refresh in: 4 secs", " Refresh in: 3 secs", " Refresh in: 2 secs",
                                               " Refresh in: 1 secs", " Refresh in: 0 secs", " Refresh in: 0 secs"}));
    EXPECT_EQ(requests, (std::vector<bool>{false, false, false, false, false, true}));
    EXPECT_FALSE(countdown.OnSecond(0).pane1.has_value());
}

// Only day, hour and minute vary; every other field stays zero.
std::tm At(int day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

TEST(OvernightMarkTest, OncePerNewDateEvenWhenLateOrTheClockJumps)
{
    struct Case {
        std::tm now;
        bool due;
    };
    OvernightMark mark(At(1, 10, 0));
    // A new date is marked from 00:01, and only once. A date already marked, or reached again
    // after the clock goes back, marks nothing.
    const Case cases[] = {
        {At(1, 23, 59), false}, {At(2, 0, 0), false}, {At(2, 0, 1), true},  {At(2, 0, 2), false},
        {At(3, 4, 30), true},   // a late tick still marks the new date
        {At(2, 0, 5), false},   // the clock put back marks nothing again
        {At(3, 0, 1), false},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(mark.Check(c.now, &text), c.due) << c.now.tm_mday << " " << c.now.tm_hour << ":" << c.now.tm_min;
    }
    // Starting at exactly 00:00 leaves that date unmarked, so its 00:01 still fires and the text
    // gives that time.
    OvernightMark justBefore(At(5, 0, 0));
    std::string text;
    EXPECT_TRUE(justBefore.Check(At(5, 0, 1), &text));
    EXPECT_EQ(text, "00:01");
}

TEST(DiskUsageTimerTest, FirstConnectWaitsTwoMinutesLaterOnesOneAndEachOnce)
{
    DiskUsageTimer timer;
    EXPECT_FALSE(timer.Due(1000));  // not started
    // The first Start waits 120 seconds (due by 1120, not 1060) and later ones wait 60. Each Start
    // fires once.
    timer.Start(1000);
    EXPECT_FALSE(timer.Due(1059));
    EXPECT_FALSE(timer.Due(1060));
    EXPECT_TRUE(timer.Due(1120));
    EXPECT_FALSE(timer.Due(1180));
    timer.Start(2000);
    EXPECT_TRUE(timer.Due(2060));
    EXPECT_FALSE(timer.Due(2120));
}

TEST(RecordingTimeTextTest, ZeroBeforeConnectThenElapsed)
{
    // Equal first and second values give zero whatever the third. Otherwise the third minus the
    // second is shown: 93784 seconds is 1 day 2 hours 3 mins 4 secs.
    EXPECT_EQ(RecordingTimeText(100, 100, 5000), " Recording time:   0 days  0 hours  0 mins  0 secs");
    EXPECT_EQ(RecordingTimeText(100, 200, 200 + 86400 + 2 * 3600 + 3 * 60 + 4),
              " Recording time:   1 days  2 hours  3 mins  4 secs");
}

TEST(FakeEngineClockTest, MovesOnlyWhenTold)
{
    FakeEngineClock clock(86400 + 60);
    EXPECT_EQ(clock.Now(), 86400 + 60);
    clock.Advance(5);
    EXPECT_EQ(clock.Now(), 86400 + 65);
    // 86465 seconds is one day and 65 seconds, which reads as 00:01.
    const std::tm t = clock.Calendar(clock.Now());
    EXPECT_EQ(t.tm_hour, 0);
    EXPECT_EQ(t.tm_min, 1);
}

}  // namespace
}  // namespace qm
