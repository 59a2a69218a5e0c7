/*
 * Builds the fixed site plan and the address arithmetic around it. MakeNetworkPlan lays out the
 * uplinks, the published DMZ servers and the name table. InsideClientAddress maps a client index
 * onto wired or wireless networks, and IsPublicUnicast screens drawn addresses against the
 * non-public blocks. The IPv6 helpers derive a host's IPv6 address from its IPv4 one, so a
 * dual-stack session keeps the same hosts in both families.
 */
#include "model/NetworkPlan.h"

#include <arpa/inet.h>

namespace qm::fwsim {
namespace {

struct Block {
    std::uint32_t base;
    unsigned prefixLength;
};

// Ranges that never appear as servers or clients on the internet.
constexpr Block kNonPublic[] = {
    {Ipv4(0, 0, 0, 0), 8},       {Ipv4(10, 0, 0, 0), 8},     {Ipv4(100, 64, 0, 0), 10},
    {Ipv4(127, 0, 0, 0), 8},     {Ipv4(169, 254, 0, 0), 16}, {Ipv4(172, 16, 0, 0), 12},
    {Ipv4(192, 0, 0, 0), 24},    {Ipv4(192, 0, 2, 0), 24},   {Ipv4(192, 168, 0, 0), 16},
    {Ipv4(198, 18, 0, 0), 15},   {Ipv4(198, 51, 100, 0), 24}, {Ipv4(203, 0, 113, 0), 24},
    {Ipv4(224, 0, 0, 0), 3},
};

bool InBlock(std::uint32_t address, const Block& block)
{
    // A prefix length of 0 needs its own case because shifting a 32-bit value by 32 is undefined;
    // such a block would match every address. Each base must be its network address, since the
    // masked address is compared with it exactly.
    const std::uint32_t mask = block.prefixLength == 0 ? 0 : ~0U << (32U - block.prefixLength);
    return (address & mask) == block.base;
}

}  // namespace

NetworkPlan MakeNetworkPlan(Personality personality)
{
    NetworkPlan plan;
    // The firewall's own outside side uses the documentation ranges, so generated captures
    // never name a real operator's address as ours.
    plan.wanAddress = {Ipv4(203, 0, 113, 5), Ipv4(198, 51, 100, 2)};
    plan.wanGateway = {Ipv4(203, 0, 113, 1), Ipv4(198, 51, 100, 1)};
    plan.published = {
        {SimService::Https, Ipv4(172, 16, 1, 10), Ipv4(203, 0, 113, 10), 443, 4, 50, "webserver"},
        {SimService::Http, Ipv4(172, 16, 1, 10), Ipv4(203, 0, 113, 10), 80, 4, 20, "webserver"},
        {SimService::Smtp, Ipv4(172, 16, 1, 25), Ipv4(203, 0, 113, 25), 25, 5, 20, "mailserver"},
        {SimService::FtpControl, Ipv4(172, 16, 1, 21), Ipv4(203, 0, 113, 21), 21, 6, 5, "ftpserver"},
        {SimService::Rdp, Ipv4(172, 16, 1, 33), Ipv4(203, 0, 113, 33), 3389, 7, 10, "rdpgw"},
        {SimService::Dns, Ipv4(172, 16, 1, 53), Ipv4(203, 0, 113, 53), 53, 8, 15, "dnsserver"},
    };
    plan.mailRelay = Ipv4(172, 16, 1, 25);
    plan.mailRelayPublic = Ipv4(203, 0, 113, 25);

    for (const PublishedServer& server : plan.published) {
        bool known = false;
        // Servers that share a real address, such as the web server for both HTTPS and HTTP, get
        // one name entry rather than two.
        for (const HostName& name : plan.hostNames) known = known || name.address == server.realAddr;
        if (!known) plan.hostNames.push_back({server.realAddr, server.name});
    }
    // The busiest inside host (client 0 draws the most sessions) is the web proxy.
    plan.hostNames.push_back({InsideClientAddress(0), "proxy01"});
    if (IsCisco(personality)) plan.hostNames.push_back({plan.wanGateway[0], "isp-gateway"});
    return plan;
}

std::uint32_t InsideClientAddress(std::uint32_t index)
{
    // Every index ending in 9 goes wireless. Index 19 gives wireless 1, so 192.168.10.2. Index
    // 9249 gives wireless 924, so 192.168.13.175.
    if (index % 10 == 9) {
        const std::uint32_t wireless = index / 10;
        return Ipv4(192, 168, 10 + (wireless / 250) % 200, wireless % 250 + 1);
    }
    // Wired clients are renumbered without the wireless ones so their numbers stay dense. Index 12
    // gives wired 11, so 10.10.0.12. Wired 62500 starts the next second octet at 10.11.0.1.
    const std::uint32_t wired = index - index / 10;
    return Ipv4(10, 10 + wired / 62500, (wired / 250) % 250, wired % 250 + 1);
}

PortRange EphemeralPorts(std::uint32_t clientIndex)
{
    // One client in four (indexes 3, 7, 11, and so on) uses the Linux default range; the others
    // use the Windows one.
    if (clientIndex % 4 == 3) return {32768, 60999};
    return {49152, 65535};
}

bool IsPublicUnicast(std::uint32_t address)
{
    for (const Block& block : kNonPublic)
        if (InBlock(address, block)) return false;
    return true;
}

}  // namespace qm::fwsim

namespace qm::fwsim {

namespace {

bool IsPrivate(std::uint32_t address)
{
    // Tests 10/8, 172.16/12 and 192.168/16 on their top 8, 12 and 16 bits; (172 << 4) | 1 is the
    // top 12 bits of 172.16.0.0.
    return (address >> 24U) == 10 || (address >> 20U) == ((172U << 4U) | 1U) || (address >> 16U) == ((192U << 8U) | 168U);
}

}  // namespace

std::array<std::uint8_t, 16> IPv6AddressOf(std::uint32_t address)
{
    const auto byte = [&](unsigned shift) { return static_cast<std::uint8_t>(address >> shift); };
    std::array<std::uint8_t, 16> bytes{};
    if (IsPrivate(address)) {
        bytes = {0x20, 0x01, 0x0d, 0xb8, byte(24), byte(16), 0, byte(8), 0, 0, 0, 0, 0, 0, 0, byte(0)};
    } else {
        bytes = {0x2a, 0x02, byte(24), byte(16), byte(8), byte(0), 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x01};
    }
    return bytes;
}

std::string IPv6Text(std::uint32_t address)
{
    const std::array<std::uint8_t, 16> bytes = IPv6AddressOf(address);
    // INET6_ADDRSTRLEN is the longest text inet_ntop can write for IPv6, terminator included.
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return text;
}

}  // namespace qm::fwsim
