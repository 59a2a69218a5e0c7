// What the graph paints, read back from the pixels of an offscreen rendering.
#include "GraphTestSupport.h"

#include "gui/graph/PushGraph.h"

#include <gtest/gtest.h>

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

// The plot background that the pixel checks expect wherever no line, grid or axis is drawn.
const QColor kBackground(128, 128, 128);

class PushGraphPaintTest : public GraphTest {
protected:
    // Filled wide, then narrowed so that the points fill the plot exactly: the newest at
    // its right edge. (Sizing first would let a growing label column push points out.)
    static void FitPlotTo(PushGraph& graph, int points)
    {
        // A plot this wide spans points - 1 steps, so the first point lands on the left edge and
        // the newest on plotRight.
        SizeForPlotWidth(graph, graph.PointStep() * (points - 1));
        graph.Rescale();
        // The capacity is one more than the number of points the plot shows.
        ASSERT_EQ(graph.Capacity(), points + 1);
    }

    static void FillGraph(PushGraph& graph, std::uint64_t kbits, int points = 40)
    {
        // This is wide enough for every point fed next to fit before the plot is narrowed.
        graph.resize(2000, 300);
        for (int i = 0; i < points; ++i) FeedRound(graph, 1000 + i, kbits, {80});
        FitPlotTo(graph, points);
    }
};

TEST_F(PushGraphPaintTest, TheNewestPointIsDrawnAtTheRightEdgeInTheLineColour)
{
    // Colours are 0x00BBGGRR.
    const struct {
        // For example, 0x0000A5FF reads as R 0xFF, G 0xA5 and B 0, which gives (255, 165, 0).
        std::uint32_t bgr;
        QColor rgb;
    } cases[] = {
        {0x000000FF, QColor(255, 0, 0)},
        {0x0000FF00, QColor(0, 255, 0)},
        {0x00FF0000, QColor(0, 0, 255)},
        {0x0000A5FF, QColor(255, 165, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bgr);
        PushGraph graph;
        graph.AddLine(80, 6, c.bgr);
        FillGraph(graph, 100);
        const PushGraphLayout layout = graph.Layout();
        const int newest = static_cast<int>(graph.Lines()[0].points.size()) - 1;
        // FitPlotTo put the newest point exactly on the plot's right edge.
        ASSERT_EQ(PointX(graph, newest), layout.plotRight);

        const QImage image = Render(graph);
        const int y = PlotY(graph, 100);
        EXPECT_EQ(PixelAt(image, layout.plotRight, y), FromBgr(c.bgr));
        // Two pixels left of the edge is still on the flat line, so the line colour shows there
        // too.
        EXPECT_EQ(PixelAt(image, layout.plotRight - 2, y), c.rgb);
        // Between the line and the plot bottom: the background.
        EXPECT_EQ(PixelAt(image, layout.plotRight - 2, (y + layout.plotBottom) / 2 + 1), kBackground);
    }
}

TEST_F(PushGraphPaintTest, ScrollingMovesThePointsLeft)
{
    PushGraph graph;
    const std::uint32_t colour = 0x000000FF;
    graph.AddLine(80, 6, colour);
    graph.AddLine(kTotalLine, 0, 0x00000000);  // keeps the scale up while the spike scrolls
    graph.resize(2000, 300);
    const int points = 40;
    const int spike = 20;
    for (int i = 0; i < points; ++i) {
        graph.SetFocusTime(1000 + i);
        // 500 * 128 bytes per second is stored as 500 kbit/s at index 20 only; the total line at
        // 600 holds the scale, and with it the spike's y.
        graph.Push(i == spike ? 500 * 128 : 0, 80);
        graph.Push(600 * 128, kTotalLine);
        graph.Rescale();
    }
    // After this, all 40 points fill the plot and the capacity is used up.
    FitPlotTo(graph, points);
    const int peakY = PlotY(graph, 500);
    QImage image = Render(graph);
    ASSERT_EQ(PixelAt(image, PointX(graph, spike), peakY), FromBgr(colour));
    ASSERT_NE(PixelAt(image, PointX(graph, spike - 1), peakY), FromBgr(colour));

    // With the plot full, one more point drops the oldest, so every point shifts one column left
    // and the spike moves to index 19.
    graph.SetFocusTime(2000);
    graph.Push(0, 80);
    graph.Push(600 * 128, kTotalLine);
    graph.Rescale();
    image = Render(graph);
    EXPECT_EQ(PixelAt(image, PointX(graph, spike - 1), peakY), FromBgr(colour));
    EXPECT_NE(PixelAt(image, PointX(graph, spike), peakY), FromBgr(colour));
    EXPECT_EQ(graph.Lines()[0].points[spike - 1].value, 500u);
}

TEST_F(PushGraphPaintTest, ZeroStretchesAreThinWhiteAndRisesAreInTheLineColour)
{
    PushGraph graph;
    const std::uint32_t colour = 0x00FF0000;
    graph.AddLine(80, 6, colour);
    SizeForPlotWidth(graph, 200);
    const std::uint64_t values[] = {0, 0, 0, 100, 0, 0, 0};
    // Seven points, 0 0 0 100 0 0 0, one second apart.
    for (std::size_t i = 0; i < std::size(values); ++i) FeedRound(graph, 1000 + static_cast<int>(i), values[i], {80});
    const PushGraphLayout layout = graph.Layout();
    const QImage image = Render(graph);
    // The bottom pixel row of the plot, where a zero value is drawn.
    const int zeroY = layout.plotBottom - 1;
    // Between points 0 and 1 (both zero): one white pixel row, the background above it.
    const int x01 = PointX(graph, 0) + 2;
    EXPECT_EQ(PixelAt(image, x01, zeroY), QColor(255, 255, 255));
    EXPECT_EQ(PixelAt(image, x01, zeroY - 2), kBackground);
    // The segments into and out of the non-zero point are 3 pixels wide in the colour.
    EXPECT_EQ(PixelAt(image, PointX(graph, 3), PlotY(graph, 100)), FromBgr(colour));
    // The 3-pixel segments rising to and falling from point 3 also cover the row just above the
    // bottom at points 2 and 4.
    EXPECT_EQ(PixelAt(image, PointX(graph, 2), zeroY - 1), FromBgr(colour));
    EXPECT_EQ(PixelAt(image, PointX(graph, 4), zeroY - 1), FromBgr(colour));
    // Between points 5 and 6: thin again.
    EXPECT_EQ(PixelAt(image, PointX(graph, 5) + 2, zeroY - 2), kBackground);
}

TEST_F(PushGraphPaintTest, AValueAboveTheFixedHeightIsDrawnAtTheTop)
{
    PushGraph graph;
    const std::uint32_t colour = 0x000000FF;
    graph.AddLine(80, 6, colour);
    graph.AddLine(443, 6, 0x0000FF00);
    // With a fixed height of 1000 kbit/s the scale stays at 1000, even though port 80 carries
    // 5000.
    graph.SetMaxGraphHeight(1000);
    SizeForPlotWidth(graph, 600);  // the texts above the plot stay clear of its left end
    for (int i = 0; i < 5; ++i) {
        graph.SetFocusTime(100 + i);
        graph.Push(5000 * 128, 80);
        graph.Push(500 * 128, 443);
        graph.Rescale();
    }
    EXPECT_EQ(graph.Scale(), 1000u);
    const PushGraphLayout layout = graph.Layout();
    const QImage image = Render(graph);
    // The value above the scale is clipped to the top row of the plot; three rows higher is
    // background.
    EXPECT_EQ(PixelAt(image, PointX(graph, 2), layout.plotTop - 1), FromBgr(colour));
    EXPECT_EQ(PixelAt(image, PointX(graph, 2), layout.plotTop - 4), kBackground);
    // Port 443 at 500 kbit/s is half of the 1000 scale, so its line sits half a plot height above
    // the bottom row.
    const int halfY = layout.plotBottom - 1 - layout.PlotHeight() / 2;
    EXPECT_EQ(PixelAt(image, PointX(graph, 2), halfY), QColor(0, 255, 0));
}

TEST_F(PushGraphPaintTest, ASinglePointRisesFromThePlotBottom)
{
    PushGraph graph;
    const std::uint32_t colour = 0x000000FF;
    graph.AddLine(80, 6, colour);
    graph.resize(400, 300);
    FeedRound(graph, 100, 50, {80});
    const PushGraphLayout layout = graph.Layout();
    const QImage image = Render(graph);
    // The only point sits at the plot's left edge, and its line rises from the bottom up to the
    // value.
    const int x = layout.plotLeft;
    EXPECT_EQ(PixelAt(image, x + 1, PlotY(graph, 50)), FromBgr(colour));
    EXPECT_EQ(PixelAt(image, x + 1, (PlotY(graph, 50) + layout.plotBottom) / 2), FromBgr(colour));
}

TEST_F(PushGraphPaintTest, AnEmptyGraphPaintsBackgroundGridAndNoLine)
{
    PushGraph graph;
    graph.AddLine(80, 6, 0x000000FF);
    graph.resize(400, 300);
    const PushGraphLayout layout = graph.Layout();
    const QImage image = Render(graph);
    EXPECT_EQ(PixelAt(image, layout.plotLeft + 7, layout.plotTop + 7), kBackground);
    // A horizontal grid line runs along the bottom row and a vertical one 15 pixels right of the
    // axis.
    EXPECT_EQ(PixelAt(image, layout.plotLeft + 7, layout.plotBottom - 1), QColor(255, 255, 255));  // grid
    EXPECT_EQ(PixelAt(image, layout.plotLeft + 15, layout.plotTop + 7), QColor(255, 255, 255));     // grid
    EXPECT_EQ(PixelAt(image, layout.plotLeft, layout.plotTop + 7), QColor(255, 255, 255));          // axis
}

}  // namespace
}  // namespace qm::gui
