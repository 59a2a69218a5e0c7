#pragma once
// Makes new simulated sessions: which service and path, which hosts and ports, how much
// traffic. A session's identity (as a session monitor would key it) is reserved in the
// live identity set, so no two live sessions ever share one.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/IdentitySet.h"
#include "model/NetworkPlan.h"
#include "model/Personality.h"
#include "model/SimRandom.h"
#include "model/SimSession.h"

namespace qm::fwsim {

// The identity a session monitor gives a Cisco connection line: the first endpoint as
// destination and the second as source, swapped when the unit flags an initial SYN from
// outside, and whether it belongs to FTP. The protocol is no part of it, and ICMP, ESP and
// GRE identities carry no ports here (a monitor may fill in fixed ones). Kept unique among
// live sessions on every kind of unit, so FortiGate 5-tuples never repeat either.
struct SessionTuple {
    bool ftp = false;
    bool ipv6 = false;
    std::uint32_t dstAddr = 0;
    std::uint16_t dstPort = 0;
    std::uint32_t srcAddr = 0;
    std::uint16_t srcPort = 0;

    friend auto operator<=>(const SessionTuple&, const SessionTuple&) = default;
};
SessionTuple TupleOf(const SimSession& session);
std::uint64_t IdentityKeyOf(const SimSession& session);

enum class SessionStart {
    AlreadyRunning,  // found when the simulation starts: any age
    WithinInterval,  // started since the last step: younger than the step
};

struct SessionFactoryOptions {
    Personality personality = Personality::FortiGate;
    std::size_t sessionCount = 0;  // sizes the host pools
    std::uint64_t seed = 1;
    bool idleSessions = true;
    double ipv6Share = 0.0;  // share of the sessions that are IPv6 (of the kinds that can be)
};

class SessionFactory {
public:
    SessionFactory(const NetworkPlan& plan, const SessionFactoryOptions& options);

    // A new session, its identity reserved in live. stepSeconds bounds the age of a
    // WithinInterval session. The serial is left for the caller.
    SimSession Make(SimRandom& random, IdentitySet& live, SessionStart start, std::uint32_t stepSeconds) const;

    std::uint32_t InsideClientCount() const { return insideClients_; }

private:
    struct TrafficKind {
        SimService service;
        SimPath path;
        std::uint32_t weight;
        int serverIndex;  // into plan_.published, for WanToDmz and LanToDmz; else -1
    };

    void AddKind(SimService service, SimPath path, std::uint32_t weight, int serverIndex = -1);
    const TrafficKind& PickKind(SimRandom& random) const;
    void ChooseEndpoints(const TrafficKind& kind, SimRandom& random, SimSession& session) const;
    void ChooseTraffic(SimRandom& random, SessionStart start, std::uint32_t stepSeconds, SimSession& session) const;
    // Makes some of the sessions that can be IPv6 so: untranslated, between the hosts' IPv6
    // addresses.
    void ChooseFamily(SimRandom& random, SimSession& session) const;
    std::uint32_t OutsideServer(SimService service, SimRandom& random) const;
    std::uint32_t PickInsideClient(SimRandom& random) const;
    SimUplink PickUplink(SimRandom& random) const;

    NetworkPlan plan_;
    SessionFactoryOptions options_;
    std::vector<TrafficKind> kinds_;
    std::uint32_t totalWeight_ = 0;
    std::vector<std::uint32_t> outsideServers_;
    std::uint32_t insideClients_ = 0;
};

// A random address routable on the internet, never a network or broadcast-looking one.
std::uint32_t RandomPublicAddress(SimRandom& random);

}  // namespace qm::fwsim
