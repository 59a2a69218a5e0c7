#pragma once
// Applying one record's graph feed (computed by the record/replay thread) to the two graphs
// on the window's thread, and titling the graphs for the firewall shown.

#include "config/GlobalSettings.h"
#include "gui/graph/PushGraph.h"
#include "session/GraphFeed.h"

#include <QString>

#include <cstdint>

namespace qm::gui {

struct GraphTitles {
    QString inbound;
    QString outbound;
};

// "Graph.Left/Right.Fortinet" for a FortiGate, "Graph.Left/Right.Cisco" otherwise.
GraphTitles GraphTitlesFor(const GlobalSettings& settings, bool fortiGate);
// Sets both graphs' titles and the titles they take back on every reset.
void SetGraphTitles(PushGraph& inbound, PushGraph& outbound, const GraphTitles& titles);

// clearGraphs: both graphs are cleared and take their reset titles first. Then the FTP data
// lines the feed removed and added, the pushes (inbound values to the inbound graph,
// outbound to the outbound) at focusTime, the rescale and the update label; one repaint
// each. A feed of a record without sessions moves nothing.
void ApplyGraphFeed(PushGraph& inbound, PushGraph& outbound, const qm::GraphFeedResult& feed, bool clearGraphs,
                    std::int64_t focusTime);

}  // namespace qm::gui
