#pragma once
// FortiGate command output (FortiOS 6.2 console, output set to standard), line for line as
// the unit prints it after the echo of the command and before the next prompt.

#include <cstddef>
#include <cstdint>

#include "model/SimSession.h"
#include "model/TextWriter.h"
#include "model/TrafficModel.h"
#include "model/UnitProfile.h"

namespace qm::fwsim {

// The command texts the monitor sends for these outputs.
inline constexpr const char* kFortiGateStatusCommand = "get system status";
inline constexpr const char* kFortiGateInterfaceCommand = "diagnose netlink interface list";
inline constexpr const char* kFortiGateTtlCommand = "diag sys session ttl";
inline constexpr const char* kFortiGateSessionCommand = "diag sys session list";
inline constexpr const char* kFortiGateSession6Command = "diagnose sys session6 list";

// "get system status" at time now.
void RenderFortiGateSystemStatus(const UnitProfile& unit, std::int64_t now, TextWriter& out);
// "diagnose netlink interface list": one block per interface, traffic counters as of now.
void RenderFortiGateInterfaceList(const UnitProfile& unit, std::int64_t now, TextWriter& out);
// "diag sys session ttl".
void RenderFortiGateSessionTtl(const UnitProfile& unit, TextWriter& out);

// One block of "diag sys session list" (of "diagnose sys session6 list" for an IPv6
// session: "session6 info:", IPv6 addresses, nothing translated) listed at time now,
// beginning with its blank separator line. Now and then a block lacks its statistic line,
// and the policy line of a session under a UTM policy runs long with its profiles (see
// ListingQuirks.h).
void RenderFortiGateSessionBlock(const UnitProfile& unit, const SimSession& session, std::int64_t now,
                                 TextWriter& out);
// The closing line of the list: "total session N" ("total session6 N" for the IPv6 list).
void RenderFortiGateSessionTotal(std::size_t count, TextWriter& out);
void RenderFortiGateSession6Total(std::size_t count, TextWriter& out);
// The whole list: every IPv4 session of the model, then the total. Returns the count.
std::size_t RenderFortiGateSessionList(const UnitProfile& unit, const TrafficModel& traffic, TextWriter& out);
// The IPv6 list: every IPv6 session of the model, then its total. Returns the count.
std::size_t RenderFortiGateSession6List(const UnitProfile& unit, const TrafficModel& traffic, TextWriter& out);

}  // namespace qm::fwsim
