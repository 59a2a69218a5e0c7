/*
 * Renders FortiGate CLI output: system status, the interface list, the session timeout table, and
 * the IPv4 and IPv6 session lists with their totals. Each session block is built from one
 * SimSession. Its interface indexes come from InterfacesOf and InterfaceIndex, and they feed the
 * dev, epid, ipid and vlifid fields. Gateways and TranslationLines fill in the next hops and NAT
 * hook lines according to the session's path. Packet counts, MACs, kbps figures and interface
 * counters are derived from the session's byte counts and rates, host addresses, the unit's MAC
 * base and the uptime, not stored anywhere.
 */
#include "model/FortiGateRenderer.h"

#include "model/CalendarText.h"
#include "model/ListingQuirks.h"
#include "model/ServiceTraits.h"

#include <iterator>
#include <string_view>

namespace qm::fwsim {
namespace {

// Packet sizes that turn byte counters into plausible packet counters.
constexpr std::uint64_t kOrgPacketSize = 600;
// Reply packets are assumed larger than originator packets, so the reply packet counts stay lower
// for the same byte count.
constexpr std::uint64_t kReplyPacketSize = 1100;

std::uint64_t Packets(std::uint64_t bytes, std::uint64_t averageSize)
{
    // Ceiling division, so any nonzero byte count gives at least one packet: 1201 bytes at 600
    // gives 3, and 0 gives 0.
    return (bytes + averageSize - 1) / averageSize;
}

void Mac(TextWriter& out, std::uint64_t mac)
{
    // Six bytes, most significant first, each as two hex digits, with a colon between bytes but
    // none after the last.
    for (int shift = 40; shift >= 0; shift -= 8) {
        out.Hex((mac >> static_cast<unsigned>(shift)) & 0xffU, 2);
        if (shift != 0) out.Char(':');
    }
}

// A host's MAC address as the firewall learned it, stable per address.
std::uint64_t HostMac(std::uint32_t address)
{
    // The top three bytes are the fixed prefix 0x000c29. The low three come from a 32-bit
    // multiplicative hash of the address that wraps modulo 2^32. Address 1 gives low bits
    // 0x3779b1, so the same host always shows the same MAC.
    return (0x000c29ULL << 24U) | ((address * 2654435761U) & 0xffffffU);
}

void Endpoint(TextWriter& out, std::uint32_t address, std::uint16_t port, bool ipv6 = false)
{
    out.Address(address, ipv6).Char(':').Number(port);
}

// The hook line: "hook=H dir=D act=A FROM->TO(TRANSLATED)".
void Hook(TextWriter& out, const char* hook, const char* dir, const char* act, std::uint32_t fromAddr,
          std::uint16_t fromPort, std::uint32_t toAddr, std::uint16_t toPort, std::uint32_t natAddr,
          std::uint16_t natPort)
{
    // The translated endpoint in parentheses is the one the hook rewrites to. Callers pass a zero
    // address and port when nothing is rewritten.
    out.Text("hook=").Text(hook).Text(" dir=").Text(dir).Text(" act=").Text(act).Char(' ');
    Endpoint(out, fromAddr, fromPort);
    out.Text("->");
    Endpoint(out, toAddr, toPort);
    out.Char('(');
    Endpoint(out, natAddr, natPort);
    out.Char(')').EndLine();
}

// The IPv6 list's hook line: nothing translated, shown as the unspecified address and port
// 0 ("(:::0)").
void Hook6(TextWriter& out, const char* hook, const char* dir, std::uint32_t fromAddr, std::uint16_t fromPort,
           std::uint32_t toAddr, std::uint16_t toPort)
{
    out.Text("hook=").Text(hook).Text(" dir=").Text(dir).Text(" act=noop ");
    Endpoint(out, fromAddr, fromPort, true);
    out.Text("->");
    Endpoint(out, toAddr, toPort, true);
    out.Text("(:::0)").EndLine();
}

void TranslationLines(const SimSession& s, TextWriter& out)
{
    // IPv6 sessions are never translated here, whatever their path, so they print two noop hooks.
    if (s.ipv6) {
        Hook6(out, "pre", "org", s.origAddr, s.origPort, s.respAddr, s.respPort);
        Hook6(out, "post", "reply", s.respAddr, s.respPort, s.origAddr, s.origPort);
        return;
    }
    switch (s.path) {
    case SimPath::LanToWan:
    case SimPath::DmzToWan:
        // Outbound: the original direction has its source rewritten to natAddr:natPort after
        // routing. The reply arrives addressed to that NAT endpoint and is rewritten back to the
        // inside host before routing.
        Hook(out, "post", "org", "snat", s.origAddr, s.origPort, s.respAddr, s.respPort, s.natAddr, s.natPort);
        Hook(out, "pre", "reply", "dnat", s.respAddr, s.respPort, s.natAddr, s.natPort, s.origAddr, s.origPort);
        break;
    case SimPath::WanToDmz:
    case SimPath::WanToLan:
        // Inbound: the originator addresses the public natAddr:natPort, which is rewritten to the
        // real server respAddr:respPort. The reply's source is rewritten back to the public
        // endpoint.
        Hook(out, "pre", "org", "dnat", s.origAddr, s.origPort, s.natAddr, s.natPort, s.respAddr, s.respPort);
        Hook(out, "post", "reply", "snat", s.respAddr, s.respPort, s.origAddr, s.origPort, s.natAddr, s.natPort);
        break;
    case SimPath::LanToDmz:
        Hook(out, "pre", "org", "noop", s.origAddr, s.origPort, s.respAddr, s.respPort, 0, 0);
        Hook(out, "post", "reply", "noop", s.respAddr, s.respPort, s.origAddr, s.origPort, 0, 0);
        break;
    }
}

// Next hops of both directions: the uplink's gateway towards the outside, the host itself
// on a directly connected network.
void Gateways(const UnitProfile& unit, const SimSession& s, TextWriter& out)
{
    // The uplink enum value indexes the per-uplink gateway table.
    const std::uint32_t wanGateway = unit.network.wanGateway[static_cast<std::size_t>(s.uplink)];
    const bool respOutside = s.path == SimPath::LanToWan || s.path == SimPath::DmzToWan;
    if (s.ipv6) {
        // The uplink's router by its link-local address; "::" for a host on a connected network.
        out.Text(respOutside ? " gwy=fe80::1/::" : (s.OriginatesOutside() ? " gwy=::/fe80::1" : " gwy=::/::"));
        return;
    }
    // The first address is the next hop towards the responder and the second the next hop towards
    // the originator. LAN to WAN gives "gwy=<uplink gateway>/<inside host>", WAN to DMZ gives
    // "gwy=<server>/<uplink gateway>", and LAN to DMZ gives both hosts.
    out.Text(" gwy=").Address(respOutside ? wanGateway : s.respAddr);
    out.Char('/').Address(s.OriginatesOutside() ? wanGateway : s.origAddr);
}

// The UTM profiles of the session's policy, about length characters of them, each field
// followed by a blank.
void PolicyProfiles(std::size_t length, std::uint16_t policyId, TextWriter& out)
{
    static constexpr const char* kProfiles[] = {"av_profile", "webfilter_profile", "ips_sensor", "application_list",
                                                "dlp_sensor", "ssl_ssh_profile", "dnsfilter_profile",
                                                "emailfilter_profile", "file_filter_profile", "voip_profile"};
    std::size_t written = 0;
    // Cycles through the ten profile names until the estimated width reaches length. Length 0
    // writes nothing. Length 30 writes two fields, because av_profile counts 10 + 14 = 24 and
    // webfilter_profile brings the total to 55.
    for (std::size_t k = 0; written < length; ++k) {
        const std::string_view name = kProfiles[k % std::size(kProfiles)];
        out.Text(name).Char('=').Text("utm-").Number(policyId).Char('-').Number(k).Char(' ');
        written += name.size() + 14;  // about: "=utm-" and two numbers
    }
}

std::uint64_t Kbps(std::uint32_t bytesPerSecond)
{
    // Bytes per second times 8 over 1000, truncated: 1500 Bps gives 12 kbps, and anything under
    // 125 Bps gives 0.
    return static_cast<std::uint64_t>(bytesPerSecond) * 8 / 1000;
}

void InterfaceBlock(const UnitProfile& unit, const FortiGateInterface& interface, std::int64_t now, TextWriter& out)
{
    // Clamped to zero so a time at or before boot gives zero counters instead of wrapping the
    // unsigned value.
    const auto uptime = static_cast<std::uint64_t>(now > unit.bootTime ? now - unit.bootTime : 0);
    // Traffic counters: busier for the uplinks and inside networks, none while down.
    const bool busy = interface.role != InterfaceRole::Other;
    // An up interface with a role carries 900 + 37 × index packets per second, an up interface
    // with role Other carries just its index, and a down one carries none. At index 2 with 100
    // seconds of uptime, rx is 97400 and tx is 97400/10*9 = 87660.
    const std::uint64_t packetsPerSecond = interface.up ? (busy ? 900 + 37 * interface.index : interface.index) : 0;
    const std::uint64_t rxPackets = packetsPerSecond * uptime;
    const std::uint64_t txPackets = rxPackets / 10 * 9;
    out.Text("if=").Text(interface.name).Text(" family=00 type=").Number(interface.type);
    out.Text(" index=").Number(interface.index).Text(" mtu=").Number(interface.mtu).Text(" link=0 master=0").EndLine();
    out.Text("ref=").Number(20U + interface.index).Text(interface.up ? " state=start present" : " state=stop present");
    out.Text(" fw_flags=0 flags=").Text(interface.up ? "up broadcast run multicast" : "broadcast multicast").EndLine();
    out.Text("Qdisc=pfifo_fast hw_addr=");
    Mac(out, unit.macBase + interface.index);
    out.Text(" broadcast_addr=ff:ff:ff:ff:ff:ff").EndLine();
    out.Text("stat: rxp=").Number(rxPackets).Text(" txp=").Number(txPackets);
    // Byte counters assume fixed average packet sizes of 620 bytes received and 540 sent.
    out.Text(" rxb=").Number(rxPackets * 620).Text(" txb=").Number(txPackets * 540);
    out.Text(" rxe=0 txe=0 rxd=0 txd=0 mc=0 collision=0 @ time=").Number(static_cast<std::uint64_t>(now)).EndLine();
    out.Text("re: rxl=0 rxo=0 rxc=0 rxf=0 rxfi=0 rxm=0").EndLine();
    out.Text("te: txa=0 txc=0 txfi=0 txh=0 txw=0").EndLine();
    out.Text("misc rxc=0 txc=0").EndLine();
    out.Text("input_type=0 state=3 arp_entry=0 refcnt=").Number(20U + interface.index).EndLine();
    out.EndLine();
}

}  // namespace

void RenderFortiGateSystemStatus(const UnitProfile& unit, std::int64_t now, TextWriter& out)
{
    out.Text("Version: ").Text(unit.model).Char(' ').Text(unit.version).Text(",build").Text(unit.build);
    out.Text(",200819 (GA)").EndLine();
    out.Text("Virus-DB: 80.00452(2020-08-11 09:18)").EndLine();
    out.Text("Extended DB: 1.00000(2018-04-09 18:07)").EndLine();
    out.Text("IPS-DB: 16.00933(2020-08-10 00:47)").EndLine();
    out.Text("IPS-ETDB: 0.00000(2001-01-01 00:00)").EndLine();
    out.Text("APP-DB: 16.00933(2020-08-10 00:47)").EndLine();
    out.Text("INDUSTRIAL-DB: 16.00933(2020-08-10 00:47)").EndLine();
    out.Text("Serial-Number: ").Text(unit.serial).EndLine();
    out.Text("IPS Malicious URL Database: 2.00789(2020-08-11 08:51)").EndLine();
    out.Text("Botnet DB: 4.00621(2020-08-06 15:31)").EndLine();
    out.Text("BIOS version: 05000012").EndLine();
    out.Text("System Part-Number: P18507-05").EndLine();
    out.Text("Log hard disk: Not available").EndLine();
    out.Text("Hostname: ").Text(unit.hostname).EndLine();
    out.Text("Private Encryption: Disable").EndLine();
    out.Text("Operation Mode: NAT").EndLine();
    out.Text("Current virtual domain: root").EndLine();
    out.Text("Max number of virtual domains: 10").EndLine();
    out.Text("Virtual domains status: 1 in NAT mode, 0 in TP mode").EndLine();
    out.Text("Virtual domain configuration: disable").EndLine();
    out.Text("FIPS-CC mode: disable").EndLine();
    out.Text("Current HA mode: standalone").EndLine();
    out.Text("Branch point: ").Text(unit.build).EndLine();
    out.Text("Release Version Information: GA").EndLine();
    out.Text("FortiOS x86-64: Yes").EndLine();
    out.Text("System time: ").Text(CtimeText(now)).EndLine();
}

void RenderFortiGateInterfaceList(const UnitProfile& unit, std::int64_t now, TextWriter& out)
{
    for (const FortiGateInterface& interface : unit.interfaces) InterfaceBlock(unit, interface, now, out);
}

void RenderFortiGateSessionTtl(const UnitProfile& /*unit*/, TextWriter& out)
{
    out.Text("list session timeout:").EndLine();
    out.Text("Default timeout=").Number(kFortiGateDefaultTimeout).EndLine();
    for (const FortiGateTtl& entry : FortiGateTtlTable()) {
        out.Text("\tprotocol=").Number(entry.protocol).Text(" port=").Number(entry.port);
        out.Text(" timeout=").Number(entry.timeout).EndLine();
    }
}

void RenderFortiGateSessionBlock(const UnitProfile& unit, const SimSession& s, std::int64_t now, TextWriter& out)
{
    // The in and out interface indexes are printed in both orders: original direction in->out,
    // reply out->in. The npu fields add 60 to the same indexes.
    const SessionInterfaces interfaces = InterfacesOf(s);
    const std::uint16_t inIndex = InterfaceIndex(unit, interfaces.in);
    const std::uint16_t outIndex = InterfaceIndex(unit, interfaces.out);
    const bool tcp = s.protocol == SimProtocol::Tcp;

    out.EndLine();
    // The protocol field prints the numeric value of the SimProtocol enumerator.
    out.Text(s.ipv6 ? "session6 info: proto=" : "session info: proto=").Number(static_cast<std::uint8_t>(s.protocol));
    out.Text(tcp ? " proto_state=01" : " proto_state=00");
    out.Text(" duration=").Number(s.ageSeconds).Text(" expire=").Number(s.ExpireSeconds());
    out.Text(" timeout=").Number(s.timeoutSeconds);
    out.Text(" flags=00000000 sockflag=00000000 sockport=0 av_idx=0 use=3").EndLine();
    out.Text("origin-shaper=").EndLine();
    out.Text("reply-shaper=").EndLine();
    out.Text("per_ip_shaper=").EndLine();
    out.Text("class_id=0 ha_id=0 policy_dir=0 tunnel=/ vlan_cos=0/255").EndLine();
    out.Text("state=log may_dirty npu f00").EndLine();
    // OmitsStatistic decides, from the session and the current time, whether the statistic line is
    // left out of this block.
    if (!OmitsStatistic(s, now)) {
        out.Text("statistic(bytes/packets/allow_err): org=").Number(s.bytesOrg).Char('/');
        out.Number(Packets(s.bytesOrg, kOrgPacketSize)).Text("/0 reply=").Number(s.bytesReply).Char('/');
        out.Number(Packets(s.bytesReply, kReplyPacketSize)).Text("/0 tuples=2").EndLine();
    }
    out.Text("tx speed(Bps/kbps): ").Number(s.rateOrg).Char('/').Number(Kbps(s.rateOrg));
    out.Text(" rx speed(Bps/kbps): ").Number(s.rateReply).Char('/').Number(Kbps(s.rateReply)).EndLine();
    out.Text("orgin->sink: org pre->post, reply pre->post dev=").Number(inIndex).Text("->").Number(outIndex);
    out.Char('/').Number(outIndex).Text("->").Number(inIndex);
    Gateways(unit, s, out);
    out.EndLine();
    TranslationLines(s, out);
    out.Text("pos/(before,after) 0/(0,0), 0/(0,0)").EndLine();
    out.Text("src_mac=");
    // The source MAC of a session opened from outside is the one derived from its uplink gateway's
    // address, since that router forwarded the frame. An inside originator shows its own derived
    // MAC.
    Mac(out, HostMac(s.OriginatesOutside() ? unit.network.wanGateway[static_cast<std::size_t>(s.uplink)] : s.origAddr));
    out.EndLine();
    out.Text("misc=0 ");
    PolicyProfiles(PolicyProfileLength(s), s.policyId, out);
    out.Text("policy_id=").Number(s.policyId).Text(" auth_info=0 chk_client_info=0 vd=0").EndLine();
    // The session's serial is printed as eight hex digits.
    out.Text("serial=").Hex(s.serial, 8).Text(" tos=ff/ff app_list=0 app=0 url_cat=0").EndLine();
    out.Text("rpdb_link_id = 00000000 ngfwid=n/a").EndLine();
    out.Text("dd_type=0 dd_mode=0").EndLine();
    out.Text("npu_state=0x000c00").EndLine();
    out.Text("npu info: flag=0x81/0x81, offload=8/8, ips_offload=0/0, epid=").Number(inIndex + 60U);
    out.Char('/').Number(outIndex + 60U).Text(", ipid=").Number(outIndex + 60U).Char('/').Number(inIndex + 60U);
    out.Text(", vlan=0x0000/0x0000").EndLine();
    out.Text("vlifid=").Number(outIndex + 60U).Char('/').Number(inIndex + 60U);
    out.Text(", vtag_in=0x0000/0x0000 in_npu=1/1, out_npu=1/1, fwd_en=0/0, qid=0/2").EndLine();
}

void RenderFortiGateSessionTotal(std::size_t count, TextWriter& out)
{
    // Printed after the IPv4 blocks, with the count of blocks actually listed.
    out.Text("total session ").Number(count).EndLine();
}

void RenderFortiGateSession6Total(std::size_t count, TextWriter& out)
{
    out.Text("total session6 ").Number(count).EndLine();
}

namespace {

std::size_t RenderFamily(const UnitProfile& unit, const TrafficModel& traffic, bool ipv6, TextWriter& out)
{
    std::size_t listed = 0;
    for (const SimSession& session : traffic.Sessions()) {
        // Only sessions of the requested family are rendered and counted. Every block uses the
        // model's current time, so all blocks in one listing agree on it.
        if (session.ipv6 != ipv6) continue;
        RenderFortiGateSessionBlock(unit, session, traffic.Now(), out);
        ++listed;
    }
    return listed;
}

}  // namespace

std::size_t RenderFortiGateSessionList(const UnitProfile& unit, const TrafficModel& traffic, TextWriter& out)
{
    // The total line follows the blocks, and the same count is returned to the caller.
    const std::size_t listed = RenderFamily(unit, traffic, false, out);
    RenderFortiGateSessionTotal(listed, out);
    return listed;
}

std::size_t RenderFortiGateSession6List(const UnitProfile& unit, const TrafficModel& traffic, TextWriter& out)
{
    // Same as the IPv4 list, but the blocks use the session6 header and the total line reads
    // "total session6".
    const std::size_t listed = RenderFamily(unit, traffic, true, out);
    RenderFortiGateSession6Total(listed, out);
    return listed;
}

}  // namespace qm::fwsim
