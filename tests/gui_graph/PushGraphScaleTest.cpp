// Scale, capacity and scrolling: how many points fit, what drops off, where the grid goes,
// and what the labels say.
#include "GraphTestSupport.h"

#include "gui/graph/PushGraph.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace qm::gui {
namespace {

using testing::FeedRound;
using testing::GraphTest;
using testing::Render;
using testing::SizeForPlotWidth;

using PushGraphScaleTest = GraphTest;

TEST_F(PushGraphScaleTest, ScaleLeavesHeadroomOrFollowsTheFixedHeight)
{
    struct Case {
        std::uint64_t largestKbits;
        std::int32_t maxGraphHeight;
        std::uint64_t scale;
        const char* topLabel;
    };
    // The scale always lies above the largest value: 99 gives 100, 250 gives 271, and a graph of
    // zeros still gets 1. A fixed height of 1000 overrides 5000, and a negative one is ignored. At
    // 1000 kbit/s and above the label is in Mbit/s, with two decimals for 1.00 and 5.50 but one
    // for 13.6.
    const Case cases[] = {
        {0, 0, 1, "1 kbit/s"},
        {99, 0, 100, "100 kbit/s"},
        {250, 0, 271, "271 kbit/s"},
        {12345, 0, 13576, "13.6 Mbit/s"},
        {5000, 1000, 1000, "1.00 Mbit/s"},
        {5000, -5, 5501, "5.50 Mbit/s"},  // a negative fixed height means none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largestKbits);
        PushGraph graph;
        graph.resize(600, 300);
        graph.InitLines({{80, 6, 0x00FF0000}, {443, 6, 0x0000FF00}});
        graph.SetMaxGraphHeight(c.maxGraphHeight);
        // The first round puts half the value on both lines and the second puts the whole value on
        // port 80 alone, so the largest value is on one line only.
        FeedRound(graph, 100, c.largestKbits / 2, {80, 443});
        FeedRound(graph, 105, c.largestKbits, {80});
        EXPECT_EQ(graph.Scale(), c.scale);
        EXPECT_EQ(graph.TopLabel().toStdString(), c.topLabel);
    }
}

TEST_F(PushGraphScaleTest, TheLargestRatePossibleNeitherOverflowsTheScaleNorBreaksThePaint)
{
    PushGraph graph;
    graph.resize(600, 300);
    graph.InitLines({{kTotalLine, 0, 0x00000000}});
    graph.SetFocusTime(100);
    graph.Push(std::numeric_limits<std::uint64_t>::max(), kTotalLine);
    graph.Rescale();
    // The rate is stored as max / 128, so the scale can stay above it without reaching the uint64
    // limit.
    const std::uint64_t kbits = std::numeric_limits<std::uint64_t>::max() / 128;
    EXPECT_GT(graph.Scale(), kbits);
    EXPECT_EQ(graph.NewestTotal(), kbits);
    EXPECT_FALSE(Render(graph).isNull());
}

TEST_F(PushGraphScaleTest, NewestTotalIsTheLastPointOfTheTotalLine)
{
    PushGraph graph;
    graph.resize(600, 300);
    graph.InitLines({{80, 6, 0x00FF0000}, {kTotalLine, 0, 0x00000000}});
    FeedRound(graph, 100, 50, {80, kTotalLine});
    FeedRound(graph, 105, 12, {kTotalLine});
    EXPECT_EQ(graph.NewestTotal(), 12u);
    // Port 80 alone is fed at 110, so the total line gets a 0 padding point and that becomes its
    // newest value.
    FeedRound(graph, 110, 7, {80});  // no total this time: padded with 0
    EXPECT_EQ(graph.NewestTotal(), 0u);
}

TEST_F(PushGraphScaleTest, APlot500PixelsWideHolds101PointsAndTheNextPushesTheOldestOut)
{
    PushGraph graph;
    graph.InitLines({{80, 6, 0x00FF0000}, {443, 6, 0x0000FF00}});
    SizeForPlotWidth(graph, 500);
    // A 500-pixel plot shows 101 points, and the capacity reads one more.
    EXPECT_EQ(graph.Capacity(), 102);
    for (int i = 0; i < 101; ++i) FeedRound(graph, 1000 + i, 1, {80});
    ASSERT_EQ(graph.Lines()[0].points.size(), 101u);
    EXPECT_EQ(graph.Lines()[0].points.front().time, 1000);
    // No point has dropped off yet, so the grid has not moved.
    EXPECT_EQ(graph.GridOffset(), 0);

    // The 102nd round drops the oldest point from every line, including port 443, which only ever
    // held padding.
    FeedRound(graph, 1101, 1, {80});
    for (const PushGraphLine& line : graph.Lines()) {
        ASSERT_EQ(line.points.size(), 101u);
        EXPECT_EQ(line.points.front().time, 1001);
        EXPECT_EQ(line.points.back().time, 1101);
    }
}

TEST_F(PushGraphScaleTest, TheGridMovesLeftWithEveryPointThatDropsOff)
{
    PushGraph graph;
    graph.InitLines({{80, 6, 0x00FF0000}});
    SizeForPlotWidth(graph, 100);  // capacity 22: 21 points
    for (int i = 0; i < 21; ++i) FeedRound(graph, i + 1, 1, {80});
    // Each drop moves the grid 5 pixels left, and at -15 it wraps back to 0, so the offsets cycle
    // -5, -10, 0.
    const int expected[] = {-5, -10, 0, -5, -10, 0};
    for (int i = 0; i < 6; ++i) {
        FeedRound(graph, 100 + i, 1, {80});
        EXPECT_EQ(graph.GridOffset(), expected[i]) << "after drop " << i + 1;
    }
    // Shrinking the window drops several at once; the grid moves by all of them.
    SizeForPlotWidth(graph, 60);  // capacity 14: 13 points, 8 drop
    graph.Rescale();
    EXPECT_EQ(graph.Lines()[0].points.size(), 13u);
    // After six drops the offset was 0; eight more give (0 - 40) % 15, which is -10 under C++'s
    // truncating remainder.
    EXPECT_EQ(graph.GridOffset(), (0 - 8 * 5) % 15);
}

TEST_F(PushGraphScaleTest, PointsOfSeveralFeedsBetweenTwoPaintsStayInTheirColumns)
{
    PushGraph graph;
    graph.resize(600, 300);
    graph.InitLines({{80, 6, 0x00FF0000}, {443, 6, 0x0000FF00}});
    // Three feeds without a paint or rescale in between, 443 only in the last.
    graph.SetFocusTime(100);
    graph.Push(128, 80);
    graph.Rescale();
    graph.SetFocusTime(105);
    graph.Push(256, 80);
    graph.Rescale();
    graph.SetFocusTime(110);
    graph.Push(384, 443);
    graph.Rescale();
    Render(graph);

    const std::vector<Magnitude>& http = graph.Lines()[0].points;
    const std::vector<Magnitude>& https = graph.Lines()[1].points;
    // 128, 256 and 384 bytes per second are stored as 1, 2 and 3; each line holds a point at all
    // three times, zero where it had no push, and the render changes none of them.
    EXPECT_EQ(http, (std::vector<Magnitude>{{1, 100}, {2, 105}, {0, 110}}));
    EXPECT_EQ(https, (std::vector<Magnitude>{{0, 100}, {0, 105}, {3, 110}}));
}

TEST_F(PushGraphScaleTest, ATinyWindowKeepsACapacityOfAtLeastOnePointAndPaints)
{
    const QSize sizes[] = {{1, 1}, {10, 10}, {30, 80}, {60, 40}, {200, 20}, {20, 400}};
    for (const QSize& size : sizes) {
        // Packs width and height into one number, so 30 by 80 traces as 30080.
        SCOPED_TRACE(size.width() * 1000 + size.height());
        PushGraph graph;
        graph.InitLines({{80, 6, 0x00FF0000}, {kTopPortLine, 0, 0x0000FFFF}, {kTotalLine, 0, 0x00000000}});
        graph.resize(size);
        for (int i = 0; i < 5; ++i) FeedRound(graph, 100 + i, 100 + i, {80, kTopPortLine, kTotalLine});
        // A capacity of 2 still leaves room for one point.
        EXPECT_GE(graph.Capacity(), 2);
        const QImage image = Render(graph);
        EXPECT_EQ(image.size(), size);
        for (const PushGraphLine& line : graph.Lines()) {
            // Every line stays below the capacity, yet it keeps at least its newest point, from
            // time 104.
            EXPECT_LT(static_cast<int>(line.points.size()), graph.Capacity());
            EXPECT_GE(line.points.size(), 1u);  // the newest point survives
            EXPECT_EQ(line.points.back().time, 104);
        }
    }
}

TEST_F(PushGraphScaleTest, NumberTextGroupsThousands)
{
    struct Case {
        std::uint64_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"}, {100000, "100,000"}, {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    // Commas go every three digits, up to all 20 digits of the uint64 maximum.
    for (const Case& c : cases) EXPECT_EQ(GraphNumberText(c.value).toStdString(), c.text);
}

TEST_F(PushGraphScaleTest, UpdateLabelGivesTheFocusTimeOrZeros)
{
    // A zero time gives the all-zero text, and so does a new graph.
    EXPECT_EQ(UpdateLabelText(0).toStdString(), "Last update at 00:00:00 00/00/00");
    PushGraph graph;
    EXPECT_EQ(graph.UpdateLabel().toStdString(), "Last update at 00:00:00 00/00/00");

    const std::int64_t focus = 1700000000;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(focus);
    // Any other time is shown in local time, as hours:minutes:seconds followed by the system
    // locale's short date.
    const QString expected = "Last update at " + local.toString("HH:mm:ss") + " " +
                             QLocale::system().toString(local.date(), QLocale::ShortFormat);
    EXPECT_EQ(UpdateLabelText(focus), expected);
}

}  // namespace
}  // namespace qm::gui
