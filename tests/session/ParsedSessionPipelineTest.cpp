// Parsing on one thread and tracking on the calling one, or the two taking turns on the
// calling one: every session arrives once, in the order parsed, and a failure on either
// side ends both without a hang.

#include "session/ParsedSessionPipeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qm {
namespace {

SessionRecord Numbered(std::int32_t n)
{
    SessionRecord record{};
    record.srcPort = n;
    return record;
}

class ParsedSessionPipelineTest : public ::testing::TestWithParam<bool> {
protected:
    bool OnOwnThread() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Modes, ParsedSessionPipelineTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ParseOnItsOwnThread" : "TakingTurns";
                         });

TEST_P(ParsedSessionPipelineTest, EverySessionIsTrackedOnTheCallingThreadInParseOrder)
{
    // Around the batch size, where a part batch must still be handed over.
    for (const std::int32_t count : {0, 1, 1023, 1024, 1025, 10000}) {
        SCOPED_TRACE(count);
        std::vector<std::int32_t> tracked;
        std::vector<bool> mayStart;
        bool otherThread = false;
        // Runs once here, before anything is tracked, even when nothing is.
        int begun = 0;
        bool trackedBeforeBegun = false;
        const std::thread::id caller = std::this_thread::get_id();
        RunParsedSessionPipeline(
            [&](ParsedSessionSink& sink) {
                for (std::int32_t n = 0; n < count; ++n) sink.Add(Numbered(n), n % 3 != 0);
            },
            [&](std::span<ParsedSession> batch) {
                otherThread = otherThread || std::this_thread::get_id() != caller;
                trackedBeforeBegun = trackedBeforeBegun || begun == 0;
                for (const ParsedSession& parsed : batch) {
                    tracked.push_back(parsed.record.srcPort);
                    mayStart.push_back(parsed.mayStartSession);
                }
            },
            OnOwnThread(),
            [&] {
                otherThread = otherThread || std::this_thread::get_id() != caller;
                ++begun;
            });
        EXPECT_FALSE(otherThread);
        EXPECT_EQ(begun, 1);
        EXPECT_FALSE(trackedBeforeBegun);
        ASSERT_EQ(tracked.size(), static_cast<std::size_t>(count));
        for (std::int32_t n = 0; n < count; ++n) {
            ASSERT_EQ(tracked[n], n);
            ASSERT_EQ(mayStart[n], n % 3 != 0);
        }
    }
}

TEST_P(ParsedSessionPipelineTest, ParseFailureIsThrownHereAfterWhatItParsedBefore)
{
    std::vector<std::int32_t> tracked;
    EXPECT_THROW(RunParsedSessionPipeline(
                     [](ParsedSessionSink& sink) {
                         for (std::int32_t n = 0; n < 3000; ++n) sink.Add(Numbered(n), true);
                         throw std::runtime_error("unreadable");
                     },
                     [&](std::span<ParsedSession> batch) {
                         for (const ParsedSession& parsed : batch) tracked.push_back(parsed.record.srcPort);
                     },
                     OnOwnThread()),
                 std::runtime_error);
    // What was handed over is tracked in order; nothing is invented.
    ASSERT_LE(tracked.size(), 3000u);
    for (std::size_t n = 0; n < tracked.size(); ++n) ASSERT_EQ(tracked[n], static_cast<std::int32_t>(n));
}

TEST_P(ParsedSessionPipelineTest, TrackingFailureStopsTheParse)
{
    // The parse would go on for ever: only being abandoned ends it.
    std::int32_t parsed = 0;
    std::int32_t batches = 0;
    EXPECT_THROW(RunParsedSessionPipeline(
                     [&](ParsedSessionSink& sink) {
                         for (;;) sink.Add(Numbered(parsed++), true);
                     },
                     [&](std::span<ParsedSession>) {
                         if (++batches == 2) throw std::length_error("no memory");
                     },
                     OnOwnThread()),
                 std::length_error);
    EXPECT_EQ(batches, 2);
    EXPECT_LT(parsed, 100000);  // a few batches ahead at most
}

}  // namespace
}  // namespace qm
