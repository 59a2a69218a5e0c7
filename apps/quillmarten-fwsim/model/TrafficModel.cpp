#include "model/TrafficModel.h"

#include "model/ListingQuirks.h"

#include <algorithm>
#include <numeric>

namespace qm::fwsim {

TrafficModel::TrafficModel(const NetworkPlan& plan, const TrafficOptions& options)
    : options_(options),
      random_(options.seed),
      factory_(plan, {options.personality, options.sessionCount, options.seed, options.idleSessions, options.ipv6Share}),
      live_(options.sessionCount),
      now_(options.startTime)
{
    if (options_.intervalSeconds == 0) options_.intervalSeconds = 1;
    // A unit that has been up a while has seen busier moments than now.
    peakSessions_ = options_.sessionCount + random_.Below(static_cast<std::uint32_t>(options_.sessionCount / 8 + 1));
    nextSerial_ = random_.Between(0x00100000, 0x0fffffff);
    sessions_.reserve(options_.sessionCount);
    for (std::size_t i = 0; i < options_.sessionCount; ++i)
        sessions_.push_back(factory_.Make(random_, live_, SessionStart::AlreadyRunning, options_.intervalSeconds));
    AssignSerialsByAge();
}

void TrafficModel::AssignSerialsByAge()
{
    // Serials rise with creation time, so the oldest sessions carry the lowest.
    std::vector<std::uint32_t> order(sessions_.size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        return sessions_[a].ageSeconds > sessions_[b].ageSeconds;
    });
    for (const std::uint32_t index : order) sessions_[index].serial = NextSerial();
}

std::uint32_t TrafficModel::NextSerial()
{
    // Short-lived sessions nobody lists take serials too.
    nextSerial_ += random_.Between(1, 3);
    return nextSerial_;
}

AdvanceReport TrafficModel::Advance(std::uint32_t seconds)
{
    AdvanceReport report;
    now_ += seconds;
    const double endChance =
        std::min(1.0, options_.churnPerInterval * seconds / static_cast<double>(options_.intervalSeconds));
    for (SimSession& session : sessions_) {
        session.ageSeconds += seconds;
        if (session.IsIdle()) {
            session.idleSeconds += seconds;
        } else {
            session.bytesOrg += static_cast<std::uint64_t>(session.rateOrg) * seconds;
            session.bytesReply += static_cast<std::uint64_t>(session.rateReply) * seconds;
        }
        // Only a session older than two steps: its counters then always fall.
        if (session.ageSeconds > 2 * seconds && CountersRestart(session, now_)) {
            // The unit started counting again: only this step's traffic is on the counters.
            session.bytesOrg = session.IsIdle() ? 0 : static_cast<std::uint64_t>(session.rateOrg) * seconds;
            session.bytesReply = session.IsIdle() ? 0 : static_cast<std::uint64_t>(session.rateReply) * seconds;
        }
        const bool timedOut = session.idleSeconds >= session.timeoutSeconds;
        if (!random_.Chance(endChance) && !timedOut) continue;
        // The replacement is made before the old identity is released, so a new session
        // never reuses the tuple of one that ended in the same step.
        const std::uint64_t oldKey = IdentityKeyOf(session);
        SimSession replacement = factory_.Make(random_, live_, SessionStart::WithinInterval, std::max(seconds, 1U));
        replacement.serial = NextSerial();
        live_.Erase(oldKey);
        session = replacement;
        ++report.ended;
    }
    return report;
}

}  // namespace qm::fwsim
