#pragma once
// One simulated firewall session: what the device knows about it, in a small plain record
// (a million of them stay well under 100 MB). Text is made only when a listing is rendered.

#include <cstdint>

namespace qm::fwsim {

enum class SimProtocol : std::uint8_t { Icmp = 1, Tcp = 6, Udp = 17, Gre = 47, Esp = 50 };

enum class SimService : std::uint8_t {
    Https,
    Http,
    Dns,
    Ntp,
    Smtp,
    Ssh,
    Rdp,
    FtpControl,
    FtpData,
    Ping,
    Esp,
    Gre,
};

// Which sides of the firewall the session joins, from the originator's point of view.
enum class SimPath : std::uint8_t {
    LanToWan,   // inside client to an outside server, source translated
    DmzToWan,   // published server to the outside (mail relay), source translated
    WanToDmz,   // outside client to a published server, destination translated
    WanToLan,   // outside server back to an inside client (active FTP data), destination translated
    LanToDmz,   // inside client to a published server, untranslated
};

// The uplink of an outbound FortiGate session.
enum class SimUplink : std::uint8_t { Wan1, Wan2 };

// What an interface is for; a session's path names the two it crosses.
enum class InterfaceRole : std::uint8_t { Wan1, Wan2, Internal, Dmz, Other };

struct SimSession {
    std::uint64_t bytesOrg = 0;    // originator to responder
    std::uint64_t bytesReply = 0;  // responder to originator
    std::uint32_t rateOrg = 0;     // bytes per second; 0 while idle
    std::uint32_t rateReply = 0;
    std::uint32_t origAddr = 0;  // IPv4, host byte order
    std::uint32_t respAddr = 0;
    // The translated address: the source seen outside (LanToWan, DmzToWan) or the address the
    // originator connected to (WanToDmz, WanToLan). Equal to the real one for LanToDmz.
    std::uint32_t natAddr = 0;
    std::uint32_t serial = 0;       // FortiGate session serial, unique among live sessions
    std::uint32_t ageSeconds = 0;   // since the session started
    std::uint32_t idleSeconds = 0;  // since the last packet
    std::uint32_t timeoutSeconds = 0;
    std::uint16_t origPort = 0;  // ICMP: the echo identifier
    std::uint16_t respPort = 0;  // ICMP: 8 (echo request); ESP and GRE: 0
    std::uint16_t natPort = 0;
    std::uint16_t policyId = 0;
    SimProtocol protocol = SimProtocol::Tcp;
    SimService service = SimService::Https;
    SimPath path = SimPath::LanToWan;
    SimUplink uplink : 7 = SimUplink::Wan1;
    // An IPv6 session: its addresses are listed as the IPv6 addresses the plan gives the
    // IPv4 ones above (IPv6AddressOf), and nothing is translated.
    bool ipv6 : 1 = false;

    bool IsIdle() const { return rateOrg == 0 && rateReply == 0; }
    // Seconds until the device drops the session unless a packet arrives.
    std::uint32_t ExpireSeconds() const
    {
        return idleSeconds < timeoutSeconds ? timeoutSeconds - idleSeconds : 0;
    }
    // The originator sits outside the firewall.
    bool OriginatesOutside() const { return path == SimPath::WanToDmz || path == SimPath::WanToLan; }
};

static_assert(sizeof(SimSession) <= 64, "a million sessions must stay small");

// The interfaces a session enters and leaves by.
struct SessionInterfaces {
    InterfaceRole in;
    InterfaceRole out;
};

inline SessionInterfaces InterfacesOf(const SimSession& session)
{
    const InterfaceRole wan = session.uplink == SimUplink::Wan2 ? InterfaceRole::Wan2 : InterfaceRole::Wan1;
    switch (session.path) {
    case SimPath::LanToWan: return {InterfaceRole::Internal, wan};
    case SimPath::DmzToWan: return {InterfaceRole::Dmz, wan};
    case SimPath::WanToDmz: return {wan, InterfaceRole::Dmz};
    case SimPath::WanToLan: return {wan, InterfaceRole::Internal};
    case SimPath::LanToDmz: return {InterfaceRole::Internal, InterfaceRole::Dmz};
    }
    return {InterfaceRole::Internal, wan};
}

}  // namespace qm::fwsim
