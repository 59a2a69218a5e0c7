#pragma once
// The numbers one headless monitor offers to Prometheus: sessions and bandwidth of the poll
// shown, the busiest ports, the alert states, and counts of polls, records and reconnects.
// The monitor's threads hand over values they already computed (the graph feed, the display
// build's counts, the poll's outcome); each hand-over takes a short lock only to store
// them. A scrape copies them under the same lock and formats outside it, so a scrape never
// holds up a poll, and its cost does not grow with the number of sessions.

#include "alerts/AlertTexts.h"
#include "alerts/ThresholdAlert.h"
#include "metrics/BusiestPorts.h"
#include "monitor/MonitorObserver.h"

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qm {

class DisplayTables;

struct MonitorMetricsSettings {
    std::string profile;                   // the connection profile: the "profile" label
    const DisplayTables* tables = nullptr;  // port and protocol names; may be null
    AlertProfile alerts;                    // which alerts have series
    std::size_t portsPerDirection = 20;
    // Upper bounds of the poll duration histogram, in seconds, ascending.
    std::vector<double> pollDurationBuckets{0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120};
};

class MonitorMetrics : public prometheus::Collectable {
public:
    explicit MonitorMetrics(MonitorMetricsSettings settings);

    // From the monitor's threads.
    void UnitShown(const FirewallIdentity& identity);
    void GraphFed(const GraphFeedResult& feed);
    void PollDisplayed(std::int64_t sessions, std::int64_t sessionsShown);
    void PollFinished(const PollReport& report);
    void ReconnectAttempted(bool connected);
    // Indexed by AlertKind.
    void AlertStates(const std::array<AlertState, 3>& states);

    // From the HTTP server's threads.
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    struct PortSeries {
        std::string port;      // the number, or "other"
        std::string protocol;  // the protocol's name; empty for "other"
        std::string service;   // the port's short name; empty when unknown
        double bitsPerSecond = 0;
    };
    struct State {
        FirewallIdentity identity;
        bool displayed = false;  // a poll was shown: the session counts are known
        std::int64_t sessions = 0;
        std::int64_t sessionsShown = 0;
        bool fed = false;  // a record with rates was loaded: the bandwidth is known
        double inBits = 0;
        double outBits = 0;
        std::vector<PortSeries> inPorts;  // the busiest first, then "other"
        std::vector<PortSeries> outPorts;
        std::array<AlertState, 3> alerts{};
        std::uint64_t polls = 0;
        std::array<std::uint64_t, 5> pollsByStatus{};  // indexed by PollStatus
        std::uint64_t recordsWritten = 0;
        std::uint64_t recordWriteFailures = 0;
        std::uint64_t reconnected = 0;
        std::uint64_t reconnectFailures = 0;
        std::int64_t lastSuccessfulPoll = 0;  // 0: none yet
        std::vector<std::uint64_t> durationCounts;  // per bucket, not cumulative; the last is +Inf
        double durationSum = 0;
    };

    std::vector<PortSeries> PortSeriesOf(const BusiestPorts& busiest) const;

    const MonitorMetricsSettings settings_;
    mutable std::mutex mutex_;
    State state_;
};

}  // namespace qm
