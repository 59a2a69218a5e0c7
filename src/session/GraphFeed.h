#pragma once
// The graph feed of every loaded record: inbound and outbound bytes per second summed per
// (destination port, protocol), the totals the bandwidth alerts compare, the busiest
// inbound and outbound port, and the FTP data lines to add or drop. A computation only: the
// graph widget applies the line changes and pushes the values, the alerts take the totals.

#include "session/GraphLines.h"
#include "session/HiddenConnections.h"
#include "session/SessionRecord.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qm {

// Kilobits per second as shown and compared: bytes per second × 8 ÷ 1024, rounded down.
constexpr std::uint64_t KilobitsPerSecond(std::uint64_t bytesPerSecond)
{
    return bytesPerSecond / 128;  // the same quotient without overflowing the × 8
}

struct GraphFeedInput {
    const GraphLineSet* lines = nullptr;  // the inbound graph's lines (the outbound graph has the same)
    HideSwitches hide;
    MonitorEndpoint monitor;
    bool ftpFixup = true;  // the configuration's Fixup switch
};

// One (destination port, protocol) pair of the record: its sessions' rates summed, each
// pair on its own so the graph and the table agree about a port that carries two protocols.
struct PortRates {
    std::int32_t port = 0;
    std::int32_t protocol = 0;
    std::uint64_t rateIn = 0;  // bytes per second
    std::uint64_t rateOut = 0;

    bool operator==(const PortRates&) const = default;
};

// One value for each graph: under (port, protocol) for a line of the colour table or an FTP
// data line, then under kTopPortLine the busiest ports' rates and under kTotalLine the
// totals. Bytes per second; the graph converts to kilobits.
struct LinePush {
    std::int32_t port = 0;
    std::int32_t protocol = 0;
    std::uint64_t inbound = 0;
    std::uint64_t outbound = 0;

    bool operator==(const LinePush&) const = default;
};

struct GraphFeedResult {
    // False for a record without sessions: the graphs do not move and no alert is evaluated.
    bool fed = false;
    // False when no session of the record had been seen by an earlier poll (the first poll
    // after a Connect): its rates are unknown rather than zero, and the graphs leave a gap.
    bool ratesKnown = true;
    std::vector<PortRates> ports;  // ascending by port, then protocol
    // Every session but the monitor's own connection (when hidden) and ESP/IKE to the
    // firewall itself, whose traffic the tunnelled sessions already carry.
    std::uint64_t totalIn = 0;
    std::uint64_t totalOut = 0;
    // The first pair in port order with the highest rate; ESP/IKE to the firewall itself
    // does not count while the table hides it.
    TopPorts top;
    // FTP data line changes, in the order to apply them to both graphs: stale lines
    // removed (the last line of each port), then new lines added.
    std::vector<std::int32_t> removedLines;
    std::vector<GraphLine> addedLines;
    GraphLineSet lines;  // the line list after those changes
    std::vector<LinePush> pushes;

    std::uint64_t TotalInKbits() const { return KilobitsPerSecond(totalIn); }
    std::uint64_t TotalOutKbits() const { return KilobitsPerSecond(totalOut); }
};

// Linear in the number of sessions plus the sort of the distinct pairs; the snapshot is
// neither changed nor sorted.
GraphFeedResult FeedGraphsAndBandwidthAlerts(std::span<const SessionRecord> snapshot, const GraphFeedInput& input);

}  // namespace qm
