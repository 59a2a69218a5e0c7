#pragma once
// What the display build and the graph feed need to know of the inbound graph's lines:
// which (port, protocol) pairs have a line, each line's colour, the dynamic FTP data lines
// linked to port 21, and the busiest ports of the last feed. The graph widget owns the
// points; this is the line list it draws from.

#include "config/DisplayTables.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qm {

inline constexpr std::int32_t kTopPortLine = 0;       // the busiest port's line
inline constexpr std::int32_t kTotalLine = 100000;    // all traffic
inline constexpr std::int32_t kFtpControlPort = 21;
inline constexpr std::int32_t kProtocolTcp = 6;
inline constexpr std::uint32_t kWhite = 0x00FFFFFF;  // 0x00BBGGRR
// The points a graph shows at a usual width (1000 pixels at 5 pixels a point).
inline constexpr std::int32_t kGraphPointsShown = 200;

struct GraphLine {
    std::int32_t port = 0;
    std::int32_t protocol = 0;
    std::uint32_t colour = 0;       // 0x00BBGGRR
    std::uint32_t relatedKey = 0;   // FTP data line: the control session's key
    std::int32_t relatedPort = 0;   // FTP data line: 21
    // No point of this line's port on the graph is non-zero (stale FTP data lines are
    // removed only then): kept by NoteInboundTraffic, or set by a graph widget.
    bool allZero = true;
    // Feeds since the port last had inbound traffic; kNeverCarried when it never had any.
    std::int32_t feedsSinceTraffic = std::numeric_limits<std::int32_t>::max();

    bool operator==(const GraphLine&) const = default;
};

class GraphLineSet {
public:
    GraphLineSet() = default;
    explicit GraphLineSet(std::vector<GraphLine> lines);
    // One line per colour table entry, in table order.
    static GraphLineSet FromColourTable(const std::vector<SPortColour>& colours);

    const std::vector<GraphLine>& Lines() const { return lines_; }

    bool LineExists(std::int32_t port, std::int32_t protocol) const;
    bool HasPort(std::int32_t port) const;
    // Colour of the first line with this port and protocol / with this port.
    std::optional<std::uint32_t> PairColour(std::int32_t port, std::int32_t protocol) const;
    std::optional<std::uint32_t> LineColour(std::int32_t port) const;
    bool RelatedLineExists(std::int32_t port, std::uint32_t relatedKey, std::int32_t relatedPort) const;

    void AddLine(const GraphLine& line);
    // After a feed: the ports that got a non-zero inbound point. A line counts as all zero
    // once its port has carried nothing for the last pointsShown feeds, the points a graph
    // holds, so the engine knows without a widget when a line's traffic has scrolled away.
    void NoteInboundTraffic(const std::unordered_set<std::int32_t>& portsWithTraffic, std::int32_t pointsShown);
    // Removes the last line with this port; false when there is none.
    bool RemoveLine(std::int32_t port);

private:
    static std::uint64_t PairKey(std::int32_t port, std::int32_t protocol);
    void Reindex();

    std::vector<GraphLine> lines_;
    std::unordered_map<std::uint64_t, std::size_t> firstByPair_;
    std::unordered_map<std::int32_t, std::size_t> firstByPort_;
};

// The busiest inbound and outbound (port, protocol) of the last graph feed; 0 when none.
struct TopPort {
    std::int32_t port = 0;
    std::int32_t protocol = 0;
    std::uint64_t rate = 0;  // bytes per second

    bool operator==(const TopPort&) const = default;
};

struct TopPorts {
    TopPort in;
    TopPort out;

    // The session belongs to a top port: its destination port is one and its protocol is
    // that port's, or the top port stands for several protocols.
    bool Contains(std::int32_t dstPort, std::int32_t protocol) const;
};

}  // namespace qm
