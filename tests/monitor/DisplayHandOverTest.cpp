// The hand-over of the session table between the loaders and the display thread: who waits
// for whom, what a build takes, and that a stop ends every wait.

#include "monitor/DisplayHandOver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stop_token>

namespace qm {
namespace {

using namespace std::chrono_literals;

// Long enough for a wait that should end to end; a hang fails instead of blocking the run.
constexpr auto kEnds = 30s;
// How long a wait that must go on is watched.
constexpr auto kWatched = 50ms;

std::shared_ptr<const ShownRecord> Record(std::int64_t pollTime)
{
    auto snapshot = std::make_shared<RecordSnapshot>();
    snapshot->header.pollTime = pollTime;
    auto record = std::make_shared<ShownRecord>();
    record->snapshot = std::move(snapshot);
    return record;
}

TEST(DisplayHandOverTest, ALoadWaitsForTheBuildAndTheBuildForTheLoad)
{
    DisplayHandOver handOver({});
    ASSERT_TRUE(handOver.BeginLoad({}));
    EXPECT_EQ(handOver.RequestCode(), 1);
    handOver.RequestBuild();  // a control meanwhile: taken once the load is over
    auto build = std::async(std::launch::async, [&] { return handOver.TakeBuild({}); });
    EXPECT_EQ(build.wait_for(kWatched), std::future_status::timeout) << "a build started under a load";
    handOver.EndLoad(Record(100), true);
    ASSERT_EQ(build.wait_for(kEnds), std::future_status::ready);
    const auto taken = build.get();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->record->FocusTime(), 100);
    EXPECT_EQ(handOver.RequestCode(), 2);
    EXPECT_TRUE(handOver.Busy());

    // The next record waits until the table of this one is built.
    auto load = std::async(std::launch::async, [&] { return handOver.BeginLoad({}); });
    EXPECT_EQ(load.wait_for(kWatched), std::future_status::timeout) << "a load started under a build";
    handOver.EndBuild();
    ASSERT_EQ(load.wait_for(kEnds), std::future_status::ready);
    EXPECT_TRUE(load.get());
    handOver.EndLoad(nullptr, false);  // nothing to show: the record stays
    EXPECT_EQ(handOver.RequestCode(), 0);
    EXPECT_FALSE(handOver.Busy());
}

// The sessions of the record shown go when a load begins reading the next one, or when the
// builder asks as its build ends; the record stays shown by its file and header.
TEST(DisplayHandOverTest, SessionsShownAreLetGoOfByALoadOrAnEndedBuild)
{
    const auto withSessions = [](const char* file, std::int64_t pollTime) {
        auto snapshot = std::make_shared<RecordSnapshot>();
        snapshot->file = file;
        snapshot->header.pollTime = pollTime;
        snapshot->sessions.resize(2);
        auto record = std::make_shared<ShownRecord>();
        record->snapshot = std::move(snapshot);
        return record;
    };
    const auto expectReleased = [](const ShownRecord& record, const char* file, std::int64_t pollTime) {
        EXPECT_TRUE(record.sessionsReleased);
        ASSERT_TRUE(record.snapshot);
        EXPECT_TRUE(record.snapshot->sessions.empty());
        EXPECT_EQ(record.snapshot->file, file);
        EXPECT_EQ(record.FocusTime(), pollTime);
    };
    DisplayHandOver handOver({});

    // An ended build that asks for it.
    auto first = withSessions("first.qmr", 100);
    const std::weak_ptr<const RecordSnapshot> firstSessions = first->snapshot;
    ASSERT_TRUE(handOver.BeginLoad({}));
    handOver.EndLoad(std::move(first), true);
    auto build = handOver.TakeBuild({});
    ASSERT_TRUE(build.has_value());
    EXPECT_EQ(build->record->snapshot->sessions.size(), 2u);
    build.reset();
    handOver.EndBuild(true);
    EXPECT_TRUE(firstSessions.expired());
    handOver.RequestBuild();
    build = handOver.TakeBuild({});
    ASSERT_TRUE(build.has_value());
    expectReleased(*build->record, "first.qmr", 100);
    build.reset();
    handOver.EndBuild();

    // A load, before it reads: the record it hands back when it fails is the one shown.
    auto second = withSessions("second.qmr", 200);
    const std::weak_ptr<const RecordSnapshot> secondSessions = second->snapshot;
    ASSERT_TRUE(handOver.BeginLoad({}));
    handOver.EndLoad(std::move(second), true);
    build = handOver.TakeBuild({});
    ASSERT_TRUE(build.has_value());
    build.reset();
    handOver.EndBuild();
    EXPECT_FALSE(secondSessions.expired()) << "a build that did not ask let go of the sessions";
    ASSERT_TRUE(handOver.BeginLoad({}));
    auto released = handOver.ReleaseShownSessions();
    EXPECT_TRUE(secondSessions.expired());
    ASSERT_TRUE(released);
    expectReleased(*released, "second.qmr", 200);
    handOver.EndLoad(std::move(released), true);
    build = handOver.TakeBuild({});
    ASSERT_TRUE(build.has_value());
    expectReleased(*build->record, "second.qmr", 200);
    build.reset();
    handOver.EndBuild();
}

TEST(DisplayHandOverTest, ARequestDuringABuildRunsItOnceMoreWithTheFilterAsItStands)
{
    SessionFilterRecord first;
    first.dstSvcFlt = "80";
    DisplayHandOver handOver(first);
    handOver.RequestBuild();
    const auto one = handOver.TakeBuild({});
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->filter->dstSvcFlt, "80");
    EXPECT_EQ(one->record->snapshot, nullptr) << "before any load: the empty table";

    SessionFilterRecord second;
    second.dstSvcFlt = "443";
    handOver.SetFilter(second);
    handOver.RequestBuild();
    EXPECT_EQ(handOver.RequestCode(), 3);
    EXPECT_EQ(one->filter->dstSvcFlt, "80") << "a build's filter is its own";
    handOver.EndBuild();
    EXPECT_EQ(handOver.RequestCode(), 2);
    const auto again = handOver.TakeBuild({});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->filter->dstSvcFlt, "443");
    handOver.EndBuild();
    EXPECT_EQ(handOver.RequestCode(), 0);
}

TEST(DisplayHandOverTest, HeldBuildsWaitForTheReleaseAndDoNotHoldUpLoads)
{
    DisplayHandOver handOver({});
    handOver.HoldBuilds(true);
    handOver.RequestBuild();
    auto build = std::async(std::launch::async, [&] { return handOver.TakeBuild({}); });
    EXPECT_EQ(build.wait_for(kWatched), std::future_status::timeout) << "a held build started";
    // Records go on loading; the build, once released, takes the newest.
    for (std::int64_t time : {1, 2}) {
        ASSERT_TRUE(handOver.BeginLoad({}));
        handOver.EndLoad(Record(time), true);
    }
    handOver.HoldBuilds(false);
    ASSERT_EQ(build.wait_for(kEnds), std::future_status::ready);
    const auto taken = build.get();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->record->FocusTime(), 2);
    handOver.EndBuild();
}

TEST(DisplayHandOverTest, AStopEndsEveryWait)
{
    DisplayHandOver handOver({});
    std::stop_source stop;
    auto build = std::async(std::launch::async, [&] { return handOver.TakeBuild(stop.get_token()); });
    handOver.RequestBuild();
    ASSERT_EQ(build.wait_for(kEnds), std::future_status::ready);
    ASSERT_TRUE(build.get().has_value());  // the build runs: a second one is wanted meanwhile
    handOver.RequestBuild();
    auto load = std::async(std::launch::async, [&] { return handOver.BeginLoad(stop.get_token()); });
    auto nextBuild = std::async(std::launch::async, [&] { return handOver.TakeBuild(stop.get_token()); });
    EXPECT_EQ(load.wait_for(kWatched), std::future_status::timeout);
    stop.request_stop();
    ASSERT_EQ(load.wait_for(kEnds), std::future_status::ready);
    ASSERT_EQ(nextBuild.wait_for(kEnds), std::future_status::ready);
    EXPECT_FALSE(load.get()) << "nothing claimed after a stop";
    EXPECT_FALSE(nextBuild.get().has_value());
    EXPECT_EQ(handOver.RequestCode(), 3) << "the running build is still the caller's to end";
    handOver.EndBuild();

    // After a stop nothing is claimed even where it could start at once: a loop around the
    // wait then ends instead of spinning.
    DisplayHandOver idle({});
    EXPECT_FALSE(idle.BeginLoad(stop.get_token()));
    idle.RequestBuild();
    EXPECT_FALSE(idle.TakeBuild(stop.get_token()).has_value());
    EXPECT_FALSE(idle.Busy());
}

}  // namespace
}  // namespace qm
