#pragma once
// The traffic model served live: shared by every session of one server and moved on by the
// time that passed between listings. Each listing works on an immutable snapshot, so a slow
// client streaming a million sessions never holds up the others.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "model/SimSession.h"
#include "model/TrafficModel.h"
#include "model/UnitProfile.h"

namespace qm::fwsim {

// Seconds on a monotonic clock; tests inject their own.
using SecondsClock = std::function<double()>;
SecondsClock SteadySecondsClock(double timeScale = 1.0);

struct TrafficSnapshot {
    std::shared_ptr<const std::vector<SimSession>> sessions;
    std::int64_t now = 0;  // the unit's clock, seconds since 1970
    std::size_t peakSessions = 0;
};

class LiveTraffic {
public:
    LiveTraffic(const NetworkPlan& plan, const TrafficOptions& options, SecondsClock clock);

    // The traffic as of now: advances the model by the whole seconds elapsed since the last
    // advance (the fraction is kept for next time).
    TrafficSnapshot Current();

private:
    std::mutex mutex_;
    TrafficModel model_;
    SecondsClock clock_;
    double lastAdvance_;
    TrafficSnapshot snapshot_;
};

}  // namespace qm::fwsim
