/*
 * Keeps the traffic model behind a mutex and advances it only when a caller asks for the current
 * state. Each advance republishes the sessions as a fresh shared vector, while earlier snapshots
 * keep their own.
 */
#include "server/LiveTraffic.h"

#include <chrono>
#include <cmath>

namespace qm::fwsim {

SecondsClock SteadySecondsClock(double timeScale)
{
    const auto start = std::chrono::steady_clock::now();
    return [start, timeScale] {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() * timeScale;
    };
}

LiveTraffic::LiveTraffic(const NetworkPlan& plan, const TrafficOptions& options, SecondsClock clock)
    : model_(plan, options), clock_(std::move(clock)), lastAdvance_(clock_())
{
    snapshot_.sessions = std::make_shared<const std::vector<SimSession>>(model_.Sessions());
    snapshot_.now = model_.Now();
    snapshot_.peakSessions = model_.PeakSessions();
}

TrafficSnapshot LiveTraffic::Current()
{
    std::lock_guard lock(mutex_);
    const double now = clock_();
    // Example: lastAdvance_ 10.0 and now 12.7 advance the model by 2 and leave lastAdvance_ at
    // 12.0, carrying the 0.7. A gap longer than a year advances one year, and the rest is skipped.
    const double elapsed = std::floor(now - lastAdvance_);
    if (elapsed >= 1) {
        model_.Advance(static_cast<std::uint32_t>(std::min(elapsed, 86400.0 * 365)));
        lastAdvance_ += elapsed;
        snapshot_.sessions = std::make_shared<const std::vector<SimSession>>(model_.Sessions());
        snapshot_.now = model_.Now();
        snapshot_.peakSessions = model_.PeakSessions();
    }
    return snapshot_;
}

}  // namespace qm::fwsim
