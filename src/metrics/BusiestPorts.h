#pragma once
// The busiest service ports of one direction, so that a firewall's per-port series stay few:
// the top ports by rate, each (destination port, protocol) pair on its own as the graphs
// keep them, and everything else summed as "other".

#include "session/GraphFeed.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qm {

enum class TrafficDirection { Inbound, Outbound };

struct PortBandwidth {
    std::int32_t port = 0;
    std::int32_t protocol = 0;
    std::uint64_t bytesPerSecond = 0;

    bool operator==(const PortBandwidth&) const = default;
};

struct BusiestPorts {
    std::vector<PortBandwidth> top;  // busiest first; ties in port, then protocol order
    std::uint64_t otherBytesPerSecond = 0;

    bool operator==(const BusiestPorts&) const = default;
};

// At most limit pairs with traffic in that direction; pairs without traffic are left out
// of both the top and "other". Linear in the number of pairs.
BusiestPorts SelectBusiestPorts(std::span<const PortRates> ports, TrafficDirection direction, std::size_t limit);

}  // namespace qm
