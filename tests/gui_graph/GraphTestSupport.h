#pragma once
// What the graph tests share: a scratch data and configuration folder per test, sizing a
// graph to an exact plot width, rendering it and reading its pixels.

#include "gui/graph/PushGraph.h"
#include "testsupport/ScratchFolder.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace qm::gui::testing {

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(scratch_ / "data");
        std::filesystem::create_directories(scratch_ / "config");
        setenv("QM_DATA_DIR", (scratch_ / "data").c_str(), 1);
        setenv("QM_CONFIG_DIR", (scratch_ / "config").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QM_DATA_DIR");
        unsetenv("QM_CONFIG_DIR");
    }

    qm::testing::ScratchFolder scratch_;
};

// Makes the plot area exactly plotWidth pixels wide (the label column depends on the scale,
// so size after the values are in).
inline void SizeForPlotWidth(PushGraph& graph, int plotWidth, int height = 300)
{
    graph.resize(400, height);
    const int left = graph.Layout().plotLeft;
    graph.resize(left + plotWidth + 17, height);
}

inline QImage Render(PushGraph& graph)
{
    return graph.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor FromBgr(std::uint32_t bbggrr)
{
    return QColor(static_cast<int>(bbggrr & 0xFF), static_cast<int>((bbggrr >> 8) & 0xFF),
                  static_cast<int>((bbggrr >> 16) & 0xFF));
}

inline QColor PixelAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// One feed: every listed port gets the same value at the focus time, then the rescale.
inline void FeedRound(PushGraph& graph, std::int64_t focusTime, std::uint64_t kbits, std::initializer_list<std::int32_t> ports)
{
    graph.SetFocusTime(focusTime);
    for (const std::int32_t port : ports) graph.Push(kbits * 128, port);
    graph.Rescale();
}

// The y at which a value is plotted with the graph's current scale.
inline int PlotY(const PushGraph& graph, std::uint64_t kbits)
{
    const PushGraphLayout layout = graph.Layout();
    return layout.plotBottom - 1 - static_cast<int>(kbits * static_cast<std::uint64_t>(layout.PlotHeight()) / graph.Scale());
}

inline int PointX(const PushGraph& graph, int index)
{
    return graph.Layout().plotLeft + graph.PointStep() * index;
}

}  // namespace qm::gui::testing
