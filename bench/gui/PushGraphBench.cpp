// Repainting a full bandwidth graph: every line of the shipped colour table plus the
// busiest-port and total lines, as many points as a 1000-pixel-wide graph holds. The
// target is well under 5 ms per repaint, so two graphs redraw every record with room to
// spare.
#include "gui/graph/PushGraph.h"
#include "session/GraphLines.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// The colour table of the shipped configuration file, with the busiest-port and total lines.
std::vector<qm::SPortColour> BenchColourTable()
{
    return {
        {80, 6, 0x00FF0000},    {443, 6, 0x00008000},  {53, 17, 0x00008CFF},  {25, 6, 0x000000FF},
        {22, 6, 0x00800080},    {3389, 6, 0x0013458B}, {21, 6, 0x00808000},   {110, 6, 0x009314FF},
        {143, 6, 0x00008080},   {445, 6, 0x00808080},  {8080, 6, 0x00800000}, {1433, 6, 0x000B86B8},
        {123, 17, 0x00CD5A6A},  {993, 6, 0x0032CD32},  {qm::kTopPortLine, 0, 0x0000FFFF},
        {qm::kTotalLine, 0, 0x00000000},
    };
}

// A rate that changes from point to point and is zero now and then, so both segment kinds
// are drawn.
std::uint64_t BytesPerSecond(int line, int point)
{
    const std::uint64_t seed = static_cast<std::uint64_t>(line * 7919 + point * 104729);
    const std::uint64_t value = (seed * 2654435761u) % 400000;
    return (point + line) % 9 == 0 ? 0 : value;
}

void FeedOne(qm::gui::PushGraph& graph, int round)
{
    graph.SetFocusTime(1700000000 + 5 * static_cast<std::int64_t>(round));
    int index = 0;
    for (const qm::gui::PushGraphLine& line : std::vector<qm::gui::PushGraphLine>(graph.Lines()))
        graph.Push(BytesPerSecond(index++, round), line.port, line.protocol);
    graph.Rescale();
}

struct FullGraph {
    qm::gui::PushGraph graph;
    QImage image;
    int round = 0;

    FullGraph()
    {
        graph.InitLines(BenchColourTable());
        graph.SetTitle("INBOUND - Kbits/s over time by Service/Destination Port");
        graph.resize(1000, 300);
        while (round < graph.Capacity() + 5) FeedOne(graph, round++);
        image = QImage(graph.size(), QImage::Format_ARGB32_Premultiplied);
    }
};

void BM_PushGraphRepaintFull(benchmark::State& state)
{
    FullGraph full;
    full.graph.render(&full.image);  // first paint settles the points
    for (auto _ : state) {
        full.graph.render(&full.image);
        benchmark::DoNotOptimize(full.image.constBits());
    }
    state.counters["lines"] = static_cast<double>(full.graph.Lines().size());
    state.counters["points"] = static_cast<double>(full.graph.Lines().front().points.size());
}
BENCHMARK(BM_PushGraphRepaintFull)->Unit(benchmark::kMillisecond);

// The steady state of live viewing: one record's points in, the oldest out, one repaint.
void BM_PushGraphFeedAndRepaint(benchmark::State& state)
{
    FullGraph full;
    for (auto _ : state) {
        FeedOne(full.graph, full.round++);
        full.graph.render(&full.image);
        benchmark::DoNotOptimize(full.image.constBits());
    }
}
BENCHMARK(BM_PushGraphFeedAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
