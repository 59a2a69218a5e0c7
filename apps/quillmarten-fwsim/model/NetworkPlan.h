#pragma once
// The simulated site: the firewall's outside addresses, the published servers in the DMZ
// and the address ranges of the inside clients and the outside world.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/Personality.h"
#include "model/SimSession.h"

namespace qm::fwsim {

// A DMZ server reachable from outside through a translated public address.
struct PublishedServer {
    SimService service = SimService::Https;
    std::uint32_t realAddr = 0;    // host byte order
    std::uint32_t publicAddr = 0;
    std::uint16_t port = 0;
    std::uint16_t policyId = 0;    // FortiGate policy allowing it in
    std::uint32_t weight = 0;      // share of the inbound sessions
    std::string name;              // host name in the Cisco name table
};

// A configured name for an address (the Cisco "name" command).
struct HostName {
    std::uint32_t address = 0;
    std::string name;
};

struct NetworkPlan {
    // Outside addresses and next hops of the uplinks (Cisco units use only the first).
    std::array<std::uint32_t, 2> wanAddress{};
    std::array<std::uint32_t, 2> wanGateway{};
    std::vector<PublishedServer> published;
    std::uint32_t mailRelay = 0;        // DMZ server sending mail out
    std::uint32_t mailRelayPublic = 0;  // its translated address
    std::vector<HostName> hostNames;
};

NetworkPlan MakeNetworkPlan(Personality personality);

// Address of the inside client with that index: most on wired 10.x networks, every tenth
// on a 192.168.x wireless network. Distinct for indexes below kMaxInsideClients.
std::uint32_t InsideClientAddress(std::uint32_t index);
inline constexpr std::uint32_t kMaxInsideClients = 400000;

// Ephemeral source ports of an inside client: Windows or Linux ranges, by client.
struct PortRange {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};
PortRange EphemeralPorts(std::uint32_t clientIndex);

// True for an address routable on the internet (not private, loopback, link-local,
// shared, documentation, benchmarking, multicast or reserved).
bool IsPublicUnicast(std::uint32_t address);

// The IPv6 address a host of the plan has beside its IPv4 one: the inside and DMZ networks
// (private IPv4 ones) in the documentation prefix 2001:db8::/32, as 2001:db8:AB:C::D for
// A.B.C.D; everything else (the outside world) in 2a02::/16.
std::array<std::uint8_t, 16> IPv6AddressOf(std::uint32_t address);
// Its text as units print it (RFC 5952: "2001:db8:a01:2::3").
std::string IPv6Text(std::uint32_t address);

// Builds an address from its four dotted parts.
constexpr std::uint32_t Ipv4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return (a << 24U) | (b << 16U) | (c << 8U) | d;
}

}  // namespace qm::fwsim
