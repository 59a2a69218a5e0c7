/*
 * Tests the per-poll graph feed, which sums session rates per destination port and protocol, picks
 * the busiest inbound and outbound port, and pushes a point to each configured graph line as well
 * as to the top-port and total lines. Each test builds a GraphLineSet and session rows, calls
 * FeedGraphsAndBandwidthAlerts one or more times, and checks the result. The result carries its
 * own updated line set, so a later call can be fed from it. The FTP cases show data sessions
 * gaining lines tied to their control session and losing them once they are stale. The last test
 * checks how a line's points turn all zero as traffic scrolls away.
 */
#include "session/GraphFeed.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

using testing::MakeSessions;
using testing::Row;

// Builds feed input with default hide switches and FTP fixup off. The input only points at the
// line set, so the set must outlive every feed call that uses it.
GraphFeedInput Input(const GraphLineSet& lines)
{
    GraphFeedInput input;
    input.lines = &lines;
    input.hide = HideSwitches{};
    input.ftpFixup = false;
    return input;
}

TEST(GraphFeed, KilobitsAreBytesTimesEightOverThousandTwentyFour)
{
    struct Case {
        std::uint64_t bytes;
        std::uint64_t kilobits;
    };
    // Kilobits are bytes times eight over 1024, which is bytes over 128 rounded down: 1000 gives 7
    // (7.8 truncated) and 127 gives 0. The largest value expects ~0 / 128, so the conversion must
    // not wrap when it multiplies by eight.
    const Case cases[] = {{1000, 7}, {128, 1}, {127, 0}, {0, 0}, {~std::uint64_t{0}, ~std::uint64_t{0} / 128}};
    for (const Case& c : cases) EXPECT_EQ(KilobitsPerSecond(c.bytes), c.kilobits) << c.bytes;
}

TEST(GraphFeed, SumsEachPortAndProtocolOnItsOwnAndPushesThePlottedOnes)
{
    // Each line triple is port, protocol and colour. The top-port and total lines use protocol 0.
    const GraphLineSet lines({{53, 17, 1}, {53, 6, 2}, {443, 6, 3}, {kTopPortLine, 0, 4}, {kTotalLine, 0, 5}});
    const auto sessions = MakeSessions({
        {.dstPort = 53, .protocol = 17, .rateIn = 100, .rateOut = 1},
        {.dstPort = 443, .protocol = 6, .rateIn = 5000, .rateOut = 20},
        {.dstPort = 53, .protocol = 6, .rateIn = 300, .rateOut = 3},
        {.dstPort = 53, .protocol = 17, .rateIn = 200, .rateOut = 2},
        {.dstPort = 8080, .protocol = 6, .rateIn = 50, .rateOut = 900},
    });
    const GraphFeedResult result = FeedGraphsAndBandwidthAlerts(sessions, Input(lines));
    ASSERT_TRUE(result.fed);
    // Rates are summed per (port, protocol) and listed sorted by port, then by protocol. For 53/17
    // that gives 100 + 200 in and 1 + 2 out, while 53/6 stays separate. Port 8080 has no line but
    // is still summed.
    EXPECT_EQ(result.ports, (std::vector<PortRates>{{53, 6, 300, 3}, {53, 17, 300, 3}, {443, 6, 5000, 20}, {8080, 6, 50, 900}}));
    // Totals cover every session: 100 + 5000 + 300 + 200 + 50 in, and 1 + 20 + 3 + 2 + 900 out.
    // 5650 * 8 / 1024 gives 44 kilobits.
    EXPECT_EQ(result.totalIn, 5650u);
    EXPECT_EQ(result.totalOut, 926u);
    EXPECT_EQ(result.TotalInKbits(), 5650u * 8 / 1024);
    EXPECT_EQ(result.top.in, (TopPort{443, 6, 5000}));
    // The top inbound and top outbound ports are chosen independently, so they can be different
    // ports.
    EXPECT_EQ(result.top.out, (TopPort{8080, 6, 900}));
    // Only ports with a line are pushed, in line order, so 8080 is left out. The top-port line
    // carries the top inbound rate of one port and the top outbound rate of another. The total
    // line carries the two totals.
    EXPECT_EQ(result.pushes, (std::vector<LinePush>{{53, 6, 300, 3},
                                                    {53, 17, 300, 3},
                                                    {443, 6, 5000, 20},
                                                    {kTopPortLine, 0, 5000, 900},
                                                    {kTotalLine, 0, 5650, 926}}));
}

TEST(GraphFeed, RatesAreKnownOnceASessionWasSeenByAnEarlierPoll)
{
    const GraphLineSet lines({{80, 6, 1}});
    auto sessions = MakeSessions({{.dstPort = 80}, {.dstPort = 443}});
    // A session seen by only one poll has no rate yet.
    for (SessionRecord& session : sessions) session.pollsSeen = 1;  // the first poll after a Connect
    EXPECT_FALSE(FeedGraphsAndBandwidthAlerts(sessions, Input(lines)).ratesKnown);
    // A single session seen by two polls is enough to make the rates known.
    sessions.back().pollsSeen = 2;
    EXPECT_TRUE(FeedGraphsAndBandwidthAlerts(sessions, Input(lines)).ratesKnown);
}

TEST(GraphFeed, OfEqualRatesTheFirstInPortOrderStaysTheTopPort)
{
    const GraphLineSet lines;
    const auto sessions = MakeSessions({
        {.dstPort = 443, .rateIn = 700, .rateOut = 5},
        {.dstPort = 80, .protocol = 17, .rateIn = 700, .rateOut = 5},
        {.dstPort = 80, .protocol = 6, .rateIn = 700, .rateOut = 5},
    });
    const GraphFeedResult result = FeedGraphsAndBandwidthAlerts(sessions, Input(lines));
    // All three sessions tie at 700 in and 5 out. The ports are walked in sorted order and a later
    // tie does not replace the leader, so 80/6 beats 80/17 and 443.
    EXPECT_EQ(result.top.in, (TopPort{80, 6, 700}));
    EXPECT_EQ(result.top.out, (TopPort{80, 6, 5}));
}

TEST(GraphFeed, NoTrafficLeavesTheTopPortsAtZero)
{
    const GraphLineSet lines;
    const auto sessions = MakeSessions({{.dstPort = 80}, {.dstPort = 443}});
    const GraphFeedResult result = FeedGraphsAndBandwidthAlerts(sessions, Input(lines));
    EXPECT_TRUE(result.fed);
    // With every rate at zero, no port beats the empty default. The result still counts as fed
    // because sessions were present.
    EXPECT_EQ(result.top.in, TopPort{});
    EXPECT_EQ(result.top.out, TopPort{});
}

TEST(GraphFeed, AnEmptyRecordFeedsNothing)
{
    const GraphLineSet lines({{80, 6, 1}});
    // With no sessions nothing is fed, so even existing lines get no points.
    const GraphFeedResult result = FeedGraphsAndBandwidthAlerts({}, Input(lines));
    EXPECT_FALSE(result.fed);
    EXPECT_TRUE(result.pushes.empty());
}

TEST(GraphFeed, FirewallEspIkeStaysOutOfTheTotalsAndOutOfTheTopPortWhileHidden)
{
    const GraphLineSet lines({{500, 17, 1}});
    const auto sessions = MakeSessions({
        {.srcPort = 500, .dstPort = 500, .protocol = 17, .rateIn = 9000, .rateOut = 9000, .toFirewall = 1},
        {.srcPort = 500, .dstPort = 500, .protocol = 17, .rateIn = 10, .rateOut = 10},  // through the firewall
        {.dstPort = 80, .rateIn = 1000, .rateOut = 100},
    });
    GraphFeedInput input = Input(lines);
    input.hide.ciscoEsp = true;
    GraphFeedResult result = FeedGraphsAndBandwidthAlerts(sessions, input);
    // The session to the firewall itself stays out of the totals whichever way the switch is set,
    // giving 10 + 1000.
    EXPECT_EQ(result.totalIn, 1010u);
    EXPECT_EQ(result.top.in, (TopPort{80, 6, 1000}));
    // The port-500 line still sums both sessions: 9000 + 10.
    EXPECT_EQ(result.pushes.front(), (LinePush{500, 17, 9010, 9010}));  // the line shows all its traffic

    input.hide.ciscoEsp = false;
    result = FeedGraphsAndBandwidthAlerts(sessions, input);
    EXPECT_EQ(result.totalIn, 1010u);
    // With the switch off, the firewall session counts toward the top port, so 500/17 at 9010
    // beats port 80.
    EXPECT_EQ(result.top.in, (TopPort{500, 17, 9010}));
}

TEST(GraphFeed, LeavesOutTheMonitorConnectionWhenHidden)
{
    const GraphLineSet lines;
    const auto sessions = MakeSessions({
        {.dst = "10.0.0.1", .dstPort = 22, .rateIn = 400, .rateOut = 400},
        {.dst = "10.0.0.10", .dstPort = 22, .rateIn = 30, .rateOut = 3},
    });
    GraphFeedInput input = Input(lines);
    input.monitor = MonitorEndpoint("10.0.0.1", 22);
    EXPECT_EQ(FeedGraphsAndBandwidthAlerts(sessions, input).totalIn, 30u);
    input.hide.monitorConnection = false;
    EXPECT_EQ(FeedGraphsAndBandwidthAlerts(sessions, input).totalIn, 430u);
}

TEST(GraphFeed, FtpDataSessionsGetLinesInTheFtpColourWhenFixupIsOn)
{
    const GraphLineSet lines({{21, 6, 0xAA}, {80, 6, 0xBB}});
    const auto sessions = MakeSessions({
        {.dstPort = 21, .rateIn = 10, .sessionKey = 7},
        {.dstPort = 50000, .rateIn = 800, .sessionKey = 7},  // data of control session 7
        {.dstPort = 80, .rateIn = 5, .sessionKey = 7},       // a port with a line of its own
        {.dstPort = 50001, .rateIn = 900, .sessionKey = 8},  // no control session
        {.dstPort = 50002, .rateIn = 900, .sessionKey = 0},
    });
    GraphFeedInput input = Input(lines);
    GraphFeedResult result = FeedGraphsAndBandwidthAlerts(sessions, input);
    EXPECT_TRUE(result.addedLines.empty()) << "fixup off";

    input.ftpFixup = true;
    result = FeedGraphsAndBandwidthAlerts(sessions, input);
    // A session that shares key 7 with a port-21 session gains a line in the port-21 colour,
    // recording key 7 and control port 21. Keys 8 (no control session) and 0 get no line.
    ASSERT_EQ(result.addedLines.size(), 2u);
    EXPECT_EQ(result.addedLines[0], (GraphLine{50000, 6, 0xAA, 7, 21}));
    EXPECT_EQ(result.addedLines[1], (GraphLine{80, 6, 0xAA, 7, 21}));
    EXPECT_TRUE(result.lines.LineExists(50000, 6));
    // Port 80 gains a linked line too, but looking up its colour still gives the configured 0xBB.
    EXPECT_EQ(result.lines.LineColour(80), 0xBBu);  // the configured line keeps its colour
    // Added lines follow the configured ones, so the third push belongs to 50000, with 800 in and
    // no outbound rate.
    EXPECT_EQ(result.pushes[2], (LinePush{50000, 6, 800, 0}));  // after 21 and 80

    // Fed again with the lines now in place: nothing more is added.
    input.lines = &result.lines;
    const GraphFeedResult again = FeedGraphsAndBandwidthAlerts(sessions, input);
    EXPECT_TRUE(again.addedLines.empty());
    EXPECT_TRUE(again.removedLines.empty());

    // Without a line for port 21 nothing is linked.
    const GraphLineSet noFtp({{80, 6, 0xBB}});
    // Linking needs a port-21 line to take its colour from.
    input.lines = &noFtp;
    EXPECT_TRUE(FeedGraphsAndBandwidthAlerts(sessions, input).addedLines.empty());
}

TEST(GraphFeed, StaleFtpDataLinesGoOnlyWhenBothSessionsAreGoneAndTheLineIsAllZero)
{
    struct Case {
        const char* name;
        std::vector<Row> sessions;
        bool allZero;
        bool removed;
    };
    const Case cases[] = {
        {"both gone, all zero", {{.dstPort = 80}}, true, true},
        {"points not zero", {{.dstPort = 80}}, false, false},
        {"control session left", {{.dstPort = 21, .sessionKey = 7}}, true, false},
        {"data session left", {{.dstPort = 50000, .sessionKey = 7}}, true, false},
        {"another key", {{.dstPort = 50000, .sessionKey = 9}}, true, true},
    };
    for (const Case& c : cases) {
        // The sixth field marks the linked line's points as all zero.
        const GraphLineSet lines({{21, 6, 0xAA}, {50000, 6, 0xAA, 7, 21, c.allZero}});
        GraphFeedInput input = Input(lines);
        input.ftpFixup = true;
        const GraphFeedResult result = FeedGraphsAndBandwidthAlerts(MakeSessions(c.sessions), input);
        // A line is removed only when it is all zero and no session with its key remains on either
        // the control port or its own port. A session on 50000 under another key does not keep the
        // line.
        EXPECT_EQ(result.removedLines == std::vector<std::int32_t>{50000}, c.removed) << c.name;
        EXPECT_EQ(result.lines.HasPort(50000), !c.removed) << c.name;
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The engine's stand-in for the widget's points: a line is all zero only once its port's
// last inbound traffic has scrolled off the points a graph shows.
TEST(GraphLineActivity, LineTurnsAllZeroOnceItsTrafficScrolledAway)
{
    GraphLineSet lines(std::vector<GraphLine>{{.port = 80, .protocol = 6}, {.port = 50000, .protocol = 6},
                                              {.port = 50000, .protocol = 17}});
    // A port counts as all zero only if every line for it is. A port with no lines counts as zero.
    const auto allZero = [&](std::int32_t port) {
        bool zero = true;
        for (const GraphLine& line : lines.Lines())
            if (line.port == port) zero = zero && line.allZero;
        return zero;
    };
    // The second argument is how many points a graph shows.
    lines.NoteInboundTraffic({}, 3);
    EXPECT_TRUE(allZero(80));  // never carried anything
    // Traffic is noted per port, so both 50000 lines, TCP and UDP, are marked.
    lines.NoteInboundTraffic({50000}, 3);
    EXPECT_FALSE(allZero(50000));
    for (const GraphLine& line : lines.Lines())
        if (line.port == 50000) EXPECT_FALSE(line.allZero) << "every line of the port counts";
    lines.NoteInboundTraffic({}, 3);
    lines.NoteInboundTraffic({}, 3);
    // With three points on show, the traffic point plus two empty notes still fill the view. The
    // next empty note pushes the traffic point off.
    EXPECT_FALSE(allZero(50000));  // still two points of traffic on show
    lines.NoteInboundTraffic({}, 3);
    EXPECT_TRUE(allZero(50000));
    EXPECT_TRUE(allZero(80));
}

}  // namespace
}  // namespace qm
