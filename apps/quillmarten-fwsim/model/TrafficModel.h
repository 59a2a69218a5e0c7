#pragma once
// The traffic through the simulated firewall: a fixed number of concurrent sessions whose
// counters grow at their own rates while time moves on in steps; each step some sessions
// end and as many new ones start. Deterministic: the same options give the same traffic.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/IdentitySet.h"
#include "model/NetworkPlan.h"
#include "model/Personality.h"
#include "model/SessionFactory.h"
#include "model/SimRandom.h"
#include "model/SimSession.h"

namespace qm::fwsim {

// Share of the sessions a simulated unit carries over IPv6 unless told otherwise: about what
// sites with IPv6 on their networks see today.
inline constexpr double kDefaultIPv6Share = 0.10;

struct TrafficOptions {
    Personality personality = Personality::FortiGate;
    std::size_t sessionCount = 1000;
    std::uint64_t seed = 1;
    std::uint32_t intervalSeconds = 5;  // one poll step
    double churnPerInterval = 0.05;     // share of sessions ending in one step
    bool idleSessions = true;           // some sessions finish their exchange and wait
    double ipv6Share = 0.0;             // share of the sessions (of kinds that can be) over IPv6
    std::int64_t startTime = 1709546400;  // 2024-03-04 10:00:00 UTC
};

struct AdvanceReport {
    std::size_t ended = 0;  // ended by their own timeout or closed; as many started
};

class TrafficModel {
public:
    TrafficModel(const NetworkPlan& plan, const TrafficOptions& options);

    // Moves time on: active counters grow by rate × seconds (now and then a session's
    // counters start again from zero, as a unit's do), idle sessions count down to their
    // timeout, and a share of churnPerInterval × seconds / interval of the sessions ends,
    // each replaced by a new one.
    AdvanceReport Advance(std::uint32_t seconds);
    AdvanceReport AdvanceInterval() { return Advance(options_.intervalSeconds); }

    const std::vector<SimSession>& Sessions() const { return sessions_; }
    std::int64_t Now() const { return now_; }
    // The largest table size the unit has held (what Cisco units report as "most used").
    std::size_t PeakSessions() const { return peakSessions_; }
    const TrafficOptions& Options() const { return options_; }

private:
    void AssignSerialsByAge();
    std::uint32_t NextSerial();

    TrafficOptions options_;
    SimRandom random_;
    SessionFactory factory_;
    IdentitySet live_;
    std::vector<SimSession> sessions_;
    std::int64_t now_;
    std::uint32_t nextSerial_;
    std::size_t peakSessions_;
};

}  // namespace qm::fwsim
