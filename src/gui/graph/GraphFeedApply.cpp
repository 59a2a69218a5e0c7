/*
 * Moves one graph feed onto the inbound and outbound graphs. The steps run in a fixed order:
 * optional clearing, stamping the focus time and rate state, line removals and additions, the
 * pushes, the rescale and the update label. Titles are chosen by firewall kind and set both as the
 * shown title and as the reset title.
 */
#include "gui/graph/GraphFeedApply.h"

namespace qm::gui {

GraphTitles GraphTitlesFor(const GlobalSettings& settings, bool fortiGate)
{
    // The left graph is the inbound one. The FortiGate settings apply when fortiGate is true, the
    // Cisco ones otherwise.
    const std::string& inbound = fortiGate ? settings.graphLeftFortinet : settings.graphLeftCisco;
    const std::string& outbound = fortiGate ? settings.graphRightFortinet : settings.graphRightCisco;
    return {QString::fromStdString(inbound), QString::fromStdString(outbound)};
}

void SetGraphTitles(PushGraph& inbound, PushGraph& outbound, const GraphTitles& titles)
{
    inbound.SetResetTitle(titles.inbound);
    inbound.SetTitle(titles.inbound);
    outbound.SetResetTitle(titles.outbound);
    outbound.SetTitle(titles.outbound);
}

namespace {

void ApplyLineChanges(PushGraph& graph, const GraphFeedResult& feed)
{
    // Removals come first, so a line that one feed both removes and adds ends up present.
    for (const std::int32_t port : feed.removedLines) graph.RemoveLine(port);
    // A line whose port, related key and related port already match is skipped, so feeding the
    // same additions twice adds no duplicates.
    for (const GraphLine& line : feed.addedLines)
        if (!graph.RelatedLineExists(line.port, line.relatedKey, line.relatedPort)) graph.AddLine(line);
}

}  // namespace

void ApplyGraphFeed(PushGraph& inbound, PushGraph& outbound, const qm::GraphFeedResult& feed, bool clearGraphs,
                    std::int64_t focusTime)
{
    for (PushGraph* graph : {&inbound, &outbound}) {
        if (clearGraphs) {
            graph->ClearPoints();
            graph->SetTitle(graph->ResetTitle());
        }
        // These are set before the pushes, because each Push stamps its point with the graph's
        // focus time and rates-known flag.
        graph->SetFocusTime(focusTime);
        graph->SetRatesKnown(feed.ratesKnown);
    }
    if (feed.fed) {
        ApplyLineChanges(inbound, feed);
        ApplyLineChanges(outbound, feed);
        for (const LinePush& push : feed.pushes) {
            inbound.Push(push.inbound, push.port, push.protocol);
            outbound.Push(push.outbound, push.port, push.protocol);
        }
        inbound.Rescale();
        outbound.Rescale();
    }
    // The label and the rescale each ask for a repaint; Qt folds them into one paint.
    inbound.SetUpdateLabel(UpdateLabelText(focusTime));
    outbound.SetUpdateLabel(UpdateLabelText(focusTime));
}

}  // namespace qm::gui
