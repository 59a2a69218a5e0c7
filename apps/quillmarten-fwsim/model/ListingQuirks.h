#pragma once
// What real units print now and then besides the plain listing: a FortiGate block without
// its statistic line, policy lines long with the profiles of a UTM policy, counters that
// start again from zero. Chosen per session and moment from a hash, so the traffic's own
// random numbers (and every listing made from a seed) stay as they were.

#include <cstddef>
#include <cstdint>

#include "model/SimSession.h"

namespace qm::fwsim {

// A FortiGate session block printed at time now lacks its statistic line (about 1 in 50).
bool OmitsStatistic(const SimSession& session, std::int64_t now);

// The unit's counters of the session started again from zero in the step ending at now
// (about 1 in 1000 sessions per step).
bool CountersRestart(const SimSession& session, std::int64_t now);

// Characters of UTM profile fields the FortiGate prints before the policy number on the
// session's policy line: 0 for most sessions, 400 to 1100 for about 1 in 8, so that the
// line runs well past 500 characters.
std::size_t PolicyProfileLength(const SimSession& session);

}  // namespace qm::fwsim
