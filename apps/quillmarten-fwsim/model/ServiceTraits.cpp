/*
 * Keeps each service's traffic shape in one table indexed by SimService. From that table it draws
 * a session's rates, opening handshake and starting age with log-uniform draws. Timeouts come from
 * the FortiGate TTL table on FortiGate units and from fixed per-protocol values on the Cisco ones.
 */
#include "model/ServiceTraits.h"

#include <algorithm>
#include <iterator>

namespace qm::fwsim {
namespace {

struct Range {
    std::uint32_t low;
    std::uint32_t high;
};

// The chances are probabilities. The light and heavy ranges are bytes per second for each
// direction, the handshake ranges are bytes, and initialAge is in seconds.
struct RateProfile {
    double idleChance;
    double heavyChance;
    Range lightOrg;
    Range lightReply;
    Range heavyOrg;
    Range heavyReply;
    Range handshakeOrg;
    Range handshakeReply;
    Range initialAge;
};

// Indexed by SimService.
constexpr RateProfile kProfiles[] = {
    // Https: mostly small requests, large answers; a few downloads
    {0.35, 0.03, {20, 4000}, {50, 60000}, {500, 40000}, {200000, 9000000}, {600, 4000}, {3000, 9000}, {1, 7200}},
    // Http
    {0.30, 0.03, {20, 3000}, {100, 50000}, {500, 20000}, {300000, 6000000}, {300, 1500}, {400, 20000}, {1, 3600}},
    // Dns: one exchange, then the session waits for its timeout
    {0.85, 0.0, {40, 400}, {80, 900}, {40, 400}, {80, 900}, {40, 120}, {60, 400}, {1, 50}},
    // Ntp
    {0.80, 0.0, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {76, 76}, {76, 76}, {1, 170}},
    // Smtp: uploads
    {0.20, 0.05, {500, 100000}, {20, 500}, {500000, 5000000}, {200, 2000}, {200, 600}, {300, 900}, {1, 300}},
    // Ssh: interactive, sometimes a copy
    {0.40, 0.05, {10, 3000}, {20, 8000}, {1000000, 20000000}, {5000, 100000}, {1500, 3000}, {1500, 4000}, {10, 28800}},
    // Rdp: screen updates towards the client
    {0.10, 0.05, {200, 8000}, {2000, 150000}, {5000, 50000}, {300000, 2000000}, {2000, 5000}, {2000, 8000}, {10, 28800}},
    // FtpControl
    {0.70, 0.0, {5, 60}, {10, 120}, {5, 60}, {10, 120}, {40, 200}, {100, 400}, {1, 1800}},
    // FtpData: the server (originator in active mode) sends the file
    {0.05, 0.30, {10000, 500000}, {200, 8000}, {1000000, 20000000}, {10000, 300000}, {60, 120}, {60, 120}, {1, 600}},
    // Ping
    {0.0, 0.0, {32, 640}, {32, 640}, {32, 640}, {32, 640}, {64, 64}, {64, 64}, {1, 600}},
    // Esp
    {0.05, 0.10, {200, 200000}, {200, 200000}, {500000, 8000000}, {500000, 8000000}, {150, 400}, {150, 400}, {60, 86400}},
    // Gre
    {0.20, 0.0, {50, 40000}, {50, 40000}, {50, 40000}, {50, 40000}, {100, 300}, {100, 300}, {60, 86400}},
};

// Keeps the table in step with the enum while Gre stays its last member; a missing profile would
// make ProfileOf read past the table.
static_assert(std::size(kProfiles) == static_cast<std::size_t>(SimService::Gre) + 1,
              "one rate profile per service");

const RateProfile& ProfileOf(SimService service)
{
    return kProfiles[static_cast<std::size_t>(service)];
}

// The floor of 1 keeps every drawn amount positive; the promise of at least one byte per second
// rests on it.
std::uint32_t Draw(const Range& range, SimRandom& random)
{
    return std::max<std::uint32_t>(1, random.LogUniform(range.low, range.high));
}

}  // namespace

SimProtocol ProtocolOf(SimService service)
{
    switch (service) {
    case SimService::Dns:
    case SimService::Ntp: return SimProtocol::Udp;
    case SimService::Ping: return SimProtocol::Icmp;
    case SimService::Esp: return SimProtocol::Esp;
    case SimService::Gre: return SimProtocol::Gre;
    default: return SimProtocol::Tcp;
    }
}

std::uint16_t ServicePort(SimService service)
{
    switch (service) {
    case SimService::Https: return 443;
    case SimService::Http: return 80;
    case SimService::Dns: return 53;
    case SimService::Ntp: return 123;
    case SimService::Smtp: return 25;
    case SimService::Ssh: return 22;
    case SimService::Rdp: return 3389;
    case SimService::FtpControl: return 21;
    case SimService::FtpData: return 20;
    // ICMP has no port. The value 8 is the echo-request type, which ChooseEndpoints stores as the
    // responder's port.
    case SimService::Ping: return 8;
    case SimService::Esp:
    case SimService::Gre: return 0;
    }
    return 0;
}

bool HasPorts(SimProtocol protocol)
{
    return protocol == SimProtocol::Tcp || protocol == SimProtocol::Udp;
}

// Each entry is an IP protocol number, a port and a timeout in seconds: 6 is TCP, 17 is UDP and 1
// is ICMP.
const std::vector<FortiGateTtl>& FortiGateTtlTable()
{
    static const std::vector<FortiGateTtl> table = {
        {6, 0, 3600}, {17, 0, 180}, {17, 53, 60}, {17, 123, 180}, {1, 0, 60},
    };
    return table;
}

std::uint32_t SessionTimeout(Personality personality, SimService service)
{
    const SimProtocol protocol = ProtocolOf(service);
    if (personality == Personality::FortiGate) {
        std::uint32_t timeout = kFortiGateDefaultTimeout;
        // The most specific entry wins: a port entry over the protocol's catch-all.
        for (const FortiGateTtl& entry : FortiGateTtlTable()) {
            // This match needs each SimProtocol value to equal its IP protocol number.
            if (entry.protocol != static_cast<std::uint8_t>(protocol)) continue;
            // Later matches overwrite earlier ones, so a port entry wins only because it follows
            // its catch-all. For DNS the loop first takes 180 from {17, 0} and then 60 from {17,
            // 53}. NTP gets 180 either way.
            if (entry.port == 0 || entry.port == ServicePort(service)) timeout = entry.timeout;
        }
        return timeout;
    }
    // ESP and GRE fall through to the UDP value.
    switch (protocol) {
    case SimProtocol::Tcp: return 3600;  // timeout conn 1:00:00
    case SimProtocol::Icmp: return 2;    // timeout icmp 0:00:02
    default: return 120;                 // timeout udp 0:02:00
    }
}

SessionRates DrawRates(SimService service, SimRandom& random, bool allowIdle)
{
    const RateProfile& profile = ProfileOf(service);
    SessionRates rates;
    // One draw picks heavy or light for both directions together.
    if (random.Chance(profile.heavyChance)) {
        rates.org = Draw(profile.heavyOrg, random);
        rates.reply = Draw(profile.heavyReply, random);
    } else {
        rates.org = Draw(profile.lightOrg, random);
        rates.reply = Draw(profile.lightReply, random);
    }
    // The reply draw is still made and then replaced, so a ping uses as many random draws as any
    // other service.
    if (service == SimService::Ping) rates.reply = rates.org;  // every request answered
    // With allowIdle false, && skips the Chance call, so no random number is used.
    rates.idle = allowIdle && random.Chance(profile.idleChance);
    return rates;
}

Handshake DrawHandshake(SimService service, SimRandom& random)
{
    const RateProfile& profile = ProfileOf(service);
    return {Draw(profile.handshakeOrg, random), Draw(profile.handshakeReply, random)};
}

std::uint32_t DrawInitialAge(SimService service, SimRandom& random)
{
    return Draw(ProfileOf(service).initialAge, random);
}

}  // namespace qm::fwsim
