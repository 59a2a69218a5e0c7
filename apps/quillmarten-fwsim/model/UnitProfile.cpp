/*
 * Builds the fixed identity of a simulated firewall from its personality and a seed: model,
 * version, build, serial number, interfaces, boot time, MAC base and network plan. MakeUnitProfile
 * seeds a private SimRandom stream, and DescribeModel draws the serial before the uptime and MAC
 * bits are drawn. Reordering or adding draws therefore changes every identity produced from a
 * given seed. CommandPrompt and InterfaceIndex only read a finished profile.
 */
#include "model/UnitProfile.h"

#include "model/SimRandom.h"

namespace qm::fwsim {
namespace {

constexpr std::uint64_t kProfileStream = 0x1d3a7f0cULL;

// Appends count characters, each '0' plus random.Below(10), so Digits(random, 6) gives six
// characters; count 0 or less gives an empty string.
std::string Digits(SimRandom& random, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + random.Below(10)));
    return text;
}

// Same as Digits but offset from 'A' with random.Below(26), giving upper-case letters.
std::string Letters(SimRandom& random, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + random.Below(26)));
    return text;
}

// Fixed interface table for the FortiGate personality; the roles mark which entries InterfaceIndex
// can find.
std::vector<FortiGateInterface> FortiGate60EInterfaces()
{
    return {
        {"lo", 1, 772, 16436, InterfaceRole::Other, true},
        {"dummy0", 2, 1, 1500, InterfaceRole::Other, false},
        {"vsys_ha", 3, 1, 1500, InterfaceRole::Other, true},
        {"port_ha", 4, 1, 1500, InterfaceRole::Other, true},
        {"wan1", 5, 1, 1500, InterfaceRole::Wan1, true},
        {"wan2", 6, 1, 1500, InterfaceRole::Wan2, true},
        {"dmz", 7, 1, 1500, InterfaceRole::Dmz, true},
        {"internal", 8, 1, 1500, InterfaceRole::Internal, true},
        {"modem", 9, 512, 1500, InterfaceRole::Other, false},
        {"ssl.root", 10, 65534, 1500, InterfaceRole::Other, true},
        {"root", 11, 772, 1500, InterfaceRole::Other, true},
        {"naf.root", 12, 65534, 1500, InterfaceRole::Other, true},
        {"l2t.root", 13, 65534, 1500, InterfaceRole::Other, true},
        {"fortilink", 14, 1, 1500, InterfaceRole::Other, false},
    };
}

// Only FortiGate sets build and interfaces, so Cisco units keep an empty build and an empty
// interface list. The serial draws consume the random stream before MakeUnitProfile draws the
// uptime.
void DescribeModel(UnitProfile& unit, SimRandom& random)
{
    switch (unit.personality) {
    case Personality::FortiGate:
        unit.model = "FortiGate-60E";
        unit.version = "v6.2.5";
        unit.build = "1142";
        unit.serial = "FGT60E4Q16" + Digits(random, 6);
        unit.interfaces = FortiGate60EInterfaces();
        break;
    case Personality::Asa8:
    case Personality::Asa7:
        unit.model = "ASA5510";
        // Asa8 and Asa7 share the model and serial format and differ only in version.
        unit.version = unit.personality == Personality::Asa8 ? "8.2(5)" : "7.2(4)";
        unit.serial = "JMX" + Digits(random, 4) + Letters(random, 1) + Digits(random, 1) + Letters(random, 2);
        break;
    case Personality::Pix:
        unit.model = "PIX-515E";
        unit.version = "6.3(5)";
        // PIX serials are a plain decimal number drawn between the two nine-digit bounds.
        unit.serial = std::to_string(random.Between(800000000, 899999999));
        break;
    case Personality::Fwsm:
        unit.model = "WS-SVC-FWM-1";
        unit.version = "3.2(4)";
        unit.serial = "SAD" + Digits(random, 6) + Letters(random, 2);
        break;
    }
}

}  // namespace

// Used by MakeUnitProfile when no host name is given.
std::string_view DefaultHostname(Personality personality)
{
    switch (personality) {
    case Personality::FortiGate: return "FGT60E";
    case Personality::Asa8:
    case Personality::Asa7: return "asa5510";
    case Personality::Pix: return "pixfirewall";
    case Personality::Fwsm: return "fwsm";
    }
    // Reached only for a personality value outside the listed cases.
    return "firewall";
}

UnitProfile MakeUnitProfile(Personality personality, std::uint64_t seed, std::string_view hostname,
                            std::int64_t startTime)
{
    // A stream of its own, so the identity does not change with the table size.
    SimRandom random(seed, kProfileStream);
    UnitProfile unit;
    unit.personality = personality;
    // An empty hostname argument falls back to the personality's default, for example "asa5510"
    // for Asa8.
    unit.hostname = hostname.empty() ? std::string(DefaultHostname(personality)) : std::string(hostname);
    DescribeModel(unit, random);
    // The uptime is drawn between 3 and 120 days in seconds, 259200 to 10368000, and backdates
    // bootTime from startTime.
    const std::uint32_t uptime = random.Between(3 * 86400, 120 * 86400);
    unit.bootTime = startTime - uptime;
    // Vendor prefixes: Fortinet 90:6c:ac, Cisco 00:1b:d4.
    const std::uint64_t vendor = personality == Personality::FortiGate ? 0x906cacULL : 0x001bd4ULL;
    // The 24-bit vendor prefix fills the top of a 48-bit value, and the mask keeps random bits 12
    // to 23 while zeroing the low 12 bits. For example, 0x906cac with random bits 0x5a3000 gives
    // 0x906cac5a3000, which leaves room for the following interface addresses.
    unit.macBase = (vendor << 24U) | (random.Next32() & 0xfff000U);
    // The network plan depends only on the personality, not on the seed.
    unit.network = MakeNetworkPlan(personality);
    return unit;
}

std::string CommandPrompt(const UnitProfile& unit)
{
    // FortiGate puts a space before '#' ("FGT60E # "), while Cisco units do not ("asa5510# ").
    if (unit.personality == Personality::FortiGate) return unit.hostname + " # ";
    return unit.hostname + "# ";
}

// Returns the first interface with the role. Cisco profiles have no interfaces, so they always get
// 0.
std::uint16_t InterfaceIndex(const UnitProfile& unit, InterfaceRole role)
{
    for (const FortiGateInterface& interface : unit.interfaces)
        if (interface.role == role) return interface.index;
    return 0;
}

}  // namespace qm::fwsim
