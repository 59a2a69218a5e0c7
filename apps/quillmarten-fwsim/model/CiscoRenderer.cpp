/*
 * Renders what a Cisco ASA, PIX or FWSM unit prints for show version, show running and its
 * connection table, with the layout chosen by the unit's personality. The public functions at the
 * end switch on personality and hand off to per-model builders in the anonymous namespace. Those
 * builders write line by line into the caller's TextWriter. Each connection line first turns its
 * SimSession into a ConnectionView, so both formats print the less trusted endpoint before the
 * other. Activation keys and password hashes come from SimRandom seeded with the unit's MAC base,
 * and MAC addresses and the uptime come from the unit profile and the time passed in.
 */
#include "model/CiscoRenderer.h"

#include <string>

#include "model/CalendarText.h"
#include "model/CiscoConnectionView.h"
#include "model/SimRandom.h"

namespace qm::fwsim {
namespace {

// Maps a role to the nameif word used in connection lines; every role other than Internal and Dmz,
// the uplinks included, is shown as "outside".
std::string_view InterfaceName(InterfaceRole role)
{
    switch (role) {
    case InterfaceRole::Internal: return "inside";
    case InterfaceRole::Dmz: return "dmz";
    default: return "outside";
    }
}

std::string_view ProtocolWord(SimProtocol protocol)
{
    // Each enumerator returns its own word; the return after the switch only catches a value
    // outside the listed enumerators, which then prints as "TCP".
    switch (protocol) {
    case SimProtocol::Tcp: return "TCP";
    case SimProtocol::Udp: return "UDP";
    case SimProtocol::Icmp: return "ICMP";
    case SimProtocol::Esp: return "ESP";
    case SimProtocol::Gre: return "GRE";
    }
    return "TCP";
}

// Writes the flag column: a single "-" for any non-TCP session, otherwise "UIO" plus B and E as
// the view says. A TCP session opened from outside prints "UIOB", and an active FTP data
// connection opened from outside prints "UIOBE".
void Flags(const SimSession& session, const ConnectionView& view, TextWriter& out)
{
    if (session.protocol != SimProtocol::Tcp) {
        out.Char('-');
        return;
    }
    out.Text("UIO");
    if (view.initialSynFromOutside) out.Char('B');
    if (view.outsideBackConnection) out.Char('E');
}

// Version 8 durations: "0s", "3m2s", "1h0m", "2D3h".
void ShortDuration(std::uint64_t seconds, TextWriter& out)
{
    // Precision drops as the value grows, keeping two units each time. 45 gives "45s", 182 gives
    // "3m2s", 3725 gives "1h2m" (3725/3600 = 1, 3725/60 % 60 = 2), and 90061 gives "1D1h"
    // (90061/86400 = 1, 90061/3600 % 24 = 1).
    if (seconds < 60) {
        out.Number(seconds).Char('s');
    } else if (seconds < 3600) {
        out.Number(seconds / 60).Char('m').Number(seconds % 60).Char('s');
    } else if (seconds < 86400) {
        out.Number(seconds / 3600).Char('h').Number(seconds / 60 % 60).Char('m');
    } else {
        out.Number(seconds / 86400).Char('D').Number(seconds / 3600 % 24).Char('h');
    }
}

// Older durations: "0:00:01".
void ClockDuration(std::uint64_t seconds, TextWriter& out)
{
    // Hours are not wrapped into days, and minutes and seconds are padded to two digits: 3725
    // gives "1:02:05" and 90000 gives "25:00:00".
    out.Number(seconds / 3600).Char(':').Number(seconds / 60 % 60, 2).Char(':').Number(seconds % 60, 2);
}

void CiscoMac(std::uint64_t mac, TextWriter& out)
{
    // Prints the low 48 bits as three dot-separated groups of four hex digits, high group first.
    // Bits above 47 are masked away.
    out.Hex((mac >> 32U) & 0xffffU, 4).Char('.').Hex((mac >> 16U) & 0xffffU, 4).Char('.').Hex(mac & 0xffffU, 4);
}

// Linear search of the configured name table. The first entry with the same address wins, and an
// address with no name gives nullptr.
const HostName* NameFor(const UnitProfile& unit, std::uint32_t address)
{
    for (const HostName& name : unit.network.hostNames)
        if (name.address == address) return &name;
    return nullptr;
}

// Older format address: the configured name where there is one (the names are IPv4 ones).
// An IPv6 address is followed by its port after one more ":" ("2001:db8::5:443").
void OldAddress(const UnitProfile& unit, std::uint32_t address, bool ipv6, TextWriter& out)
{
    // Names are only looked up when the personality shows them in connections and the session is
    // IPv4, because the table holds IPv4 names.
    const HostName* name = ShowsNamesInConnections(unit.personality) && !ipv6 ? NameFor(unit, address) : nullptr;
    if (name != nullptr)
        out.Text(name->name);
    else
        out.Address(address, ipv6);
}

// "outside: 198.51.100.7/443 (198.51.100.7/443)", "outside: 2001:db8::5/443
// (2001:db8::5/443)": the unit sets the address off the interface name with a blank.
void LongEndpoint(const ConnectionEndpoint& endpoint, bool ipv6, TextWriter& out)
{
    // The real endpoint is printed with "/" before the port, and the mapped one follows in
    // parentheses, so an untranslated endpoint shows the same pair twice.
    out.Text(InterfaceName(endpoint.role)).Text(": ").Address(endpoint.addr, ipv6).Char('/').Number(endpoint.port);
    out.Text(" (").Address(endpoint.mappedAddr, ipv6).Char('/').Number(endpoint.mappedPort).Char(')');
}

void LongLine(const SimSession& session, TextWriter& out)
{
    // Idle, uptime and timeout all use the version 8 short durations, and the byte count is the
    // sum of both directions.
    const ConnectionView view = CiscoViewOf(session);
    out.Text(ProtocolWord(session.protocol)).Char(' ');
    LongEndpoint(view.outer, session.ipv6, out);
    out.Text("  ");  // the second endpoint stands in a column of its own
    LongEndpoint(view.inner, session.ipv6, out);
    out.Text(", flags ");
    Flags(session, view, out);
    out.Text(", idle ");
    ShortDuration(session.idleSeconds, out);
    out.Text(", uptime ");
    ShortDuration(session.ageSeconds, out);
    out.Text(", timeout ");
    ShortDuration(session.timeoutSeconds, out);
    out.Text(", bytes ").Number(session.bytesOrg + session.bytesReply).EndLine();
}

// The PIX prints "TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 Bytes 1774 flags
// UIO". ASA 7 and FWSM units pad the interface names and set the fields off with commas:
// "TCP outside  198.51.100.7:443 inside  10.20.30.40:51515, idle 0:00:04, bytes 7731,
// flags UIO".
void OldLine(const UnitProfile& unit, const SimSession& session, TextWriter& out)
{
    // The PIX prints fixed "out"/"in" words, single blanks and a capitalized "Bytes". ASA 7 and
    // FWSM print the interface names followed by two blanks and separate the fields with ", ".
    const ConnectionView view = CiscoViewOf(session);
    const bool pix = unit.personality == Personality::Pix;
    const std::string_view afterInterface = pix ? " " : "  ";
    const std::string_view fieldBreak = pix ? " " : ", ";
    out.Text(ProtocolWord(session.protocol)).Char(' ');
    out.Text(pix ? "out" : InterfaceName(view.outer.role)).Text(afterInterface);
    OldAddress(unit, view.outer.addr, session.ipv6, out);
    out.Char(':').Number(view.outer.port).Char(' ');
    out.Text(pix ? "in" : InterfaceName(view.inner.role)).Text(afterInterface);
    OldAddress(unit, view.inner.addr, session.ipv6, out);
    out.Char(':').Number(view.inner.port);
    out.Text(fieldBreak).Text("idle ");
    ClockDuration(session.idleSeconds, out);
    out.Text(fieldBreak).Text(pix ? "Bytes " : "bytes ").Number(session.bytesOrg + session.bytesReply);
    // ICMP entries end with their byte count.
    if (session.protocol != SimProtocol::Icmp) {
        out.Text(fieldBreak).Text("flags ");
        Flags(session, view, out);
    }
    out.EndLine();
}

// Eight words of 32 bits, as activation keys are shown.
void ActivationKey(const UnitProfile& unit, int words, TextWriter& out)
{
    // The generator is seeded with the unit's MAC base and a fixed stream number, so the key
    // depends only on the unit. Callers ask for five words on ASA and FWSM and four on the PIX.
    SimRandom random(unit.macBase, 0xac7ULL);
    out.Text("Running Activation Key:");
    for (int i = 0; i < words; ++i) out.Text(" 0x").Hex(random.Next32(), 8);
    out.EndLine();
}

std::string PasswordHash(const UnitProfile& unit, std::uint64_t stream)
{
    static constexpr std::string_view kAlphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Draws 16 characters from the 64-character alphabet. The stream argument separates the two
    // hashes of a unit: 1 is used for the enable password and 2 for passwd.
    SimRandom random(unit.macBase, stream);
    std::string hash;
    for (int i = 0; i < 16; ++i) hash.push_back(kAlphabet[random.Below(static_cast<std::uint32_t>(kAlphabet.size()))]);
    return hash;
}

// The host name with the time since boot.
void UptimeLine(const UnitProfile& unit, std::int64_t now, TextWriter& out)
{
    // The time since boot is now minus bootTime, and CalendarText formats it.
    out.Text(unit.hostname).Text(" up ").Text(CiscoUptimeText(now - unit.bootTime)).EndLine();
}

void LastModifiedLine(const UnitProfile& unit, TextWriter& out)
{
    // The configuration is stamped exactly one day (86400 seconds) before the unit's boot time.
    out.Text("Configuration last modified by enable_15 at ").Text(CiscoClockText(unit.bootTime - 86400)).EndLine();
}

void AsaVersion(const UnitProfile& unit, std::int64_t now, TextWriter& out)
{
    // ASA 8 and ASA 7 share this layout. Only the Device Manager version, the build date and the
    // image file name differ between them.
    const bool eight = unit.personality == Personality::Asa8;
    out.EndLine();
    out.Text("Cisco Adaptive Security Appliance Software Version ").Text(unit.version).EndLine();
    out.Text(eight ? "Device Manager Version 6.4(5)" : "Device Manager Version 5.2(4)").EndLine();
    out.EndLine();
    out.Text(eight ? "Compiled on Fri 20-May-11 16:00 by builders" : "Compiled on Sun 06-Apr-08 13:39 by builders").EndLine();
    out.Text(eight ? "System image file is \"disk0:/asa825-k8.bin\"" : "System image file is \"disk0:/asa724-k8.bin\"")
        .EndLine();
    out.Text("Config file at boot was \"startup-config\"").EndLine();
    out.EndLine();
    UptimeLine(unit, now, out);
    out.EndLine();
    out.Text("Hardware:   ").Text(unit.model).Text(", 1024 MB RAM, CPU Pentium 4 Celeron 1600 MHz").EndLine();
    out.Text("Internal ATA Compact Flash, 256MB").EndLine();
    out.Text("BIOS Flash M50FW016 @ 0xfff00000, 2048KB").EndLine();
    out.EndLine();
    out.Text("Encryption hardware device : Cisco ASA-55x0 on-board accelerator (revision 0x0)").EndLine();
    out.EndLine();
    // Five ports: four data ports padded to the width of "Management0/0". Each port's MAC is
    // macBase plus its index, so port 0 carries macBase itself. The data ports report irq 9 and
    // the management port irq 11.
    const char* ports[] = {"Ethernet0/0  ", "Ethernet0/1  ", "Ethernet0/2  ", "Ethernet0/3  ", "Management0/0"};
    for (unsigned i = 0; i < 5; ++i) {
        out.Char(' ').Number(i).Text(": Ext: ").Text(ports[i]).Text("       : address is ");
        CiscoMac(unit.macBase + i, out);
        out.Text(i < 4 ? ", irq 9" : ", irq 11").EndLine();
    }
    out.EndLine();
    out.Text("Licensed features for this platform:").EndLine();
    out.Text("Maximum Physical Interfaces    : Unlimited").EndLine();
    out.Text("Maximum VLANs                  : 100").EndLine();
    out.Text("Inside Hosts                   : Unlimited").EndLine();
    out.Text("Failover                       : Active/Active").EndLine();
    out.Text("VPN-DES                        : Enabled").EndLine();
    out.Text("VPN-3DES-AES                   : Enabled").EndLine();
    out.Text("Security Contexts              : 2").EndLine();
    out.Text("SSL VPN Peers                  : 2").EndLine();
    out.Text("Total VPN Peers                : 250").EndLine();
    out.EndLine();
    out.Text("This platform has an ASA 5510 Security Plus license.").EndLine();
    out.EndLine();
    out.Text("Serial Number: ").Text(unit.serial).EndLine();
    ActivationKey(unit, 5, out);
    out.Text("Configuration register is 0x1").EndLine();
    LastModifiedLine(unit, out);
}

void PixVersion(const UnitProfile& unit, std::int64_t now, TextWriter& out)
{
    out.EndLine();
    out.Text("Cisco PIX Firewall Version ").Text(unit.version).EndLine();
    out.Text("Cisco PIX Device Manager Version 3.0(4)").EndLine();
    out.EndLine();
    out.Text("Compiled on Thu 04-Aug-05 21:40 by builders").EndLine();
    out.EndLine();
    UptimeLine(unit, now, out);
    out.EndLine();
    out.Text("Hardware:   ").Text(unit.model).Text(", 64 MB RAM, CPU Pentium II 433 MHz").EndLine();
    out.Text("Flash E28F128J3 @ 0x300, 16MB").EndLine();
    out.Text("BIOS Flash AM29F400B @ 0xfffd8000, 32KB").EndLine();
    out.EndLine();
    // Three interfaces, ethernet0 to ethernet2, with MACs macBase to macBase+2 and irqs 10 to 12.
    for (unsigned i = 0; i < 3; ++i) {
        out.Number(i).Text(": ethernet").Number(i).Text(": address is ");
        CiscoMac(unit.macBase + i, out);
        out.Text(", irq ").Number(10U + i).EndLine();
    }
    out.Text("Licensed Features:").EndLine();
    out.Text("Failover:                    Disabled").EndLine();
    out.Text("VPN-DES:                     Enabled").EndLine();
    out.Text("VPN-3DES-AES:                Enabled").EndLine();
    out.Text("Maximum Physical Interfaces: 3").EndLine();
    out.Text("Maximum Interfaces:          5").EndLine();
    out.Text("Inside Hosts:                Unlimited").EndLine();
    out.Text("Throughput:                  Unlimited").EndLine();
    out.Text("IKE peers:                   Unlimited").EndLine();
    out.EndLine();
    out.Text("This PIX has a Restricted (R) license.").EndLine();
    out.EndLine();
    // The PIX follows its decimal serial with the same number in hexadecimal.
    std::uint64_t number = 0;
    // Parses the serial as a decimal number, digit by digit. A serial of "4660" prints as "4660
    // (0x00001234)", padded to eight hex digits.
    for (const char c : unit.serial) number = number * 10 + static_cast<std::uint64_t>(c - '0');
    out.Text("Serial Number: ").Text(unit.serial).Text(" (0x").Hex(number, 8).Char(')').EndLine();
    ActivationKey(unit, 4, out);
    LastModifiedLine(unit, out);
}

void FwsmVersion(const UnitProfile& unit, std::int64_t now, TextWriter& out)
{
    out.EndLine();
    // Unlike the ASA and PIX output, FWSM output lists no interface MACs and no configuration
    // register line.
    out.Text("FWSM Firewall Version ").Text(unit.version).EndLine();
    out.Text("Device Manager Version 5.2(4)F").EndLine();
    out.EndLine();
    out.Text("Compiled on Wed 02-Jan-08 12:31 by builders").EndLine();
    out.EndLine();
    UptimeLine(unit, now, out);
    out.EndLine();
    out.Text("Hardware:   ").Text(unit.model).Text(", 1024 MB RAM, CPU Pentium III 1000 MHz").EndLine();
    out.Text("Flash ST98F512 @ 0xc321, 62MB").EndLine();
    out.EndLine();
    out.Text("Licensed features for this platform:").EndLine();
    out.Text("Maximum Interfaces      : 100").EndLine();
    out.Text("Inside Hosts            : Unlimited").EndLine();
    out.Text("Failover                : Active/Active").EndLine();
    out.Text("VPN-DES                 : Enabled").EndLine();
    out.Text("VPN-3DES-AES            : Enabled").EndLine();
    out.Text("Security Contexts       : 2").EndLine();
    out.EndLine();
    out.Text("Serial Number: ").Text(unit.serial).EndLine();
    ActivationKey(unit, 5, out);
    LastModifiedLine(unit, out);
}

void NameLines(const UnitProfile& unit, TextWriter& out)
{
    // A "names" line, then one "name" line for each configured host, in table order.
    out.Text("names").EndLine();
    for (const HostName& name : unit.network.hostNames)
        out.Text("name ").Address(name.address).Char(' ').Text(name.name).EndLine();
}

// Translations: the inside and DMZ hosts leave through the interface address, the
// published servers have static entries.
void Translations(const UnitProfile& unit, TextWriter& out)
{
    // Every inside host shares the outside interface address through NAT pool 1. Each published
    // server gets a one-to-one static entry from the DMZ to its public address.
    const NetworkPlan& plan = unit.network;
    out.Text("global (outside) 1 interface").EndLine();
    out.Text("nat (inside) 1 0.0.0.0 0.0.0.0").EndLine();
    std::uint32_t previous = 0;
    for (const PublishedServer& server : plan.published) {
        // Only a server whose real address equals the entry just before it is skipped. Published
        // entries for the same host therefore give a single static line only when they are next to
        // each other.
        if (server.realAddr == previous) continue;
        previous = server.realAddr;
        out.Text("static (dmz,outside) ").Address(server.publicAddr).Char(' ').Text(server.name);
        out.Text(" netmask 255.255.255.255").EndLine();
    }
}

void AccessList(const UnitProfile& unit, bool extended, TextWriter& out)
{
    // One permit line per published server. DNS servers get udp and all others tcp. ASA and FWSM
    // pass extended = true to add the "extended" keyword, while the PIX syntax leaves it out.
    for (const PublishedServer& server : unit.network.published) {
        out.Text("access-list outside_access_in ").Text(extended ? "extended " : "").Text("permit ");
        out.Text(server.service == SimService::Dns ? "udp" : "tcp").Text(" any host ").Address(server.publicAddr);
        out.Text(" eq ").Number(server.port).EndLine();
    }
}

void AsaInterface(const char* port, const char* name, int level, std::uint32_t address, const char* mask,
                  TextWriter& out)
{
    out.Text("interface ").Text(port).EndLine();
    out.Text(" nameif ").Text(name).EndLine();
    // The security level is widened to the unsigned type that Number takes. The callers pass 0, 50
    // and 100.
    out.Text(" security-level ").Number(static_cast<std::uint64_t>(level)).EndLine();
    // The blank after the mask is written before the line ends, so the line keeps a trailing
    // space.
    out.Text(" ip address ").Address(address).Char(' ').Text(mask).Char(' ').EndLine();
    out.Text("!").EndLine();
}

void PasswordLines(const UnitProfile& unit, TextWriter& out)
{
    out.Text("enable password ").Text(PasswordHash(unit, 1)).Text(" encrypted").EndLine();
    out.Text("passwd ").Text(PasswordHash(unit, 2)).Text(" encrypted").EndLine();
}

void InterfaceMtus(TextWriter& out)
{
    out.Text("mtu outside 1500").EndLine();
    out.Text("mtu inside 1500").EndLine();
    out.Text("mtu dmz 1500").EndLine();
}

// From the ARP timeout to the translation timeout: the same on every model.
void TranslationsAndRoutes(const UnitProfile& unit, TextWriter& out)
{
    // The PIX and ASA/FWSM configurations share this block. The default route goes out through the
    // first uplink's gateway, wanGateway[0], matching the outside address that both configurations
    // take from wanAddress[0].
    out.Text("arp timeout 14400").EndLine();
    Translations(unit, out);
    out.Text("access-group outside_access_in in interface outside").EndLine();
    out.Text("route outside 0.0.0.0 0.0.0.0 ").Address(unit.network.wanGateway[0]).Text(" 1").EndLine();
    out.Text("route inside 192.168.0.0 255.255.0.0 10.10.255.253 1").EndLine();
    out.Text("timeout xlate 3:00:00").EndLine();
}

void SshAccess(TextWriter& out)
{
    out.Text("ssh 10.10.0.0 255.240.0.0 inside").EndLine();
    out.Text("ssh timeout 5").EndLine();
}

void AsaConfig(const UnitProfile& unit, TextWriter& out)
{
    const NetworkPlan& plan = unit.network;
    // FWSM and ASA differ here only in the version word and in using VLAN interfaces instead of
    // Ethernet ports. The addresses, masks and security levels are the same.
    const bool fwsm = unit.personality == Personality::Fwsm;
    out.Text(": Saved").EndLine();
    out.Text(":").EndLine();
    out.Text(fwsm ? "FWSM Version " : "ASA Version ").Text(unit.version).Char(' ').EndLine();
    out.Text("!").EndLine();
    out.Text("hostname ").Text(unit.hostname).EndLine();
    out.Text("domain-name example.com").EndLine();
    PasswordLines(unit, out);
    NameLines(unit, out);
    out.Text("!").EndLine();
    if (fwsm) {
        AsaInterface("Vlan100", "outside", 0, plan.wanAddress[0], "255.255.255.0", out);
        AsaInterface("Vlan200", "inside", 100, Ipv4(10, 10, 255, 254), "255.240.0.0", out);
        AsaInterface("Vlan300", "dmz", 50, Ipv4(172, 16, 1, 1), "255.255.255.0", out);
    } else {
        AsaInterface("Ethernet0/0", "outside", 0, plan.wanAddress[0], "255.255.255.0", out);
        AsaInterface("Ethernet0/1", "inside", 100, Ipv4(10, 10, 255, 254), "255.240.0.0", out);
        AsaInterface("Ethernet0/2", "dmz", 50, Ipv4(172, 16, 1, 1), "255.255.255.0", out);
    }
    out.Text("ftp mode passive").EndLine();
    AccessList(unit, true, out);
    out.Text("pager lines 24").EndLine();
    out.Text("logging enable").EndLine();
    InterfaceMtus(out);
    out.Text("icmp unreachable rate-limit 1 burst-size 1").EndLine();
    TranslationsAndRoutes(unit, out);
    out.Text("timeout conn 1:00:00 half-closed 0:10:00 udp 0:02:00 icmp 0:00:02").EndLine();
    SshAccess(out);
    out.Text("!").EndLine();
    out.Text("class-map inspection_default").EndLine();
    out.Text(" match default-inspection-traffic").EndLine();
    out.Text("!").EndLine();
    out.Text("policy-map global_policy").EndLine();
    out.Text(" class inspection_default").EndLine();
    out.Text("  inspect dns ").EndLine();
    out.Text("  inspect ftp ").EndLine();
    out.Text("  inspect esmtp ").EndLine();
    out.Text("!").EndLine();
    out.Text("service-policy global_policy global").EndLine();
    out.Text("prompt hostname context ").EndLine();
    out.Text(": end").EndLine();
}

void PixConfig(const UnitProfile& unit, TextWriter& out)
{
    const NetworkPlan& plan = unit.network;
    // The PIX keeps its older order: interfaces and nameif lines first, passwords before the
    // hostname, and interface addresses on separate "ip address" lines after the MTUs.
    out.Text(": Saved").EndLine();
    out.Text(":").EndLine();
    out.Text("PIX Version ").Text(unit.version).EndLine();
    out.Text("interface ethernet0 auto").EndLine();
    out.Text("interface ethernet1 auto").EndLine();
    out.Text("interface ethernet2 auto").EndLine();
    out.Text("nameif ethernet0 outside security0").EndLine();
    out.Text("nameif ethernet1 inside security100").EndLine();
    out.Text("nameif ethernet2 dmz security50").EndLine();
    PasswordLines(unit, out);
    out.Text("hostname ").Text(unit.hostname).EndLine();
    out.Text("domain-name example.com").EndLine();
    out.Text("fixup protocol dns maximum-length 512").EndLine();
    out.Text("fixup protocol ftp 21").EndLine();
    out.Text("fixup protocol smtp 25").EndLine();
    NameLines(unit, out);
    AccessList(unit, false, out);
    out.Text("pager lines 24").EndLine();
    InterfaceMtus(out);
    out.Text("ip address outside ").Address(plan.wanAddress[0]).Text(" 255.255.255.0").EndLine();
    out.Text("ip address inside 10.10.255.254 255.240.0.0").EndLine();
    out.Text("ip address dmz 172.16.1.1 255.255.255.0").EndLine();
    TranslationsAndRoutes(unit, out);
    out.Text("timeout conn 1:00:00 half-closed 0:10:00 udp 0:02:00 rpc 0:10:00 h225 1:00:00").EndLine();
    SshAccess(out);
    out.Text("terminal width 80").EndLine();
    out.Text(": end").EndLine();
}

}  // namespace

std::string_view CiscoConnectionCommand(const UnitProfile& unit)
{
    // Every personality other than ASA 8 and ASA 7, the PIX and FWSM included, falls to plain
    // "show conn".
    switch (unit.personality) {
    case Personality::Asa8: return "show conn all detail long";
    case Personality::Asa7: return "show conn all";
    default: return "show conn";
    }
}

void RenderCiscoVersion(const UnitProfile& unit, std::int64_t now, TextWriter& out)
{
    // The default branch serves both ASA personalities. AsaVersion itself tells 8 from 7.
    switch (unit.personality) {
    case Personality::Pix: PixVersion(unit, now, out); break;
    case Personality::Fwsm: FwsmVersion(unit, now, out); break;
    default: AsaVersion(unit, now, out); break;
    }
}

void RenderCiscoRunningConfig(const UnitProfile& unit, TextWriter& out)
{
    // ASA 7, ASA 8 and FWSM all use AsaConfig, which branches on FWSM internally. Only the PIX has
    // its own layout.
    if (unit.personality == Personality::Pix)
        PixConfig(unit, out);
    else
        AsaConfig(unit, out);
}

void RenderCiscoConnectionHeader(std::size_t inUse, std::size_t mostUsed, TextWriter& out)
{
    out.Number(inUse).Text(" in use, ").Number(mostUsed).Text(" most used").EndLine();
}

void RenderCiscoConnectionLine(const UnitProfile& unit, const SimSession& session, TextWriter& out)
{
    // Only personalities for which UsesLongConnectionFormat holds get the long layout. All others
    // go through OldLine, which also handles the PIX differences.
    if (UsesLongConnectionFormat(unit.personality))
        LongLine(session, out);
    else
        OldLine(unit, session, out);
}

std::size_t RenderCiscoConnectionTable(const UnitProfile& unit, const TrafficModel& traffic, TextWriter& out)
{
    // The header reports the current session count as in use and the model's peak as most used.
    // The loop then prints every session in the model's order.
    RenderCiscoConnectionHeader(traffic.Sessions().size(), traffic.PeakSessions(), out);
    for (const SimSession& session : traffic.Sessions()) RenderCiscoConnectionLine(unit, session, out);
    return traffic.Sessions().size();
}

}  // namespace qm::fwsim
