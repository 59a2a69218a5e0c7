/*
 * Gathers what the monitor reports under one mutex (identity, the latest graph feed, shown session
 * counts, alert states, poll and reconnect counters, a duration histogram) and renders it as
 * Prometheus metric families on each scrape. Each notification method takes the lock only to
 * store, with slow work such as ranking ports done before it. Collect copies the state under the
 * lock and builds the families from that copy. Every series starts with the profile, unit and
 * model labels; the session and bandwidth families appear only once a poll was shown or rates are
 * known.
 */
#include "metrics/MonitorMetrics.h"

#include "config/DisplayTables.h"

#include <prometheus/client_metric.h>
#include <prometheus/metric_type.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>

namespace qm {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// Each of these statuses gets a failure series, at zero too; Completed is left out.
constexpr std::array<PollStatus, 4> kFailureReasons{PollStatus::NotReady, PollStatus::ConnectionLost,
                                                    PollStatus::Abandoned, PollStatus::ParseFailed};

// Collect never passes Completed here; the final return also covers any value the switch does not
// name.
const char* FailureReasonLabel(PollStatus status)
{
    switch (status) {
    case PollStatus::NotReady: return "not_ready";
    case PollStatus::ConnectionLost: return "connection_lost";
    case PollStatus::Abandoned: return "abandoned";
    case PollStatus::ParseFailed: return "parse_failed";
    case PollStatus::Completed: break;
    }
    return "completed";
}

struct AlertSeries {
    AlertKind kind;
    const char* label;
    // Points at this alert's thresholds in AlertProfile, so Collect can test each kind's enabled
    // flag in one loop.
    const ThresholdSettings AlertProfile::*settings;
};

constexpr std::array<AlertSeries, 3> kAlertSeries{{
    {AlertKind::InboundBandwidth, "inbound_bandwidth", &AlertProfile::inbound},
    {AlertKind::OutboundBandwidth, "outbound_bandwidth", &AlertProfile::outbound},
    {AlertKind::SessionCount, "sessions", &AlertProfile::sessions},
}};

// Rates are kept in bytes per second and reported in bits: 1250 B/s gives 10000.
double Bits(std::uint64_t bytesPerSecond) { return static_cast<double>(bytesPerSecond) * 8.0; }

// Builds the families of one scrape; every series carries the firewall's labels first.
class FamilyWriter {
public:
    FamilyWriter(const std::string& profile, const FirewallIdentity& identity)
        : base_{{"profile", profile}, {"unit", identity.name}, {"model", identity.model}}
    {
    }

    // Collect keeps the returned reference while adding later families, e.g. active and raised
    // through the whole alert loop.
    MetricFamily& Family(const char* name, const char* help, MetricType type)
    {
        families_.push_back(MetricFamily{name, help, type, {}});
        return families_.back();
    }
    ClientMetric& Add(MetricFamily& family, std::vector<ClientMetric::Label> labels = {})
    {
        ClientMetric metric;
        // Base labels first, the series' own labels after them.
        metric.label = base_;
        metric.label.insert(metric.label.end(), labels.begin(), labels.end());
        family.metric.push_back(std::move(metric));
        return family.metric.back();
    }
    void Gauge(MetricFamily& family, double value, std::vector<ClientMetric::Label> labels = {})
    {
        Add(family, std::move(labels)).gauge.value = value;
    }
    void Counter(MetricFamily& family, double value, std::vector<ClientMetric::Label> labels = {})
    {
        Add(family, std::move(labels)).counter.value = value;
    }
    std::vector<MetricFamily> Take()
    {
        return {std::make_move_iterator(families_.begin()), std::make_move_iterator(families_.end())};
    }

private:
    std::vector<ClientMetric::Label> base_;
    std::deque<MetricFamily> families_;  // a family stays in place while later ones are added
};

}  // namespace

MonitorMetrics::MonitorMetrics(MonitorMetricsSettings settings) : settings_(std::move(settings))
{
    // One count per bound plus a last one for durations above them all: bounds {0.5, 1, 5} give
    // four counts. The bounds must be ascending for the lower_bound in PollFinished.
    state_.durationCounts.assign(settings_.pollDurationBuckets.size() + 1, 0);
}

void MonitorMetrics::UnitShown(const FirewallIdentity& identity)
{
    std::lock_guard lock(mutex_);
    state_.identity = identity;
}

// Port and protocol start as numbers in text; with display tables set, a non-empty protocol name
// replaces the number and the service takes the port's short name. Without tables the service
// stays empty. The other entry is appended even when it is 0.
std::vector<MonitorMetrics::PortSeries> MonitorMetrics::PortSeriesOf(const BusiestPorts& busiest) const
{
    std::vector<PortSeries> series;
    series.reserve(busiest.top.size() + 1);
    for (const PortBandwidth& port : busiest.top) {
        PortSeries one;
        one.port = std::to_string(port.port);
        one.protocol = std::to_string(port.protocol);
        if (settings_.tables != nullptr) {
            const std::string& protocolName = settings_.tables->LookupProtocolText(port.protocol).name;
            if (!protocolName.empty()) one.protocol = protocolName;
            one.service = settings_.tables->LookupPortText(port.port).shortName;
        }
        one.bitsPerSecond = Bits(port.bytesPerSecond);
        series.push_back(std::move(one));
    }
    PortSeries other;
    other.port = "other";
    other.bitsPerSecond = Bits(busiest.otherBytesPerSecond);
    series.push_back(std::move(other));
    return series;
}

void MonitorMetrics::GraphFed(const GraphFeedResult& feed)
{
    // A record without sessions carries no traffic: everything reads zero. The first poll of
    // a connection has no rates yet: the bandwidth is left out rather than reported as 0.
    std::vector<PortSeries> in =
        PortSeriesOf(SelectBusiestPorts(feed.ports, TrafficDirection::Inbound, settings_.portsPerDirection));
    std::vector<PortSeries> out =
        PortSeriesOf(SelectBusiestPorts(feed.ports, TrafficDirection::Outbound, settings_.portsPerDirection));
    // Ranking and name lookups ran before this lock, so a scrape waits only for the stores and
    // swaps.
    std::lock_guard lock(mutex_);
    state_.fed = feed.ratesKnown;
    state_.inBits = Bits(feed.totalIn);
    state_.outBits = Bits(feed.totalOut);
    // The lock is released before the locals die, so the old vectors swapped out are freed outside
    // it.
    state_.inPorts.swap(in);
    state_.outPorts.swap(out);
}

void MonitorMetrics::PollDisplayed(std::int64_t sessions, std::int64_t sessionsShown)
{
    std::lock_guard lock(mutex_);
    // Stays true from the first shown poll on, so the session gauges keep appearing.
    state_.displayed = true;
    state_.sessions = sessions;
    state_.sessionsShown = sessionsShown;
}

void MonitorMetrics::PollFinished(const PollReport& report)
{
    const double seconds = std::chrono::duration<double>(report.duration).count();
    // lower_bound takes the first bound not below the duration, as Prometheus's le does: with
    // {0.5, 1, 5}, 1.0 s goes to index 1 and 7 s to index 3.
    const auto bucket = static_cast<std::size_t>(
        std::lower_bound(settings_.pollDurationBuckets.begin(), settings_.pollDurationBuckets.end(), seconds) -
        settings_.pollDurationBuckets.begin());
    std::lock_guard lock(mutex_);
    ++state_.polls;
    // Indexed by the enum value, so the array needs a slot for each PollStatus.
    ++state_.pollsByStatus[static_cast<std::size_t>(report.status)];
    if (report.status == PollStatus::Completed) {
        // Only completed polls touch the record counters and the last-success time; recorded
        // chooses written or failed.
        ++(report.recorded ? state_.recordsWritten : state_.recordWriteFailures);
        state_.lastSuccessfulPoll = report.startTime;
    }
    ++state_.durationCounts[bucket];
    state_.durationSum += seconds;
}

void MonitorMetrics::ReconnectAttempted(bool connected)
{
    std::lock_guard lock(mutex_);
    ++(connected ? state_.reconnected : state_.reconnectFailures);
}

void MonitorMetrics::AlertStates(const std::array<AlertState, 3>& states)
{
    std::lock_guard lock(mutex_);
    state_.alerts = states;
}

std::vector<MetricFamily> MonitorMetrics::Collect() const
{
    // Copied under the lock and formatted unlocked, so a slow scrape does not hold up
    // notifications.
    State state;
    {
        std::lock_guard lock(mutex_);
        state = state_;
    }
    FamilyWriter write(settings_.profile, state.identity);

    // An info series: its value is always 1 and the data sits in the labels.
    write.Gauge(write.Family("quillmarten_firewall_info", "The firewall the monitor watches, as its last record shows it",
                             MetricType::Gauge),
                1, {{"address", state.identity.address}, {"firmware", state.identity.firmware}});

    if (state.displayed) {
        write.Gauge(write.Family("quillmarten_sessions", "Sessions of the poll shown, hidden and filtered ones included",
                                 MetricType::Gauge),
                    static_cast<double>(state.sessions));
        write.Gauge(write.Family("quillmarten_sessions_shown", "Sessions of the poll shown that the session filter lets through",
                                 MetricType::Gauge),
                    static_cast<double>(state.sessionsShown));
    }
    if (state.fed) {
        MetricFamily& total = write.Family("quillmarten_bandwidth_bits_per_second",
                                           "Total bandwidth of the poll shown, by direction", MetricType::Gauge);
        write.Gauge(total, state.inBits, {{"direction", "in"}});
        write.Gauge(total, state.outBits, {{"direction", "out"}});
        MetricFamily& ports =
            write.Family("quillmarten_port_bandwidth_bits_per_second",
                         "Bandwidth of the busiest destination ports of the poll shown, the rest as port \"other\"",
                         MetricType::Gauge);
        // Each direction's series, the other entry last, all go into one family told apart by the
        // direction label.
        for (const auto& [direction, series] : {std::pair{"in", &state.inPorts}, std::pair{"out", &state.outPorts}})
            for (const PortSeries& port : *series)
                write.Gauge(ports, port.bitsPerSecond,
                            {{"direction", direction},
                             {"port", port.port},
                             {"protocol", port.protocol},
                             {"service", port.service}});
    }

    MetricFamily& active = write.Family("quillmarten_alert_active",
                                        "1 while the alert's quantity is above its threshold", MetricType::Gauge);
    MetricFamily& raised =
        write.Family("quillmarten_alert_raised", "1 while the alert is raised", MetricType::Gauge);
    for (const AlertSeries& alert : kAlertSeries) {
        // A disabled alert gets no series at all rather than zeros.
        if (!(settings_.alerts.*alert.settings).enabled) continue;
        const AlertState alertState = state.alerts[static_cast<std::size_t>(alert.kind)];
        // Idle gives 0 and 0, Raised gives 1 and 1, and any other state gives active 1 with raised
        // 0.
        write.Gauge(active, alertState != AlertState::Idle ? 1 : 0, {{"alert", alert.label}});
        write.Gauge(raised, alertState == AlertState::Raised ? 1 : 0, {{"alert", alert.label}});
    }

    write.Counter(write.Family("quillmarten_polls_total", "Polls made, failed ones included", MetricType::Counter),
                  static_cast<double>(state.polls));
    MetricFamily& failures =
        write.Family("quillmarten_poll_failures_total", "Polls that failed, by reason", MetricType::Counter);
    for (const PollStatus reason : kFailureReasons)
        write.Counter(failures, static_cast<double>(state.pollsByStatus[static_cast<std::size_t>(reason)]),
                      {{"reason", FailureReasonLabel(reason)}});
    write.Counter(write.Family("quillmarten_records_written_total", "Polls recorded as record files", MetricType::Counter),
                  static_cast<double>(state.recordsWritten));
    write.Counter(write.Family("quillmarten_record_write_failures_total",
                               "Polls made whose record file could not be written", MetricType::Counter),
                  static_cast<double>(state.recordWriteFailures));
    MetricFamily& reconnects =
        write.Family("quillmarten_reconnects_total", "Automatic reconnects tried, by result", MetricType::Counter);
    write.Counter(reconnects, static_cast<double>(state.reconnected), {{"result", "connected"}});
    write.Counter(reconnects, static_cast<double>(state.reconnectFailures), {{"result", "failed"}});
    // 0 means no completed poll yet; the gauge is left out rather than showing 1970.
    if (state.lastSuccessfulPoll != 0)
        write.Gauge(write.Family("quillmarten_last_successful_poll_timestamp_seconds",
                                 "When the last successful poll started, in seconds since 1970", MetricType::Gauge),
                    static_cast<double>(state.lastSuccessfulPoll));

    MetricFamily& duration = write.Family("quillmarten_poll_duration_seconds",
                                          "How long polls took: exchange, parse, tracking and record",
                                          MetricType::Histogram);
    ClientMetric::Histogram& histogram = write.Add(duration).histogram;
    // Bucket counts are made cumulative: {2, 3, 0, 1} become 2, 5, 5, 6, and the last, unbounded
    // one equals the sample count.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < state.durationCounts.size(); ++i) {
        cumulative += state.durationCounts[i];
        const double bound = i < settings_.pollDurationBuckets.size() ? settings_.pollDurationBuckets[i]
                                                                      : std::numeric_limits<double>::infinity();
        histogram.bucket.push_back({cumulative, bound});
    }
    histogram.sample_count = cumulative;
    histogram.sample_sum = state.durationSum;
    return write.Take();
}

}  // namespace qm
