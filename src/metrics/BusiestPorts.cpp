/*
 * Ranks the (port, protocol) pairs of one traffic direction by rate, keeps the busiest up to a
 * limit in a fixed order and adds the rest into one saturating total. Pairs with no rate in that
 * direction are dropped before ranking.
 */
#include "metrics/BusiestPorts.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    // Clamps instead of wrapping: the maximum minus 5, plus 10, gives the maximum.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

BusiestPorts SelectBusiestPorts(std::span<const PortRates> ports, TrafficDirection direction, std::size_t limit)
{
    std::vector<PortBandwidth> busy;
    for (const PortRates& pair : ports) {
        const std::uint64_t rate = direction == TrafficDirection::Inbound ? pair.rateIn : pair.rateOut;
        if (rate > 0) busy.push_back({pair.port, pair.protocol, rate});
    }
    // A strict total order (rate down, then port, then protocol up) makes the cut and the output
    // deterministic even when rates tie.
    const auto busier = [](const PortBandwidth& a, const PortBandwidth& b) {
        if (a.bytesPerSecond != b.bytesPerSecond) return a.bytesPerSecond > b.bytesPerSecond;
        return a.port != b.port ? a.port < b.port : a.protocol < b.protocol;
    };
    BusiestPorts result;
    const std::size_t kept = std::min(limit, busy.size());
    // Partitions so that the first kept entries are the busiest under that order; e.g. rates 5, 9,
    // 5 on ports 80, 22, 443 with limit 2 keep 9 and port 80's 5, and port 443's 5 goes to other.
    std::nth_element(busy.begin(), busy.begin() + static_cast<std::ptrdiff_t>(kept), busy.end(), busier);
    for (auto rest = busy.begin() + static_cast<std::ptrdiff_t>(kept); rest != busy.end(); ++rest)
        result.otherBytesPerSecond = SaturatingAdd(result.otherBytesPerSecond, rest->bytesPerSecond);
    busy.resize(kept);
    // Only the kept prefix is sorted; a limit of 0 keeps nothing and sends everything to other.
    std::sort(busy.begin(), busy.end(), busier);
    result.top = std::move(busy);
    return result;
}

}  // namespace qm
