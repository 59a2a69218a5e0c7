// Applying a record's graph feed to the inbound and outbound graphs.
#include "GraphTestSupport.h"

#include "config/GlobalSettings.h"
#include "gui/graph/GraphFeedApply.h"
#include "session/GraphFeed.h"
#include "session/SessionRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::gui {
namespace {

using testing::GraphTest;

// Five lines in this order: ports 21, 80 and 443 with protocol 6, then the busiest-port and total
// lines with protocol 0. Both graphs get exactly these, so line counts below are checked against
// kColourTable.size() (5) and the first added data line sits at index 5.
const std::vector<SPortColour> kColourTable = {
    {21, 6, 0x00808000}, {80, 6, 0x00FF0000}, {443, 6, 0x0000FF00}, {kTopPortLine, 0, 0x0000FFFF}, {kTotalLine, 0, 0},
};

// Builds a data line tied to a control session by key and kFtpControlPort, in the same colour the
// table gives port 21. The tests can then tell whether an added line kept its link and colour.
GraphLine FtpDataLine(std::int32_t port, std::uint32_t key)
{
    GraphLine line;
    line.port = port;
    line.protocol = kProtocolTcp;
    line.colour = 0x00808000;
    line.relatedKey = key;
    line.relatedPort = kFtpControlPort;
    return line;
}

// Linear search that returns the first line with the port, or nullptr. The pointer goes into
// graph.Lines(), so it is only good until the graph's lines next change.
const PushGraphLine* FindLine(const PushGraph& graph, std::int32_t port)
{
    for (const PushGraphLine& line : graph.Lines())
        if (line.port == port) return &line;
    return nullptr;
}

// Value of the line's last point. It returns ~0ull when the line is missing or has no points, so
// comparing against a small expected value fails as a mismatch rather than dereferencing null.
std::uint64_t NewestValue(const PushGraph& graph, std::int32_t port)
{
    const PushGraphLine* line = FindLine(graph, port);
    if (line == nullptr || line->points.empty()) return ~0ull;
    return line->points.back().value;
}

class GraphFeedApplyTest : public GraphTest {
protected:
    // Both graphs get the same size and line table, so their lines stay index for index, and the
    // titles for the `true` firewall type.
    void SetUp() override
    {
        GraphTest::SetUp();
        for (PushGraph* graph : {&inbound_, &outbound_}) {
            graph->resize(600, 300);
            graph->InitLines(kColourTable);
        }
        SetGraphTitles(inbound_, outbound_, GraphTitlesFor(GlobalSettings{}, true));
    }

    // Only fed is set besides the pushes. A default GraphFeedResult keeps fed false, which
    // ApplyGraphFeed treats as a record that moves nothing.
    static GraphFeedResult Feed(std::vector<LinePush> pushes)
    {
        GraphFeedResult feed;
        feed.fed = true;
        feed.pushes = std::move(pushes);
        return feed;
    }

    PushGraph inbound_;
    PushGraph outbound_;
};

TEST_F(GraphFeedApplyTest, InboundValuesGoToTheInboundGraphAndOutboundToTheOutbound)
{
    // Each push is {port, protocol, in, out} in units of 128 per kbit/s: 1280 → 10, 2560 → 20,
    // 1408 → 11, 3840 → 30.
    ApplyGraphFeed(inbound_, outbound_,
                   Feed({{80, 6, 1280, 2560}, {kTopPortLine, 0, 1280, 2560}, {kTotalLine, 0, 1408, 3840}}), false,
                   1700000000);

    EXPECT_EQ(NewestValue(inbound_, 80), 10u);
    EXPECT_EQ(NewestValue(outbound_, 80), 20u);
    EXPECT_EQ(NewestValue(inbound_, kTotalLine), 11u);
    EXPECT_EQ(NewestValue(outbound_, kTotalLine), 30u);
    EXPECT_EQ(inbound_.NewestTotal(), 11u);
    EXPECT_EQ(outbound_.NewestTotal(), 30u);
    // The outbound scale is expected at 31 for a newest total of 30.
    EXPECT_EQ(outbound_.Scale(), 30u + 0 + 1);
    // Every line moved by one point at the record's time, those without a value at zero.
    for (const PushGraph* graph : {&inbound_, &outbound_})
        for (const PushGraphLine& line : graph->Lines()) {
            // Every table line gets exactly one point, including ports 21 and 443, which had no
            // push in the feed.
            ASSERT_EQ(line.points.size(), 1u);
            EXPECT_EQ(line.points[0].time, 1700000000);
        }
    EXPECT_EQ(NewestValue(inbound_, 443), 0u);
    // The update label is set from the record time on both graphs.
    EXPECT_EQ(inbound_.UpdateLabel(), UpdateLabelText(1700000000));
    EXPECT_EQ(outbound_.UpdateLabel(), UpdateLabelText(1700000000));
}

TEST_F(GraphFeedApplyTest, ARecordWithoutSessionsMovesNothing)
{
    // One fed record at 1000 puts a single point on every line.
    ApplyGraphFeed(inbound_, outbound_, Feed({{80, 6, 1280, 2560}}), false, 1000);
    GraphFeedResult empty;  // fed stays false
    // This unfed record at 1005 adds no point, yet the check below shows it still moves the update
    // label to 1005.
    ApplyGraphFeed(inbound_, outbound_, empty, false, 1005);
    for (const PushGraph* graph : {&inbound_, &outbound_})
        for (const PushGraphLine& line : graph->Lines()) EXPECT_EQ(line.points.size(), 1u);
    EXPECT_EQ(inbound_.UpdateLabel(), UpdateLabelText(1005));
}

TEST_F(GraphFeedApplyTest, ClearingEmptiesBothGraphsDropsTheDataLinesAndRetitles)
{
    GraphFeedResult first = Feed({{80, 6, 1280, 2560}});
    first.addedLines = {FtpDataLine(40000, 7)};
    ApplyGraphFeed(inbound_, outbound_, first, false, 1000);
    // The inbound title is changed by hand before SetGraphTitles and the outbound one after it.
    // Clearing still gives both the titles from GraphTitlesFor(false), discarding either hand-set
    // title.
    inbound_.SetTitle("something else");
    SetGraphTitles(inbound_, outbound_, GraphTitlesFor(GlobalSettings{}, false));
    outbound_.SetTitle("changed meanwhile");

    // The `true` argument clears both graphs before plotting this record, so only this record's
    // point remains.
    ApplyGraphFeed(inbound_, outbound_, Feed({{443, 6, 128, 256}}), true, 2000);

    EXPECT_EQ(inbound_.Title().toStdString(), "INBOUND - sessions Kbits/s over time");
    EXPECT_EQ(outbound_.Title().toStdString(), "OUTBOUND - sessions Kbits/s over time");
    for (const PushGraph* graph : {&inbound_, &outbound_}) {
        EXPECT_EQ(FindLine(*graph, 40000), nullptr);
        ASSERT_EQ(graph->Lines().size(), kColourTable.size());
        for (const PushGraphLine& line : graph->Lines()) {
            ASSERT_EQ(line.points.size(), 1u);  // only the new record's point
            EXPECT_EQ(line.points[0].time, 2000);
        }
    }
    // Port 443 shows 128/128 = 1 inbound and 256/128 = 2 outbound.
    EXPECT_EQ(NewestValue(inbound_, 443), 1u);
    EXPECT_EQ(NewestValue(outbound_, 443), 2u);
}

TEST_F(GraphFeedApplyTest, TitlesFollowTheFirewallTypeAndTheSettings)
{
    // graphLeftCisco replaces only the inbound title for the `false` type, while the `true` type
    // ignores it.
    GlobalSettings settings;
    settings.graphLeftCisco = "left cisco";
    const GraphTitles fortiGate = GraphTitlesFor(settings, true);
    EXPECT_EQ(fortiGate.inbound.toStdString(), "INBOUND - Kbits/s over time by Service/Destination Port");
    EXPECT_EQ(fortiGate.outbound.toStdString(), "OUTBOUND - Kbits/s over time by Service/Destination Port");
    const GraphTitles cisco = GraphTitlesFor(settings, false);
    EXPECT_EQ(cisco.inbound.toStdString(), "left cisco");
    EXPECT_EQ(cisco.outbound.toStdString(), "OUTBOUND - sessions Kbits/s over time");
    // The fixture's titles, set in SetUp with `true`.
    EXPECT_EQ(inbound_.Title().toStdString(), "INBOUND - Kbits/s over time by Service/Destination Port");
    // With no hand-made change, the title a reset restores is the current one.
    EXPECT_EQ(inbound_.ResetTitle(), inbound_.Title());
}

TEST_F(GraphFeedApplyTest, FtpDataLinesAreRemovedAndAddedOnBothGraphsAlignedWithTheOthers)
{
    GraphFeedResult first = Feed({{80, 6, 1280, 0}});
    first.addedLines = {FtpDataLine(40000, 7), FtpDataLine(40001, 8)};
    ApplyGraphFeed(inbound_, outbound_, first, false, 1000);
    ApplyGraphFeed(inbound_, outbound_, Feed({{40000, 6, 640, 128}}), false, 1005);

    GraphFeedResult third = Feed({{40002, 6, 256, 384}});
    third.removedLines = {40001};
    // Adding 40000 again leaves a single 40000 line, giving 5 + 2 lines in all.
    third.addedLines = {FtpDataLine(40002, 7), FtpDataLine(40000, 7)};  // the second is already there
    ApplyGraphFeed(inbound_, outbound_, third, false, 1010);

    for (const PushGraph* graph : {&inbound_, &outbound_}) {
        EXPECT_EQ(FindLine(*graph, 40001), nullptr);
        ASSERT_EQ(graph->Lines().size(), kColourTable.size() + 2);
        // The new line goes at the end and is back-filled with zero points at the earlier times,
        // so it has as many points as every other line.
        const PushGraphLine& added = graph->Lines().back();
        EXPECT_EQ(added.port, 40002);
        EXPECT_EQ(added.colour, 0x00808000u);
        EXPECT_EQ(added.relatedKey, 7u);
        EXPECT_EQ(added.relatedPort, kFtpControlPort);
        ASSERT_EQ(added.points.size(), 3u);
        EXPECT_EQ(added.points[0], (Magnitude{0, 1000}));
        EXPECT_EQ(added.points[1], (Magnitude{0, 1005}));
        EXPECT_EQ(added.points[2].time, 1010);
    }
    // 256/128 = 2 inbound and 384/128 = 3 outbound.
    EXPECT_EQ(NewestValue(inbound_, 40002), 2u);
    EXPECT_EQ(NewestValue(outbound_, 40002), 3u);
    EXPECT_EQ(inbound_.Lines()[kColourTable.size()].points[1].value, 5u);
}

// The whole way: the feed computed from sessions, applied to graphs whose lines it read.
TEST_F(GraphFeedApplyTest, AComputedFeedPlotsAnFtpDataSessionInTheFtpColour)
{
    // A TCP session record carrying only the fields the feed reads.
    const auto session = [](std::int32_t dstPort, std::uint32_t key, std::uint64_t rateIn, std::uint64_t rateOut) {
        SessionRecord record{};
        record.dstPort = dstPort;
        record.protocol = kProtocolTcp;
        record.sessionKey = key;
        record.rateIn = rateIn;
        record.rateOut = rateOut;
        return record;
    };
    // Port 21 and port 50000 share key 7, so the 50000 session is FTP data for that control
    // session. Port 50000 has no line in the table, and port 80 appears in two sessions.
    const std::vector<SessionRecord> snapshot = {
        session(21, 7, 128, 128), session(50000, 7, 12800, 256), session(80, 1, 1280, 2560), session(80, 2, 1280, 0),
    };
    // The feed is computed against the inbound graph's current lines, which is how it finds that
    // 50000 needs a new line.
    const GraphLineSet lines = inbound_.LineSet();
    GraphFeedInput input;
    input.lines = &lines;
    input.ftpFixup = true;
    const GraphFeedResult feed = FeedGraphsAndBandwidthAlerts(snapshot, input);

    ApplyGraphFeed(inbound_, outbound_, feed, false, 1700000100);

    const PushGraphLine* data = FindLine(inbound_, 50000);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->colour, inbound_.LineColour(21));
    EXPECT_TRUE(inbound_.RelatedLineExists(50000, 7, kFtpControlPort));
    EXPECT_TRUE(outbound_.RelatedLineExists(50000, 7, kFtpControlPort));
    // 50000 shows 12800/128 = 100 inbound and 256/128 = 2 outbound.
    EXPECT_EQ(NewestValue(inbound_, 50000), 100u);
    EXPECT_EQ(NewestValue(outbound_, 50000), 2u);
    // The two port-80 sessions add up to (1280 + 1280)/128 = 20 inbound.
    EXPECT_EQ(NewestValue(inbound_, 80), 20u);
    // The busiest-port line follows the largest port per direction: 50000 at 100 inbound, and port
    // 80 at 2560/128 = 20 outbound.
    EXPECT_EQ(NewestValue(inbound_, kTopPortLine), 100u);
    EXPECT_EQ(NewestValue(outbound_, kTopPortLine), 20u);
    EXPECT_EQ(inbound_.NewestTotal(), KilobitsPerSecond(128 + 12800 + 1280 + 1280));
    // After applying, the graph holds exactly the line set the feed produced.
    EXPECT_EQ(inbound_.LineSet().Lines().size(), feed.lines.Lines().size());
}

}  // namespace
}  // namespace qm::gui
