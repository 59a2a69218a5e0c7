#pragma once
// Feeds the metrics from the monitor's notifications: the graph feed of every record loaded,
// the counts of every poll shown, the end of every poll and reconnect, and the alert states
// as the alerts leave them after each poll shown or mark change.

#include "alerts/AlertMonitor.h"
#include "metrics/MonitorMetrics.h"
#include "monitor/MonitorObserver.h"

#include <atomic>
#include <mutex>

namespace qm {

class MetricsObserver : public MonitorObserver {
public:
    explicit MetricsObserver(MonitorMetrics& metrics) : metrics_(metrics) {}

    // The engine's alerts, once it exists; they must outlive the notifications.
    void WatchAlerts(const AlertMonitor& alerts);

    void UnitShown(FirewallIdentity identity) override { metrics_.UnitShown(identity); }
    void GraphFed(const GraphFeedResult& feed, bool /*clearGraphs*/) override { metrics_.GraphFed(feed); }
    void PollDisplayed(DisplayedPoll poll) override;
    void PollFinished(PollReport report) override { metrics_.PollFinished(report); }
    void ReconnectAttempted(bool connected) override { metrics_.ReconnectAttempted(connected); }
    void AlertMarksChanged(AlertMarks /*marks*/) override { ReadAlertStates(); }

private:
    void ReadAlertStates();

    MonitorMetrics& metrics_;
    std::atomic<const AlertMonitor*> alerts_{nullptr};
    // Two threads reading at once store in the order they read, so a later state is never
    // replaced by an earlier one.
    std::mutex readMutex_;
};

}  // namespace qm
