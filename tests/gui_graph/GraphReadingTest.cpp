// What makes the graphs readable at a glance: rates in the unit that suits them, lines that
// stand out from the background, time labels that never overlap, gaps in the recording
// shown as gaps, the readout under the pointer and the mark of the point the table shows.
#include "GraphTestSupport.h"

#include "config/ColourNames.h"
#include "config/ConfigurationFile.h"
#include "gui/graph/LineContrast.h"
#include "gui/graph/PushGraph.h"
#include "gui/graph/RateText.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace qm::gui {
namespace {

using testing::FeedRound;
using testing::FromBgr;
using testing::GraphTest;
using testing::PixelAt;
using testing::PlotY;
using testing::PointX;
using testing::Render;
using testing::SizeForPlotWidth;

// The colour these tests take as the plot background, in the same 0x00BBGGRR form that FromBgr
// reads.
constexpr std::uint32_t kGraphBackground = 0x00808080;

// Below 1000 kbit/s the text is a whole number of kbit/s. Above that the value is divided by 1000
// per unit and shown with three significant digits. When rounding reaches 1000, the text moves up
// a unit: 999500 gives "1.00 Gbit/s", and 99950 gives "100 Mbit/s" rather than "99.95". Past
// Tbit/s the number simply grows: max/128 kbit/s is 144115188 Tbit/s.
TEST(RateTextTest, ScalesToTheUnitThatReadsBest)
{
    const struct {
        std::uint64_t kbits;
        const char* text;
    } cases[] = {
        {0, "0 kbit/s"},
        {7, "7 kbit/s"},
        {999, "999 kbit/s"},
        {1000, "1.00 Mbit/s"},
        {1234, "1.23 Mbit/s"},
        {12345, "12.3 Mbit/s"},
        {99949, "99.9 Mbit/s"},
        {99950, "100 Mbit/s"},
        {999499, "999 Mbit/s"},
        {999500, "1.00 Gbit/s"},  // never "1000 Mbit/s"
        {2562192, "2.56 Gbit/s"},
        {4523453000, "4.52 Tbit/s"},
        {std::numeric_limits<std::uint64_t>::max() / 128, "144115188 Tbit/s"},
    };
    // The streamed kbits value names the failing case.
    for (const auto& c : cases) EXPECT_EQ(RateText(c.kbits).toStdString(), c.text) << c.kbits;
    // An axis labels all its values in the unit of its top; its bottom is a bare 0.
    const RateUnit giga = RateUnitFor(2562192);
    // Fixed to the giga unit of a 2562192 top, 854064 reads as 0.85 with two decimals, not three
    // significant digits.
    EXPECT_EQ(RateTextIn(854064, giga).toStdString(), "0.85 Gbit/s");
    EXPECT_EQ(RateTextIn(0, giga).toStdString(), "0");
}

TEST_F(GraphTest, AxisLabelsCarryTheUnitOfTheScale)
{
    PushGraph graph;
    graph.resize(600, 300);
    graph.InitLines({{kTotalLine, 0, 0x00000000}});
    FeedRound(graph, 100, 2329265, {kTotalLine});  // scale 2,562,192 kbit/s
    // Four labels at the top, two thirds, one third and zero of the scale: 2562192 → 2.56, 1708128
    // → 1.71, 854064 → 0.85, then "0".
    EXPECT_EQ(graph.AxisLabels(), (QStringList{"2.56 Gbit/s", "1.71 Gbit/s", "0.85 Gbit/s", "0"}));
    // The label column holds the widest of them.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    EXPECT_GE(graph.Layout().labelColumnWidth, QFontMetrics(font).horizontalAdvance(QStringLiteral("2.56 Gbit/s")));
}

TEST(LineContrastTest, ColoursTooCloseToTheBackgroundAreShiftedUntilTheyStandOut)
{
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"gray", false},      {"dimgray", false}, {"darkgray", false}, {"slategray", false},
        {"red", true},        {"blue", true},   {"black", true},     {"yellow", true},
        {"darkorange", true}, {"olive", true},  {"white", true},
    };
    // Greys near the background must come back changed, and other colours unchanged. Either way
    // the drawn colour is at least kMinimumLineContrast away from the background.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t colour = ColourFromName(c.name);
        const std::uint32_t drawn = ContrastingLineColour(colour, kGraphBackground);
        EXPECT_EQ(drawn == colour, c.kept);
        EXPECT_GE(ColourDifference(drawn, kGraphBackground), kMinimumLineContrast);
    }
    // The background itself never comes back.
    EXPECT_NE(ContrastingLineColour(kGraphBackground, kGraphBackground), kGraphBackground);
}

TEST_F(GraphTest, EveryShippedColourIsDrawnVisiblyAndTheTotalAndBusiestLinesExist)
{
    // Reads the colour table from the shipped profile in the source tree, so a colour added there
    // too close to the background fails here.
    const std::optional<ProfileFile> file =
        ProfileFile::Load(std::filesystem::path(QM_SOURCE_DIR) / "share" / "Quillmarten.ini");
    ASSERT_TRUE(file.has_value());
    const std::vector<SPortColour> colours = ReadDisplayTables(&*file).Colours();
    PushGraph graph;
    graph.InitLines(colours);
    bool total = false;
    bool busiest = false;
    for (const PushGraphLine& line : graph.Lines()) {
        SCOPED_TRACE(line.port);
        // DrawnColour is the colour after the contrast shift, which is what actually gets painted.
        EXPECT_GE(ColourDifference(graph.DrawnColour(line.colour), kGraphBackground), kMinimumLineContrast);
        total = total || line.port == kTotalLine;
        busiest = busiest || line.port == kTopPortLine;
    }
    // The streamed text is the reason the total line must be present in the shipped table.
    EXPECT_TRUE(total) << "the total field's tooltip names its line on the graph";
    EXPECT_TRUE(busiest);
}

TEST_F(GraphTest, AGreyLineIsPaintedInItsShiftedColour)
{
    PushGraph graph;
    const std::uint32_t grey = ColourFromName("gray");
    // Ten equal points at 100 kbit/s draw a flat line at PlotY(graph, 100).
    graph.AddLine(445, 6, grey);
    SizeForPlotWidth(graph, 200);
    for (int i = 0; i < 10; ++i) FeedRound(graph, 1000 + i, 100, {445});
    const QImage image = Render(graph);
    const QColor painted = PixelAt(image, PointX(graph, 5) + 2, PlotY(graph, 100));
    // The pixel two to the right of point 5 must be the shifted grey, never the background.
    EXPECT_EQ(painted, FromBgr(graph.DrawnColour(grey)));
    EXPECT_NE(painted, FromBgr(kGraphBackground));
}

TEST_F(GraphTest, TimeLabelsAreSpacedByTheirWidthAndStayWithTheirPoints)
{
    PushGraph graph;
    graph.AddLine(80, 6, 0x000000FF);
    graph.resize(1000, 300);
    // 300 points five seconds apart fill a 1000-pixel graph.
    for (int i = 0; i < 300; ++i) FeedRound(graph, 1700000000 + 5 * i, 10, {80});
    const PushGraphLayout layout = graph.Layout();
    const std::vector<int> labelled = graph.TimeLabelIndexes(layout);
    ASSERT_GE(labelled.size(), 3u);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    const QFontMetrics labelMetrics(font);
    const int widest = labelMetrics.horizontalAdvance(QStringLiteral("00:00:00"));
    // The pixel distance between consecutive labelled points must exceed the widest time text, so
    // no two labels touch.
    for (std::size_t k = 1; k < labelled.size(); ++k)
        EXPECT_GT((labelled[k] - labelled[k - 1]) * graph.PointStep(), widest) << "labels " << k - 1 << " and " << k;
    // The last label ends inside the graph.
    EXPECT_LE(PointX(graph, labelled.back()) + widest, graph.width());

    // One more record scrolls everything left by one point: the labels go with their points.
    const std::int64_t labelledTime = graph.Lines()[0].points[static_cast<std::size_t>(labelled[1])].time;
    FeedRound(graph, 1700000000 + 5 * 300, 10, {80});
    std::vector<std::int64_t> labelledAfter;
    for (const int index : graph.TimeLabelIndexes(graph.Layout()))
        labelledAfter.push_back(graph.Lines()[0].points[static_cast<std::size_t>(index)].time);
    // That same time is still labelled afterwards, so labels are chosen by point rather than by a
    // fixed pixel position.
    EXPECT_NE(std::find(labelledAfter.begin(), labelledAfter.end(), labelledTime), labelledAfter.end());
}

TEST_F(GraphTest, AGapInTheRecordingIsAGapNotADropToZero)
{
    PushGraph graph;
    const std::uint32_t colour = 0x000000FF;
    graph.AddLine(80, 6, colour);
    SizeForPlotWidth(graph, 200);
    // Every 5 seconds, then nothing for ten minutes, then every 5 seconds again.
    for (int i = 0; i < 10; ++i) FeedRound(graph, 1000 + 5 * i, 100, {80});
    for (int i = 0; i < 10; ++i) FeedRound(graph, 1645 + 5 * i, 100, {80});
    EXPECT_FALSE(graph.GapBefore(9));
    EXPECT_TRUE(graph.GapBefore(10));
    EXPECT_FALSE(graph.GapBefore(11));
    const QImage image = Render(graph);
    const int y = PlotY(graph, 100);
    // The line runs on both sides of the gap, but not across it.
    EXPECT_EQ(PixelAt(image, PointX(graph, 8) + 2, y), FromBgr(colour));
    EXPECT_EQ(PixelAt(image, PointX(graph, 12) + 2, y), FromBgr(colour));
    // Between points 9 and 10, three rows around the line's y carry no line colour.
    for (int dy = -1; dy <= 1; ++dy) EXPECT_NE(PixelAt(image, PointX(graph, 9) + 3, y + dy), FromBgr(colour));
    // The first poll after a Connect has no rates: a gap too, not a fall to zero.
    PushGraph reconnected;
    reconnected.AddLine(80, 6, colour);
    SizeForPlotWidth(reconnected, 200);
    // Point 6 is marked as having no rates and is pushed as zero. The gap then covers both its
    // sides: before 6 and before 7.
    for (int i = 0; i < 12; ++i) {
        reconnected.SetRatesKnown(i != 6);
        FeedRound(reconnected, 1000 + 5 * i, i == 6 ? 0 : 100, {80});
    }
    EXPECT_TRUE(reconnected.GapBefore(6));
    EXPECT_TRUE(reconnected.GapBefore(7));
    EXPECT_FALSE(reconnected.GapBefore(8));
    const QImage reconnectedImage = Render(reconnected);
    const PushGraphLayout layout = reconnected.Layout();
    // From just past point 5 to just before point 7, no pixel down to the row above the plot
    // bottom is the line colour, so the unknown zero is not drawn.
    for (int x = PointX(reconnected, 5) + 3; x <= PointX(reconnected, 7) - 3; ++x)
        for (int y = layout.plotTop; y < layout.plotBottom - 1; ++y)
            ASSERT_NE(PixelAt(reconnectedImage, x, y), FromBgr(colour)) << x << "," << y;
    // The first known point after the gap shows as a dot until the next one joins it.
    PushGraph dot;
    dot.AddLine(80, 6, colour);
    SizeForPlotWidth(dot, 200);
    // Point 7 is the first known point after the gap and also the last point, so it has no
    // neighbour to join and must still show.
    for (int i = 0; i < 8; ++i) {
        dot.SetRatesKnown(i != 6);
        FeedRound(dot, 1000 + 5 * i, 100, {80});
    }
    EXPECT_EQ(PixelAt(Render(dot), PointX(dot, 7), PlotY(dot, 100)), FromBgr(colour));
    // Near the bottom at point 6, the readout's last line explains the missing rates.
    const GraphReadout unknown = reconnected.ReadoutAt(PointX(reconnected, 6), layout.plotBottom - 2);
    EXPECT_EQ(reconnected.ReadoutText(unknown).back(), "No rates: the first poll after connecting");

    // A late poll is no gap.
    PushGraph late;
    late.AddLine(80, 6, colour);
    late.resize(600, 300);
    // Intervals of 5, 5, 9, 5 and 5 seconds: a 9-second late poll is not a gap.
    for (const int time : {1000, 1005, 1010, 1019, 1024, 1029}) FeedRound(late, time, 100, {80});
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FALSE(late.GapBefore(i)) << i;
    // Nor at a one-second interval, where a slow poll easily takes three.
    PushGraph fast;
    fast.AddLine(80, 6, colour);
    fast.resize(600, 300);
    // Intervals of 1, 1, 4, 1, 1, 1 and 21 seconds: the 4-second step is not a gap, but the
    // 21-second one before point 7 is.
    for (const int time : {1000, 1001, 1002, 1006, 1007, 1008, 1009, 1030}) FeedRound(fast, time, 100, {80});
    for (std::size_t i = 0; i < 7; ++i) EXPECT_FALSE(fast.GapBefore(i)) << i;
    EXPECT_TRUE(fast.GapBefore(7));
}

class GraphReadoutTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        // Port 443 is named "Secure Web (HTTPS)" and every other port "Web (HTTP)".
        graph_.InitLines({{80, 6, 0x000000FF}, {443, 6, 0x0000FF00}, {kTotalLine, 0, 0x00000000}});
        graph_.SetPortNamer([](std::int32_t port, std::int32_t) {
            return port == 443 ? QStringLiteral("Secure Web (HTTPS)") : QStringLiteral("Web (HTTP)");
        });
        graph_.resize(600, 300);
        // Twenty rounds five seconds apart, with port 80 at 100, port 443 at 2500 and the total at
        // 2600 kbit/s.
        for (int i = 0; i < 20; ++i) {
            graph_.SetFocusTime(1700000000 + 5 * i);
            graph_.Push(100 * 128, 80);
            graph_.Push(2500 * 128, 443);
            graph_.Push(2600 * 128, kTotalLine);
            graph_.Rescale();
        }
    }
    // The x of a point, the same formula as PointX.
    int XOf(int index) const { return graph_.Layout().plotLeft + graph_.PointStep() * index; }

    PushGraph graph_;
};

TEST_F(GraphReadoutTest, NamesTheLineUnderThePointerWithItsValueAndTime)
{
    // Two pixels below port 80's line at point 7 still counts as on that line.
    const GraphReadout readout = graph_.ReadoutAt(XOf(7), PlotY(graph_, 100) + 2);
    ASSERT_EQ(readout.index, 7);
    // Point 7 is 1700000000 + 5 × 7.
    EXPECT_EQ(readout.time, 1700000035);
    EXPECT_EQ(readout.port, 80);
    EXPECT_EQ(readout.kbits, 100u);
    ASSERT_TRUE(readout.totalKbits.has_value());
    const QStringList text = graph_.ReadoutText(readout);
    ASSERT_EQ(text.size(), 3);
    EXPECT_TRUE(text[0].startsWith(QDateTime::fromSecsSinceEpoch(1700000035).toString(QStringLiteral("HH:mm:ss"))));
    EXPECT_EQ(text[1], "Port 80 Web (HTTP): 100 kbit/s");
    // The total line is named by its role, and 2600 kbit/s reads as 2.60 Mbit/s.
    EXPECT_EQ(text[2], "All traffic: 2.60 Mbit/s");

    // Where the busiest-port line lies on a service's line, the service is named.
    PushGraph drawnOver;
    drawnOver.InitLines({{kTopPortLine, 0, 0x0000FFFF}, {443, 6, 0x0000FF00}});
    drawnOver.resize(600, 300);
    for (int i = 0; i < 5; ++i) {
        drawnOver.SetFocusTime(1700000000 + 5 * i);
        drawnOver.Push(2500 * 128, kTopPortLine);
        drawnOver.Push(2500 * 128, 443);
        drawnOver.Rescale();
    }
    // Both lines hold the same values, so they are drawn on top of each other. The readout names
    // port 443 rather than the busiest-port line.
    EXPECT_EQ(drawnOver.ReadoutAt(drawnOver.Layout().plotLeft + 10, PlotY(drawnOver, 2500)).port, 443);

    // Near another line, that line; far from every line, the time and the total only.
    EXPECT_EQ(graph_.ReadoutAt(XOf(7), PlotY(graph_, 2500)).port, 443);
    // At 1300, halfway between 100 and 2500, no line is close enough, so only the time and the
    // total remain.
    const GraphReadout between = graph_.ReadoutAt(XOf(7), PlotY(graph_, 1300));
    EXPECT_EQ(graph_.ReadoutText(between).size(), 2);
    // Point 25 lies past the 20 points, so the readout has no index.
    EXPECT_EQ(graph_.ReadoutAt(XOf(25), 100).index, -1);
}

TEST_F(GraphReadoutTest, FollowsThePointerAndLeavesWithIt)
{
    // Mouse events go to a shown, exposed widget.
    graph_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph_));
    const QPoint at(XOf(10), PlotY(graph_, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(at), graph_.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&graph_, &move);
    // The readout box is light yellow.
    const auto boxShown = [this] {
        const QImage image = Render(graph_);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(255, 255, 225)) return true;
        return false;
    };
    EXPECT_TRUE(boxShown());
    QEvent leave(QEvent::Leave);
    // The Leave event must take the box away again.
    QApplication::sendEvent(&graph_, &leave);
    EXPECT_FALSE(boxShown());
}

TEST_F(GraphReadoutTest, ThePointTheTableShowsIsMarkedUntilTheGraphsAreCleared)
{
    // Marks point 12 as the one the table shows.
    graph_.SetViewedTime(1700000000 + 5 * 12);
    const PushGraphLayout layout = graph_.Layout();
    // Halfway between the plot top and the total line, above all three lines, so a yellow pixel
    // there can only be the mark.
    const int y = (layout.plotTop + PlotY(graph_, 2600)) / 2;  // above every line
    bool marked = false;
    const QImage image = Render(graph_);
    // Looks up to 12 rows down for the pure yellow of the mark.
    for (int dy = 0; dy < 12 && !marked; ++dy) marked = PixelAt(image, XOf(12), y + dy) == QColor(255, 255, 0);
    EXPECT_TRUE(marked);
    graph_.ClearPoints();
    // Clearing the points also forgets the viewed time.
    EXPECT_EQ(graph_.ViewedTime(), 0);
}

}  // namespace
}  // namespace qm::gui
