/*
 * Tests for SelectBusiestPorts, which ranks (port, protocol) pairs by their rate in one direction.
 * It keeps the given number of top pairs and reports the sum of the remaining busy pairs as
 * otherBytesPerSecond.
 */
#include "metrics/BusiestPorts.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace qm {
namespace {

// IP protocol numbers for TCP and UDP, as PortRates and PortBandwidth carry them.
constexpr std::int32_t kTcp = 6;
constexpr std::int32_t kUdp = 17;

TEST(BusiestPortsTest, KeepsTheBusiestPairsOfEachDirectionAndSumsTheRestAsOther)
{
    // Inbound rates rank 5000, 2000, 700, 100, 0; outbound rates rank 9000, 300, 200, 0, 0.
    const std::vector<PortRates> ports{
        {.port = 22, .protocol = kTcp, .rateIn = 100, .rateOut = 9000},
        {.port = 53, .protocol = kUdp, .rateIn = 700, .rateOut = 0},
        {.port = 443, .protocol = kTcp, .rateIn = 5000, .rateOut = 300},
        {.port = 443, .protocol = kUdp, .rateIn = 2000, .rateOut = 200},
        {.port = 8080, .protocol = kTcp, .rateIn = 0, .rateOut = 0},
    };
    // With a limit of 2, both 443 pairs lead the inbound list.
    const BusiestPorts in = SelectBusiestPorts(ports, TrafficDirection::Inbound, 2);
    EXPECT_EQ(in.top, (std::vector<PortBandwidth>{{443, kTcp, 5000}, {443, kUdp, 2000}}));
    // The inbound remainder is 700 from port 53 plus 100 from port 22, which gives 800.
    EXPECT_EQ(in.otherBytesPerSecond, 800u);

    const BusiestPorts out = SelectBusiestPorts(ports, TrafficDirection::Outbound, 2);
    EXPECT_EQ(out.top, (std::vector<PortBandwidth>{{22, kTcp, 9000}, {443, kTcp, 300}}));
    EXPECT_EQ(out.otherBytesPerSecond, 200u);

    // Pairs without traffic are neither listed nor counted; a high limit lists every busy pair.
    const BusiestPorts all = SelectBusiestPorts(ports, TrafficDirection::Outbound, 20);
    // Outbound, only 22/TCP, 443/TCP and 443/UDP have traffic. Port 53 sends nothing and 8080 is
    // idle both ways, so the list has three entries and nothing is left over.
    EXPECT_EQ(all.top.size(), 3u);
    EXPECT_EQ(all.otherBytesPerSecond, 0u);
    // An empty input gives a default-constructed result: no pairs and a zero remainder.
    EXPECT_EQ(SelectBusiestPorts({}, TrafficDirection::Inbound, 20), BusiestPorts{});
}

// A tie in rate is broken by the lower port number. The remainder stops at the uint64 maximum
// instead of wrapping around.
TEST(BusiestPortsTest, TiesGoToTheLowerPortAndOtherSaturates)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::vector<PortRates> ports{
        {.port = 9000, .protocol = kTcp, .rateIn = 50},
        {.port = 25, .protocol = kTcp, .rateIn = 50},
        {.port = 110, .protocol = kTcp, .rateIn = kMax},
        {.port = 143, .protocol = kTcp, .rateIn = kMax},
        {.port = 993, .protocol = kTcp, .rateIn = kMax},
    };
    const BusiestPorts in = SelectBusiestPorts(ports, TrafficDirection::Inbound, 1);
    EXPECT_EQ(in.top, (std::vector<PortBandwidth>{{110, kTcp, kMax}}));
    // Port 110 beats 143 and 993 at the same rate. The remainder, kMax + kMax + 50 + 50, would
    // overflow, so it is held at kMax.
    EXPECT_EQ(in.otherBytesPerSecond, kMax);

    const std::vector<PortRates> tied(ports.begin(), ports.begin() + 2);
    // Only ports 9000 and 25 are used here, both at 50, and 25 wins the single place.
    EXPECT_EQ(SelectBusiestPorts(tied, TrafficDirection::Inbound, 1).top, (std::vector<PortBandwidth>{{25, kTcp, 50}}));
}

}  // namespace
}  // namespace qm
