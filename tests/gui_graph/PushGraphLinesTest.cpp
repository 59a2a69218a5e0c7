// The line operations: which line a value goes to, how lines stay aligned, and what a reset
// keeps.
#include "GraphTestSupport.h"

#include "gui/graph/PushGraph.h"
#include "session/GraphLines.h"
#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

namespace qm::gui {
namespace {

using testing::FeedRound;
using testing::GraphTest;

// Gathers the time of each point in order, so a line's columns can be compared as one vector.
std::vector<std::int64_t> TimesOf(const PushGraphLine& line)
{
    std::vector<std::int64_t> times;
    for (const Magnitude& point : line.points) times.push_back(point.time);
    return times;
}

// Gathers the stored values in order; they are kbit/s, so a push of 128 bytes per second reads
// back here as 1.
std::vector<std::uint64_t> ValuesOf(const PushGraphLine& line)
{
    std::vector<std::uint64_t> values;
    for (const Magnitude& point : line.points) values.push_back(point.value);
    return values;
}

using PushGraphLinesTest = GraphTest;

TEST_F(PushGraphLinesTest, InitLinesAddsTheColourTableInOrder)
{
    PushGraph graph;
    // Each triple is port, protocol and colour, as the checks below read them back; the lines keep
    // the order given and start with no points.
    graph.InitLines({{80, 6, 0x00FF0000}, {53, 17, 0x000000FF}, {kTotalLine, 0, 0x00000000}});
    ASSERT_EQ(graph.Lines().size(), 3u);
    EXPECT_EQ(graph.Lines()[0].port, 80);
    EXPECT_EQ(graph.Lines()[1].protocol, 17);
    EXPECT_EQ(graph.Lines()[1].colour, 0x000000FFu);
    EXPECT_EQ(graph.Lines()[2].port, kTotalLine);
    EXPECT_TRUE(graph.Lines()[0].points.empty());
}

TEST_F(PushGraphLinesTest, LineAddedToAGraphWithPointsStartsWithZerosAtTheExistingTimes)
{
    PushGraph graph;
    graph.resize(600, 300);
    graph.InitLines({{80, 6, 0x00FF0000}, {443, 6, 0x0000FF00}});
    // Rounds at 1000, 1005 and 1010: port 80 gets 5 and 6, port 443 gets 6 and 7, and each line
    // still ends with a point at all three times.
    FeedRound(graph, 1000, 5, {80});
    FeedRound(graph, 1005, 6, {80, 443});
    FeedRound(graph, 1010, 7, {443});

    // Added after three rounds, the new line must get a zero at each existing time, or its columns
    // would no longer line up with the other lines.
    graph.AddLine(25, 6, 0x000000FF);

    const PushGraphLine& added = graph.Lines().back();
    EXPECT_EQ(added.port, 25);
    EXPECT_EQ(TimesOf(added), (std::vector<std::int64_t>{1000, 1005, 1010}));
    EXPECT_EQ(ValuesOf(added), (std::vector<std::uint64_t>{0, 0, 0}));
    // The lines that missed a feed were padded with zeros in their column.
    EXPECT_EQ(ValuesOf(graph.Lines()[0]), (std::vector<std::uint64_t>{5, 6, 0}));
    EXPECT_EQ(ValuesOf(graph.Lines()[1]), (std::vector<std::uint64_t>{0, 6, 7}));
    EXPECT_EQ(TimesOf(graph.Lines()[1]), (std::vector<std::int64_t>{1000, 1005, 1010}));
}

TEST_F(PushGraphLinesTest, PushStoresKilobitsPerSecondAtTheFocusTime)
{
    struct Case {
        std::uint64_t bytesPerSecond;
        std::uint64_t kbits;
    };
    // Push divides bytes per second by 128 and truncates, so 1000 gives 7, 127 gives 0 and
    // 1,000,000 gives 7812; the maximum case shows the result is max / 128 with no overflow on the
    // way.
    const Case cases[] = {
        {1000, 7}, {128, 1}, {127, 0}, {0, 0}, {1'000'000, 7812},
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max() / 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        PushGraph graph;
        graph.AddLine(80, 6, 0x00FF0000);
        // The stored point takes the focus time set before the push, not a time of its own.
        graph.SetFocusTime(1700000000);
        ASSERT_TRUE(graph.Push(c.bytesPerSecond, 80));
        ASSERT_EQ(graph.Lines()[0].points.size(), 1u);
        EXPECT_EQ(graph.Lines()[0].points[0], (Magnitude{c.kbits, 1700000000}));
    }
}

TEST_F(PushGraphLinesTest, PushToAPortWithoutALineFailsAndIsLogged)
{
    qm::testing::LogCapture log(scratch_.Path());
    PushGraph graph;
    graph.AddLine(80, 6, 0x00FF0000);

    // Port 8080 has no line, so the push fails and every line is left unchanged.
    EXPECT_FALSE(graph.Push(5000, 8080));
    // No total line was added, so a push to kTotalLine fails the same way.
    EXPECT_FALSE(graph.Push(5000, kTotalLine, 0));

    EXPECT_TRUE(graph.Lines()[0].points.empty());
    EXPECT_NE(log.DebugText().find("Push::pLine"), std::string::npos);
}

TEST_F(PushGraphLinesTest, PushGoesToTheLastLineOfThePortOrOfThePortAndProtocol)
{
    PushGraph graph;
    graph.AddLine(53, 6, 0x00000001);
    graph.AddLine(53, 17, 0x00000002);
    graph.AddLine(53, 6, 0x00000003);

    // Each push stores its value divided by 128, so the values 1 to 4 show which line each push
    // reached.
    ASSERT_TRUE(graph.Push(128, 53));          // port only: the last line of port 53
    ASSERT_TRUE(graph.Push(256, 53, 17));      // the line of that protocol
    ASSERT_TRUE(graph.Push(384, 53, 6));       // the last line of that pair
    ASSERT_TRUE(graph.Push(512, 53, 1));       // no such pair: the last line of the port

    EXPECT_EQ(ValuesOf(graph.Lines()[0]), (std::vector<std::uint64_t>{}));
    EXPECT_EQ(ValuesOf(graph.Lines()[1]), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(ValuesOf(graph.Lines()[2]), (std::vector<std::uint64_t>{1, 3, 4}));
}

TEST_F(PushGraphLinesTest, LineQueries)
{
    PushGraph graph;
    graph.AddLine(21, 6, 0x00808000);
    graph.AddLine(8080, 6, 0x000000FF);
    graph.AddLine(8080, 6, 0x00FF0000);

    EXPECT_TRUE(graph.LineExists(21, 6));
    EXPECT_FALSE(graph.LineExists(21, 17));
    // Two lines share port 8080 and the colour comes from the first; an unknown port gives 0.
    EXPECT_EQ(graph.LineColour(8080), 0x000000FFu);  // the first line of the port
    EXPECT_EQ(graph.LineColour(9999), 0u);

    // The arguments are port, related key and related port; only the first line of port 8080 is
    // marked, as the relatedKey checks show.
    EXPECT_TRUE(graph.MarkRelated(8080, 77, 21));
    EXPECT_FALSE(graph.MarkRelated(9999, 77, 21));
    EXPECT_EQ(graph.Lines()[1].relatedKey, 77u);
    EXPECT_EQ(graph.Lines()[2].relatedKey, 0u);
    // Both port and key must match: key 78 fails, and port 21 fails even though it is the related
    // port.
    EXPECT_TRUE(graph.RelatedLineExists(8080, 77, 21));
    EXPECT_FALSE(graph.RelatedLineExists(8080, 78, 21));
    EXPECT_FALSE(graph.RelatedLineExists(21, 77, 21));
}

TEST_F(PushGraphLinesTest, AllZeroLooksAtEveryLineOfThePort)
{
    PushGraph graph;
    graph.resize(600, 300);
    graph.AddLine(8080, 17, 0x000000FF);
    graph.AddLine(8080, 6, 0x00FF0000);
    graph.AddLine(80, 6, 0x00FF0000);
    EXPECT_TRUE(graph.AllZero(8080));  // no points at all
    EXPECT_TRUE(graph.AllZero(9999));

    graph.SetFocusTime(10);
    graph.Push(0, 8080, 6);
    graph.Push(128, 80, 6);
    graph.Rescale();
    // Port 8080 now has a point on its protocol 6 line, but that point's value is 0.
    EXPECT_TRUE(graph.AllZero(8080));
    EXPECT_FALSE(graph.AllZero(80));

    // A non-zero point on the other line of the port counts too.
    graph.SetFocusTime(15);
    graph.Push(128, 8080, 17);
    graph.Rescale();
    EXPECT_FALSE(graph.AllZero(8080));
    // Unlike AllZero(port), each entry of the line set keeps its own flag: the protocol 17 line is
    // not zero, while the protocol 6 line still is.
    const GraphLineSet set = graph.LineSet();
    const std::vector<GraphLine>& lines = set.Lines();
    EXPECT_FALSE(lines[0].allZero);
    EXPECT_TRUE(lines[1].allZero);
}

TEST_F(PushGraphLinesTest, RemoveLineRemovesTheLastLineOfThePort)
{
    PushGraph graph;
    graph.AddLine(8080, 6, 0x000000FF);
    graph.AddLine(80, 6, 0x00FF0000);
    graph.AddLine(8080, 6, 0x00FF0000);

    // Of the two 8080 lines the later, red one goes; the first keeps its place and the port 80
    // line moves up.
    EXPECT_TRUE(graph.RemoveLine(8080));
    ASSERT_EQ(graph.Lines().size(), 2u);
    EXPECT_EQ(graph.Lines()[0].colour, 0x000000FFu);
    EXPECT_EQ(graph.Lines()[1].port, 80);
    // An unknown port removes nothing, reports false and leaves the count at 2.
    EXPECT_FALSE(graph.RemoveLine(9999));
    EXPECT_EQ(graph.Lines().size(), 2u);
}

TEST_F(PushGraphLinesTest, ClearPointsEmptiesEveryLineAndRemovesTheFtpDataLines)
{
    PushGraph graph;
    graph.resize(600, 300);
    graph.AddLine(21, 6, 0x00808000);
    graph.AddLine(8080, 6, 0x000000FF);  // configured, not a data line
    GraphLine data;
    data.port = 40000;
    data.protocol = 6;
    data.colour = 0x00808000;
    data.relatedKey = 9;
    data.relatedPort = kFtpControlPort;
    // Added whole, the line keeps its related key and its related FTP control port.
    graph.AddLine(data);
    graph.AddLine(40001, 6, 0x00808000);
    // A line added plainly becomes a data line once it is marked with the FTP control port.
    graph.MarkRelated(40001, 10, kFtpControlPort);
    FeedRound(graph, 100, 3, {21, 8080, 40000, 40001});
    FeedRound(graph, 105, 4, {21, 8080, 40000, 40001});

    // Both FTP data lines go, whichever way they were linked, while the configured lines stay with
    // all their points removed.
    graph.ClearPoints();

    ASSERT_EQ(graph.Lines().size(), 2u);
    EXPECT_EQ(graph.Lines()[0].port, 21);
    EXPECT_EQ(graph.Lines()[1].port, 8080);
    for (const PushGraphLine& line : graph.Lines()) EXPECT_TRUE(line.points.empty());
}

TEST_F(PushGraphLinesTest, AddLineCarriesItsLinkSoAConfiguredLineOfThePortStaysUnmarked)
{
    PushGraph graph;
    graph.AddLine(8080, 6, 0x000000FF);
    GraphLine data;
    data.port = 8080;
    data.protocol = 6;
    data.colour = 0x00808000;
    data.relatedKey = 9;
    data.relatedPort = kFtpControlPort;
    // The link belongs to the added line alone, so the earlier configured line of port 8080 keeps
    // relatedPort 0.
    graph.AddLine(data);

    EXPECT_EQ(graph.Lines()[0].relatedPort, 0);
    EXPECT_TRUE(graph.RelatedLineExists(8080, 9, kFtpControlPort));
    // Only the data line is dropped, so the blue configured line is the one that survives.
    graph.ClearPoints();
    ASSERT_EQ(graph.Lines().size(), 1u);
    EXPECT_EQ(graph.Lines()[0].colour, 0x000000FFu);
}

}  // namespace
}  // namespace qm::gui
