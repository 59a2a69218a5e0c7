// Tracking successive polls: rates, totals, states and the end-of-poll hand-over.

#include "session/CUnitData.h"
#include "session/PollRecordSink.h"

#include <gtest/gtest.h>

#include "testsupport/SessionEngineDoubles.h"

#include <vector>

namespace qm {
namespace {

using qm::testing::RecordingSink;

// Identity comes from the key and these fixed fields. Byte counts and expire are not part of it,
// since Live finds a session from a zero-byte record with the same key.
SessionRecord Session(std::uint32_t key, std::uint64_t bytesIn, std::uint64_t bytesOut, std::int32_t expire = 0)
{
    SessionRecord record;
    record.sessionKey = key;
    record.dstAddr = IpAddress::FromIPv4(0x08080808);
    record.dstPort = 443;
    record.srcAddr = IpAddress::FromIPv4(0x0A01A8C0);
    record.srcPort = 50000;
    record.protocol = 6;
    record.bytesIn = bytesIn;
    record.bytesOut = bytesOut;
    record.expire = expire;
    return record;
}

// Runs one poll over the given parsed sessions, as a parser does.
class Tracker {
public:
    // cumTotalsReset chooses whether cumulative totals start from zero at a session's first
    // sighting.
    explicit Tracker(bool cumTotalsReset = true) { context_.cumTotalsReset = cumTotalsReset; }

    // The order follows a parser's. BeginPoll opens the poll and each record is tracked.
    // suppressRates is cleared after tracking so it covers one poll only. RemoveInactiveSessions
    // then drops unseen sessions and hands the survivors to the sink.
    void Poll(std::vector<SessionRecord> parsed, std::uint64_t elapsed, std::int64_t now = 1000)
    {
        context_.elapsedSeconds = elapsed;
        context_.now = now;
        data.BeginPoll();
        for (SessionRecord& record : parsed) data.TrackParsedSession(record, context_);
        data.suppressRates = false;
        data.RemoveInactiveSessions(&sink);
    }

    const SessionRecord& Live(std::uint32_t key) const
    {
        const SessionRecord* found = data.FindLiveSession(IdentityOf(Session(key, 0, 0)));
        EXPECT_NE(found, nullptr) << "session " << key;
        return *found;
    }

    CUnitData data;
    RecordingSink sink;

private:
    PollContext context_;
};

// The rate is the growth divided by the elapsed seconds in integer division. 4 bytes over 5
// seconds gives 0, and growth past 32 bits over 1 second is kept whole.
TEST(SessionTrackingTest, RatesAreCounterGrowthOverElapsedSecondsTruncated)
{
    struct Case {
        std::uint64_t before;
        std::uint64_t after;
        std::uint64_t elapsed;
        std::uint64_t rate;
    };
    const Case cases[] = {
        {1000, 6000, 5, 1000},
        {1000, 1004, 5, 0},
        {1000, 1000, 5, 0},
        {0, 7, 0, 7},  // an elapsed time of 0 counts as 1 second
        {10, 0xFFFFFFFFFFull + 10, 1, 0xFFFFFFFFFFull},
    };
    for (const Case& c : cases) {
        Tracker t;
        t.Poll({Session(1, c.before, c.before * 2)}, 5);
        t.Poll({Session(1, c.after, c.after * 2)}, c.elapsed);
        EXPECT_EQ(t.Live(1).rateIn, c.rate) << c.before << "->" << c.after;
        // Outbound counts are twice the inbound ones, so rateOut is twice the growth over the same
        // divisor.
        EXPECT_EQ(t.Live(1).rateOut, 2 * (c.after - c.before) / (c.elapsed == 0 ? 1 : c.elapsed));
    }
}

// A first sighting has no earlier count, so its rate is 0.
TEST(SessionTrackingTest, FirstPollHasNoRatesAndSuppressedPollsStayAtZero)
{
    Tracker t;
    t.Poll({Session(1, 100, 100)}, 5);
    EXPECT_EQ(t.Live(1).rateIn, 0u);
    EXPECT_EQ(t.Live(1).pollsSeen, 1);

    // A reconnect to the same address keeps the session but its next rates are 0.
    t.data.suppressRates = true;
    t.data.BeginPoll();
    // A fresh context, since this poll is driven by hand instead of through Poll.
    PollContext context;
    context.elapsedSeconds = 5;
    SessionRecord again = Session(1, 600, 600);
    EXPECT_FALSE(t.data.TrackParsedSession(again, context));
    EXPECT_EQ(t.Live(1).rateIn, 0u);
    EXPECT_EQ(t.Live(1).bytesIn, 600u);
    EXPECT_EQ(t.Live(1).pollsSeen, 2);
}

// A falling counter gives rate 0 and leaves the total at 5000, and the new value becomes the
// reference. 2000 to 2500 then gives 500 / 5 = 100 and a total of 5500. Meanwhile outbound 1500 to
// 1600 gives 20.
TEST(SessionTrackingTest, CounterGoingBackGivesNoRateAndKeepsTheTotal)
{
    Tracker t;
    t.Poll({Session(1, 1000, 1000)}, 5);
    t.Poll({Session(1, 6000, 1500)}, 5);
    ASSERT_EQ(t.Live(1).rateIn, 1000u);
    ASSERT_EQ(CumulativeIn(t.Live(1)), 5000u);

    t.Poll({Session(1, 2000, 1600)}, 5);  // inbound counter reset, outbound still growing
    EXPECT_EQ(t.Live(1).rateIn, 0u);
    EXPECT_EQ(t.Live(1).bytesIn, 2000u);
    EXPECT_EQ(CumulativeIn(t.Live(1)), 5000u);
    EXPECT_EQ(t.Live(1).rateOut, 20u);

    t.Poll({Session(1, 2500, 1600)}, 5);  // counting on from the new value
    EXPECT_EQ(t.Live(1).rateIn, 100u);
    EXPECT_EQ(CumulativeIn(t.Live(1)), 5500u);
}

// A poll's inbound count: a number, or none the line could give.
constexpr std::uint64_t kUnread = ~std::uint64_t{0};

// An unread count is stored as 0 with the kInCountUnread flag set.
SessionRecord SessionWithCount(std::uint64_t bytesIn)
{
    SessionRecord record = Session(1, bytesIn == kUnread ? 0 : bytesIn, 0);
    if (bytesIn == kUnread) record.countsUnread = kInCountUnread;
    return record;
}

// An unread poll leaves rate, total and stored bytes as they were. The next real count spreads
// over all the time since the last one: 1000000 to 1010000 across two 5-second polls gives 10000 /
// 10 = 1000. When counts start unread, 500 is the first sighting, so 500 to 1500 gives 200.
TEST(SessionTrackingTest, UnreadCountMovesNothingAndTheNextReadingSpreadsOverTheWholeTime)
{
    struct Case {
        const char* note;
        std::vector<std::uint64_t> counts;  // one per poll, 5 seconds apart
        bool cumTotalsReset;
        std::uint64_t rate;                 // after the last poll
        std::uint64_t cumulative;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"one unread poll between", {1000000, kUnread, 1010000}, true, 1000, 10000, 1010000},
        {"unread is never a counter reset", {1000000, kUnread, kUnread, 1015000}, true, 1000, 15000, 1015000},
        {"the unread poll itself changes nothing", {1000000, 1005000, kUnread}, true, 1000, 5000, 1005000},
        {"a real reset after an unread poll", {1000000, kUnread, 2000}, true, 0, 0, 2000},
        {"unread from the start: the first count is the first sighting", {kUnread, 500, 1500}, true, 200, 1000, 1500},
        {"... with totals not reset", {kUnread, 500, 1500}, false, 200, 1500, 1500},
        {"never read", {kUnread, kUnread}, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Tracker t(c.cumTotalsReset);
        for (const std::uint64_t count : c.counts) t.Poll({SessionWithCount(count)}, 5);
        EXPECT_EQ(t.Live(1).rateIn, c.rate);
        EXPECT_EQ(CumulativeIn(t.Live(1)), c.cumulative);
        EXPECT_EQ(t.Live(1).bytesIn, c.bytes);
        EXPECT_EQ(t.Live(1).pollsSeen, static_cast<std::int32_t>(c.counts.size())) << "seen in every poll";
        EXPECT_EQ(t.Live(1).rateOut, 0u) << "the readable counter goes on as before";
    }
}

// With reset on, the first count becomes the baseline, so the total starts at 0. With it off, the
// total is the raw counter.
TEST(SessionTrackingTest, CumulativeTotalsStartAtZeroOnlyWhenResetIsOn)
{
    for (const bool reset : {true, false}) {
        Tracker t(reset);
        t.Poll({Session(1, 50000, 0)}, 5);
        EXPECT_EQ(CumulativeIn(t.Live(1)), reset ? 0u : 50000u);
        t.Poll({Session(1, 53000, 0)}, 5);
        EXPECT_EQ(CumulativeIn(t.Live(1)), reset ? 3000u : 53000u);
    }
}

// expiring is 1 only in the poll where expire fell, 3600 to 3590, and is 0 again once it rises.
TEST(SessionTrackingTest, FallingExpireMarksAnIdleSessionOnlyForThatPoll)
{
    Tracker t;
    const std::int32_t expires[] = {3600, 3590, 3600};
    const std::uint8_t expiring[] = {0, 1, 0};
    for (int poll = 0; poll < 3; ++poll) {
        t.Poll({Session(1, 0, 0, expires[poll])}, 5);
        EXPECT_EQ(t.Live(1).expiring, expiring[poll]) << "poll " << poll;
        EXPECT_EQ(t.Live(1).expire, expires[poll]);
    }
}

// A session missing from one poll is removed at its end. Seen again, it starts over with pollsSeen
// 1, firstSeen at that poll's time and no rate, while the other session keeps its history.
TEST(SessionTrackingTest, VanishedSessionIsDroppedAndComesBackAsNew)
{
    Tracker t;
    t.Poll({Session(1, 10, 10), Session(2, 10, 10)}, 5, 1000);
    t.Poll({Session(1, 20, 20), Session(2, 20, 20)}, 5, 1005);
    ASSERT_EQ(t.Live(2).pollsSeen, 2);

    t.Poll({Session(1, 30, 30)}, 5, 1010);
    EXPECT_EQ(t.data.LiveCount(), 1);
    EXPECT_EQ(t.data.FindLiveSession(IdentityOf(Session(2, 0, 0))), nullptr);

    t.Poll({Session(1, 40, 40), Session(2, 90, 90)}, 5, 1015);
    EXPECT_EQ(t.Live(2).pollsSeen, 1);
    EXPECT_EQ(t.Live(2).firstSeen, 1015);
    EXPECT_EQ(t.Live(2).rateIn, 0u);
    EXPECT_EQ(t.Live(1).pollsSeen, 4);
    EXPECT_EQ(t.Live(1).firstSeen, 1000);
}

// The second listing is ignored. The first one's 6000 gives (6000 - 1000) / 5 = 1000, and the poll
// counts once.
TEST(SessionTrackingTest, SessionListedTwiceInOnePollKeepsItsFirstSighting)
{
    Tracker t;
    t.Poll({Session(1, 1000, 1000)}, 5);
    t.Poll({Session(1, 6000, 6000), Session(1, 6010, 6010)}, 5);
    EXPECT_EQ(t.Live(1).rateIn, 1000u);
    EXPECT_EQ(t.Live(1).bytesIn, 6000u);
    EXPECT_EQ(t.Live(1).pollsSeen, 2);
}

// Survivors reach the sink sorted by identity, here by key, whatever order they were parsed in.
// written holds only the latest poll's records, and polls counts the hand-overs.
TEST(SessionTrackingTest, EndOfPollHandsTheSurvivorsToTheRecordInIdentityOrder)
{
    Tracker t;
    t.Poll({Session(3, 1, 1), Session(1, 1, 1), Session(2, 1, 1)}, 5);
    ASSERT_EQ(t.sink.written.size(), 3u);
    EXPECT_EQ(t.sink.written[0].sessionKey, 1u);
    EXPECT_EQ(t.sink.written[2].sessionKey, 3u);

    t.Poll({Session(2, 5, 5)}, 5);
    ASSERT_EQ(t.sink.written.size(), 1u);
    EXPECT_EQ(t.sink.written[0].sessionKey, 2u);
    EXPECT_EQ(t.sink.liveAtEnd, 1);  // unseen sessions are gone before the record closes
    EXPECT_EQ(t.sink.polls, 2);
}

}  // namespace
}  // namespace qm
