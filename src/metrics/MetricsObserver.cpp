#include "metrics/MetricsObserver.h"

namespace qm {

void MetricsObserver::WatchAlerts(const AlertMonitor& alerts)
{
    alerts_.store(&alerts);
    ReadAlertStates();
}

void MetricsObserver::PollDisplayed(DisplayedPoll poll)
{
    if (poll.recordFile.empty()) return;  // the empty table a Connect shows before any poll
    metrics_.PollDisplayed(poll.viewTotal, poll.sessionsShown);
    // The bandwidth alerts were evaluated when the record was loaded, the session alert at
    // the end of this build.
    ReadAlertStates();
}

void MetricsObserver::ReadAlertStates()
{
    const AlertMonitor* alerts = alerts_.load();
    if (alerts == nullptr) return;
    std::lock_guard lock(readMutex_);
    metrics_.AlertStates({alerts->State(AlertKind::InboundBandwidth), alerts->State(AlertKind::OutboundBandwidth),
                          alerts->State(AlertKind::SessionCount)});
}

}  // namespace qm
