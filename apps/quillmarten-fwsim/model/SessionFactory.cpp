/*
 * Generates simulated sessions. The constructor builds weighted traffic kinds and sizes the pools
 * of inside clients and outside servers from the expected table size. Make picks a kind, then
 * endpoints, then address family, then traffic amounts, all from the caller's random stream in
 * that order. Each session's identity key is claimed in the caller's IdentitySet; endpoints are
 * redrawn until an unused identity is found, falling back to outbound HTTPS after a fixed number
 * of tries. The identity is built from the endpoints the Cisco connection view reports, for every
 * personality.
 */
#include "model/SessionFactory.h"

#include <algorithm>

#include "model/CiscoConnectionView.h"
#include "model/ServiceTraits.h"

namespace qm::fwsim {
namespace {

// The outside server pool: a few well-known resolvers, time servers, FTP sites and VPN
// peers first, then the general population (web, mail exchangers, remote hosts).
constexpr std::uint32_t kResolvers = 4;
constexpr std::uint32_t kTimeServers = 8;
constexpr std::uint32_t kFtpSites = 4;
constexpr std::uint32_t kVpnPeers = 8;
// The first 24 pool entries hold the special groups in this order, and OutsideServer indexes them
// by these offsets.
constexpr std::uint32_t kGeneralStart = kResolvers + kTimeServers + kFtpSites + kVpnPeers;
// Guarantees at least 40 general servers beyond the special ones, even for tiny tables.
constexpr std::uint32_t kMinOutsideServers = kGeneralStart + 40;
constexpr std::uint32_t kMaxOutsideServers = 65536;
constexpr std::uint32_t kMinInsideClients = 16;

// FortiGate policies by path (published servers carry their own).
constexpr std::uint16_t kPolicyLanWan1 = 1;
constexpr std::uint16_t kPolicyLanWan2 = 2;
constexpr std::uint16_t kPolicyDmzWan = 3;
constexpr std::uint16_t kPolicyLanDmz = 9;

// After this many taken identities the draw falls back to plain web browsing, whose
// identity space cannot run out.
constexpr int kAttemptsPerKind = 64;

// Unlike the Mix in ListingQuirks, it adds no constant first, so Mix(0) is 0.
std::uint64_t Mix(std::uint64_t value)
{
    value ^= value >> 30U;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27U;
    value *= 0x94d049bb133111ebULL;
    value ^= value >> 31U;
    return value;
}

// Clamps in size_t before narrowing, so a session count beyond 32 bits still yields high instead
// of wrapping.
std::uint32_t Clamp(std::size_t value, std::uint32_t low, std::uint32_t high)
{
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(value, low, high));
}

}  // namespace

// Source and destination follow who sent the first SYN in the Cisco view: if it came from outside,
// the outer endpoint is the source. ICMP, ESP and GRE get no ports copied.
SessionTuple TupleOf(const SimSession& session)
{
    SessionTuple tuple;
    tuple.ftp = session.service == SimService::FtpControl || session.service == SimService::FtpData;
    tuple.ipv6 = session.ipv6;
    const ConnectionView view = CiscoViewOf(session);
    const ConnectionEndpoint& dst = view.initialSynFromOutside ? view.inner : view.outer;
    const ConnectionEndpoint& src = view.initialSynFromOutside ? view.outer : view.inner;
    tuple.dstAddr = dst.addr;
    tuple.srcAddr = src.addr;
    if (HasPorts(session.protocol)) {
        tuple.dstPort = dst.port;
        tuple.srcPort = src.port;
    }
    return tuple;
}

std::uint64_t IdentityKeyOf(const SimSession& session)
{
    const SessionTuple tuple = TupleOf(session);
    // Destination address in the high 32 bits, source in the low.
    const std::uint64_t addresses = (static_cast<std::uint64_t>(tuple.dstAddr) << 32U) | tuple.srcAddr;
    // Bit 0 holds the FTP flag, bits 1-16 the source port, bits 17-32 the destination port and bit
    // 33 the IPv6 flag, so no fields overlap. The addresses are mixed once, the ports are added,
    // and the sum is mixed again.
    const std::uint64_t ports = (static_cast<std::uint64_t>(tuple.ipv6 ? 1U : 0U) << 33U) |
                                (static_cast<std::uint64_t>(tuple.dstPort) << 17U) |
                                (static_cast<std::uint64_t>(tuple.srcPort) << 1U) | (tuple.ftp ? 1U : 0U);
    return Mix(Mix(addresses) + ports);
}

// Redraws until the address is routable and its last octet is neither 0 nor 255. Most 32-bit
// values pass, so the loop ends quickly; 224/3 alone rejects one value in eight.
std::uint32_t RandomPublicAddress(SimRandom& random)
{
    for (;;) {
        const std::uint32_t address = random.Next32();
        const std::uint32_t last = address & 0xffU;
        if (last != 0 && last != 255 && IsPublicUnicast(address)) return address;
    }
}

SessionFactory::SessionFactory(const NetworkPlan& plan, const SessionFactoryOptions& options)
    : plan_(plan), options_(options)
{
    // ESP and GRE get weight 0, and so are left out, on every unit but Asa8.
    const bool asa8 = options.personality == Personality::Asa8;
    // Weights are shares of the total. With MakeNetworkPlan's plan, a non-Asa8 unit totals 900:
    // 750 from the outbound and mail kinds here, 120 from the published servers and 30 for
    // LAN-to-DMZ. Outbound HTTPS is then 400 in 900.
    AddKind(SimService::Https, SimPath::LanToWan, 400);
    AddKind(SimService::Http, SimPath::LanToWan, 120);
    AddKind(SimService::Dns, SimPath::LanToWan, 100);
    AddKind(SimService::Ntp, SimPath::LanToWan, 20);
    AddKind(SimService::Ssh, SimPath::LanToWan, 30);
    AddKind(SimService::Rdp, SimPath::LanToWan, 20);
    AddKind(SimService::FtpControl, SimPath::LanToWan, 10);
    AddKind(SimService::FtpData, SimPath::WanToLan, 10);
    AddKind(SimService::Ping, SimPath::LanToWan, 20);
    AddKind(SimService::Esp, SimPath::LanToWan, asa8 ? 10 : 0);
    AddKind(SimService::Gre, SimPath::LanToWan, asa8 ? 5 : 0);
    AddKind(SimService::Smtp, SimPath::DmzToWan, 20);
    // Each published server becomes its own inbound kind, and its index lets ChooseEndpoints find
    // its addresses and policy.
    for (std::size_t i = 0; i < plan_.published.size(); ++i)
        AddKind(plan_.published[i].service, SimPath::WanToDmz, plan_.published[i].weight, static_cast<int>(i));
    // Inside users browse the company web site directly.
    if (!plan_.published.empty()) AddKind(plan_.published.front().service, SimPath::LanToDmz, 30, 0);

    // Pools grow with the table: about 25 sessions per inside client, 40 per outside server.
    insideClients_ = Clamp(options.sessionCount / 25, kMinInsideClients, kMaxInsideClients);
    // Example: 100000 sessions give 4000 inside clients and 2500 outside servers. 1000 sessions
    // give 40 clients but the minimum of 64 servers.
    const std::uint32_t serverCount = Clamp(options.sessionCount / 40, kMinOutsideServers, kMaxOutsideServers);
    // The pool comes from a SimRandom of its own built from the seed, not from the stream Make is
    // given, so one seed always yields the same pool.
    SimRandom poolRandom(options.seed, 0x5e7e75ULL);
    outsideServers_.reserve(serverCount);
    for (std::uint32_t i = 0; i < serverCount; ++i) outsideServers_.push_back(RandomPublicAddress(poolRandom));
}

void SessionFactory::AddKind(SimService service, SimPath path, std::uint32_t weight, int serverIndex)
{
    // Zero-weight kinds are never stored, so PickKind cannot land on them.
    if (weight == 0) return;
    kinds_.push_back({service, path, weight, serverIndex});
    totalWeight_ += weight;
}

const SessionFactory::TrafficKind& SessionFactory::PickKind(SimRandom& random) const
{
    // Walks the cumulative weights. With Https 400 and then Http 120, a draw of 450 passes Https,
    // drops to 50 and lands on Http.
    std::uint32_t draw = random.Below(totalWeight_);
    for (const TrafficKind& kind : kinds_) {
        if (draw < kind.weight) return kind;
        draw -= kind.weight;
    }
    // Only reachable if the draw were not below the sum of the weights; it gives the function a
    // return on every path.
    return kinds_.front();
}

std::uint32_t SessionFactory::OutsideServer(SimService service, SimRandom& random) const
{
    switch (service) {
    // The special groups sit at fixed offsets at the start of the pool; the offsets below must add
    // up the same way as kGeneralStart.
    case SimService::Dns: return outsideServers_[random.Below(kResolvers)];
    case SimService::Ntp: return outsideServers_[kResolvers + random.Below(kTimeServers)];
    case SimService::FtpControl:
    case SimService::FtpData: return outsideServers_[kResolvers + kTimeServers + random.Below(kFtpSites)];
    case SimService::Esp:
    case SimService::Gre:
        return outsideServers_[kResolvers + kTimeServers + kFtpSites + random.Below(kVpnPeers)];
    default: {
        // The general draw is taken relative to kGeneralStart, so the special groups are never
        // picked here.
        const auto general = static_cast<std::uint32_t>(outsideServers_.size()) - kGeneralStart;
        return outsideServers_[kGeneralStart + random.Skewed(general, 3)];
    }
    }
}

std::uint32_t SessionFactory::PickInsideClient(SimRandom& random) const
{
    // InsideClientAddress keeps addresses distinct only below kMaxInsideClients, and the
    // constructor caps insideClients_ at that value.
    return random.Skewed(insideClients_, 2);
}

SimUplink SessionFactory::PickUplink(SimRandom& random) const
{
    // FortiGate units balance a fifth of the outbound traffic onto their second uplink.
    if (options_.personality == Personality::FortiGate && random.Chance(0.2)) return SimUplink::Wan2;
    return SimUplink::Wan1;
}

void SessionFactory::ChooseEndpoints(const TrafficKind& kind, SimRandom& random, SimSession& session) const
{
    session.service = kind.service;
    session.path = kind.path;
    session.protocol = ProtocolOf(kind.service);
    // The DMZ paths never pick an uplink, so they keep this default.
    session.uplink = SimUplink::Wan1;
    switch (kind.path) {
    case SimPath::LanToWan: {
        const std::uint32_t client = PickInsideClient(random);
        const PortRange ports = EphemeralPorts(client);
        session.origAddr = InsideClientAddress(client);
        session.origPort = static_cast<std::uint16_t>(random.Between(ports.low, ports.high));
        session.respAddr = OutsideServer(kind.service, random);
        session.respPort = ServicePort(kind.service);
        // ICMP replaces the ephemeral port with any nonzero 16-bit value; the ephemeral draw is
        // still made before it.
        if (session.protocol == SimProtocol::Icmp) session.origPort = static_cast<std::uint16_t>(random.Between(1, 65535));
        // ESP and GRE clear the originator port; ServicePort already gives them a responder port
        // of 0.
        if (!HasPorts(session.protocol) && session.protocol != SimProtocol::Icmp) session.origPort = 0;
        session.uplink = PickUplink(random);
        // Outbound traffic is hidden behind the chosen uplink's outside address and keeps its
        // source port.
        session.natAddr = plan_.wanAddress[static_cast<std::size_t>(session.uplink)];
        session.natPort = session.origPort;
        // The policy follows the uplink: 1 for Wan1 and 2 for Wan2.
        session.policyId = session.uplink == SimUplink::Wan1 ? kPolicyLanWan1 : kPolicyLanWan2;
        break;
    }
    case SimPath::DmzToWan:
        session.origAddr = plan_.mailRelay;
        session.origPort = static_cast<std::uint16_t>(random.Between(32768, 60999));
        session.respAddr = OutsideServer(kind.service, random);
        session.respPort = ServicePort(kind.service);
        session.natAddr = plan_.mailRelayPublic;
        session.natPort = session.origPort;
        session.policyId = kPolicyDmzWan;
        break;
    case SimPath::WanToDmz: {
        const PublishedServer& server = plan_.published[static_cast<std::size_t>(kind.serverIndex)];
        // Inbound clients come from the whole public address space, not from the server pool.
        session.origAddr = RandomPublicAddress(random);
        session.origPort = static_cast<std::uint16_t>(random.Between(1024, 65535));
        session.respAddr = server.realAddr;
        session.respPort = server.port;
        session.natAddr = server.publicAddr;
        session.natPort = server.port;
        session.policyId = server.policyId;
        break;
    }
    case SimPath::WanToLan: {
        // Active FTP data: the server connects back from port 20 to the port the client
        // announced, which the firewall published on its outside address.
        const std::uint32_t client = PickInsideClient(random);
        const PortRange ports = EphemeralPorts(client);
        session.origAddr = OutsideServer(kind.service, random);
        session.origPort = ServicePort(kind.service);
        session.respAddr = InsideClientAddress(client);
        session.respPort = static_cast<std::uint16_t>(random.Between(ports.low, ports.high));
        session.uplink = PickUplink(random);
        session.natAddr = plan_.wanAddress[static_cast<std::size_t>(session.uplink)];
        // The client's announced port is published unchanged on the uplink address.
        session.natPort = session.respPort;
        session.policyId = session.uplink == SimUplink::Wan1 ? kPolicyLanWan1 : kPolicyLanWan2;
        break;
    }
    case SimPath::LanToDmz: {
        const std::uint32_t client = PickInsideClient(random);
        const PortRange ports = EphemeralPorts(client);
        session.origAddr = InsideClientAddress(client);
        session.origPort = static_cast<std::uint16_t>(random.Between(ports.low, ports.high));
        const PublishedServer& server = plan_.published[static_cast<std::size_t>(kind.serverIndex)];
        session.respAddr = server.realAddr;
        session.respPort = server.port;
        // LAN-to-DMZ traffic is not translated, so the NAT fields repeat the server's real address
        // and port.
        session.natAddr = session.respAddr;
        session.natPort = session.respPort;
        session.policyId = kPolicyLanDmz;
        break;
    }
    }
}

void SessionFactory::ChooseFamily(SimRandom& random, SimSession& session) const
{
    // Make reuses one session across attempts, so the flag from a previous attempt must be
    // cleared.
    session.ipv6 = false;
    // No draw at all without IPv6, so such a unit's traffic is what it always was.
    if (options_.ipv6Share <= 0.0) return;
    // Web, mail, name and remote sessions of hosts that have IPv6; FTP, VPN tunnels and pings
    // stay IPv4, and the mail relay sends over IPv4.
    const bool service = session.protocol == SimProtocol::Tcp || session.protocol == SimProtocol::Udp;
    const bool kind = session.service != SimService::FtpControl && session.service != SimService::FtpData;
    const bool path = session.path == SimPath::LanToWan || session.path == SimPath::WanToDmz ||
                      session.path == SimPath::LanToDmz;
    // Short-circuit evaluation means the Chance draw happens only for eligible sessions.
    if (!(service && kind && path) || !random.Chance(options_.ipv6Share)) return;
    session.ipv6 = true;
    // Nothing is translated: the outside reaches a published server at its own address.
    if (session.path == SimPath::LanToWan) {
        // Outbound sessions repeat the inside client here; inbound and LAN-to-DMZ sessions repeat
        // the server.
        session.natAddr = session.origAddr;
        session.natPort = session.origPort;
    } else {
        session.natAddr = session.respAddr;
        session.natPort = session.respPort;
    }
}

void SessionFactory::ChooseTraffic(SimRandom& random, SessionStart start, std::uint32_t stepSeconds,
                                   SimSession& session) const
{
    // Draw order matters: rates, then handshake, then age and idle time. Reordering them changes
    // every session made from a seed.
    const SessionRates rates = DrawRates(session.service, random, options_.idleSessions);
    const Handshake handshake = DrawHandshake(session.service, random);
    session.timeoutSeconds = SessionTimeout(options_.personality, session.service);
    session.ageSeconds =
        start == SessionStart::AlreadyRunning ? DrawInitialAge(session.service, random) : random.Below(stepSeconds);
    session.idleSeconds = 0;
    if (rates.idle) {
        // Idle time stays below the timeout, so the session is still alive. Example: timeout 60
        // and age 200 allow at most 59 idle seconds.
        const std::uint32_t longest = std::min(session.ageSeconds, session.timeoutSeconds - 1);
        // A new idle session has been silent since it opened, so its idle time is its whole age,
        // capped below the timeout.
        session.idleSeconds = start == SessionStart::AlreadyRunning ? random.Between(0, longest) : longest;
    }
    // Bytes accumulate only over the active seconds, on top of the handshake. Example: age 100,
    // idle 40 and rate 500 add 30000 bytes.
    const std::uint64_t activeSeconds = session.ageSeconds - session.idleSeconds;
    session.bytesOrg = handshake.org + static_cast<std::uint64_t>(rates.org) * activeSeconds;
    session.bytesReply = handshake.reply + static_cast<std::uint64_t>(rates.reply) * activeSeconds;
    // Idle sessions report zero current rates, but their byte totals keep what they sent while
    // active.
    session.rateOrg = rates.idle ? 0 : rates.org;
    session.rateReply = rates.idle ? 0 : rates.reply;
}

SimSession SessionFactory::Make(SimRandom& random, IdentitySet& live, SessionStart start,
                                std::uint32_t stepSeconds) const
{
    // The fallback is outbound HTTPS; its serverIndex of -1 is never read on the LanToWan path.
    constexpr TrafficKind fallback{SimService::Https, SimPath::LanToWan, 1, -1};
    SimSession session;
    const TrafficKind* kind = &PickKind(random);
    // Each attempt redraws endpoints and family. After kAttemptsPerKind taken identities the
    // fallback kind is used, and the loop runs until an insert succeeds.
    for (int attempt = 0;; ++attempt) {
        if (attempt == kAttemptsPerKind) kind = &fallback;
        ChooseEndpoints(*kind, random, session);
        ChooseFamily(random, session);
        // Insert both tests and claims the identity, so it stays taken in the caller's set until
        // erased.
        if (live.Insert(IdentityKeyOf(session))) break;
    }
    // Traffic is drawn only once the identity is settled, so rejected attempts use no traffic
    // draws.
    ChooseTraffic(random, start, stepSeconds, session);
    return session;
}

}  // namespace qm::fwsim
