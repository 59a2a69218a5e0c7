// The Prometheus metrics of a monitor watching a million sessions: what keeping them adds to
// each poll, and what a scrape costs, formatted alone and over HTTP, also while polls go on.

#include <benchmark/benchmark.h>

#include "alerts/HttpClient.h"
#include "config/DisplayTables.h"
#include "metrics/MetricsEndpoint.h"
#include "metrics/MonitorMetrics.h"
#include "session/GraphFeed.h"

#include <prometheus/text_serializer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kSessions = 1'000'000;

// A million sessions spread over distinctPorts destination ports (TCP and UDP): a few
// services carry most, the rest is a long tail such as a busy NAT's inbound ports give.
std::vector<qm::SessionRecord> Snapshot(std::size_t distinctPorts)
{
    std::mt19937 random(2026);
    std::vector<qm::SessionRecord> sessions(kSessions);
    for (qm::SessionRecord& s : sessions) {
        const bool popular = random() % 4 != 0;
        s.dstPort = popular ? static_cast<std::int32_t>(random() % 8 * 100 + 80)
                            : static_cast<std::int32_t>(1024 + random() % distinctPorts);
        s.protocol = random() % 5 == 0 ? 17 : 6;
        s.srcPort = static_cast<std::int32_t>(1024 + random() % 64000);
        s.srcAddr = qm::IpAddress::FromIPv4(static_cast<std::uint32_t>(random()));
        s.dstAddr = qm::IpAddress::FromIPv4(static_cast<std::uint32_t>(random()));
        s.rateIn = random() % 100000;
        s.rateOut = random() % 20000;
        s.pollsSeen = 3;
    }
    return sessions;
}

const qm::DisplayTables& Tables()
{
    static const qm::DisplayTables tables({{80, "http", "Web"}, {443, "https", "Secure Web"}, {53, "dns", "Names"}},
                                          {{6, "TCP"}, {17, "UDP"}}, {});
    return tables;
}

qm::MonitorMetricsSettings Settings()
{
    qm::MonitorMetricsSettings settings;
    settings.profile = "edge";
    settings.tables = &Tables();
    settings.alerts.inbound = {.enabled = true, .threshold = 100000, .duration = 60};
    settings.alerts.sessions = {.enabled = true, .threshold = 900000, .duration = 60};
    return settings;
}

// The feed the record/replay thread computes anyway, from which the metrics take their values.
const qm::GraphFeedResult& Feed(std::size_t distinctPorts)
{
    static std::map<std::size_t, qm::GraphFeedResult> feeds;
    auto found = feeds.find(distinctPorts);
    if (found == feeds.end()) {
        const std::vector<qm::SessionRecord> sessions = Snapshot(distinctPorts);
        found = feeds.emplace(distinctPorts, qm::FeedGraphsAndBandwidthAlerts(sessions, {})).first;
    }
    return found->second;
}

// What a poll gives the metrics: the feed of its record, the counts of its display build and
// its end.
void OnePoll(qm::MonitorMetrics& metrics, const qm::GraphFeedResult& feed)
{
    metrics.UnitShown({"FGT-HQ", "192.0.2.1", "FortiGate-1800F", "v7.2.5", "1517"});
    metrics.GraphFed(feed);
    metrics.PollDisplayed(kSessions, kSessions / 3);
    metrics.AlertStates({qm::AlertState::Above, qm::AlertState::Idle, qm::AlertState::Raised});
    metrics.PollFinished({.status = qm::PollStatus::Completed, .recorded = true, .startTime = 1797000000,
                          .duration = std::chrono::milliseconds(1800)});
}

std::string Serialized(const prometheus::Collectable& metrics)
{
    std::ostringstream text;
    prometheus::TextSerializer().Serialize(text, metrics.Collect());
    return text.str();
}

// For scale: the graph feed itself, which every poll shown computes with or without metrics.
void BM_GraphFeedOfAMillionSessions(benchmark::State& state)
{
    const std::vector<qm::SessionRecord> sessions = Snapshot(static_cast<std::size_t>(state.range(0)));
    std::size_t ports = 0;
    for (auto _ : state) {
        const qm::GraphFeedResult feed = qm::FeedGraphsAndBandwidthAlerts(sessions, {});
        ports = feed.ports.size();
    }
    state.counters["ports"] = static_cast<double>(ports);
}
BENCHMARK(BM_GraphFeedOfAMillionSessions)->Arg(100)->Arg(60000)->Unit(benchmark::kMillisecond);

// The metrics' whole share of one poll of a million sessions: busiest ports of both
// directions, their names, and the stores under the lock.
void BM_MetricsWorkPerPoll(benchmark::State& state)
{
    const qm::GraphFeedResult& feed = Feed(static_cast<std::size_t>(state.range(0)));
    qm::MonitorMetrics metrics(Settings());
    for (auto _ : state) OnePoll(metrics, feed);
    state.counters["ports"] = static_cast<double>(feed.ports.size());
}
BENCHMARK(BM_MetricsWorkPerPoll)->Arg(100)->Arg(60000)->Unit(benchmark::kMicrosecond);

// A scrape's formatting, without HTTP: copy under the lock, then families and text.
void BM_ScrapeText(benchmark::State& state)
{
    qm::MonitorMetrics metrics(Settings());
    OnePoll(metrics, Feed(60000));
    std::size_t bytes = 0;
    for (auto _ : state) bytes = Serialized(metrics).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ScrapeText)->Unit(benchmark::kMicrosecond);

// A whole scrape as Prometheus makes it: GET /metrics over loopback, process series included.
void BM_ScrapeOverHttp(benchmark::State& state)
{
    qm::MetricsEndpointStart start = qm::MetricsEndpoint::Start("127.0.0.1:0", Settings());
    if (!start.endpoint) {
        state.SkipWithError(start.error.c_str());
        return;
    }
    start.endpoint->Observer().GraphFed(Feed(60000), false);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const qm::HttpResponse response = qm::HttpGet(start.endpoint->Url(), qm::HttpLimits{});
        if (!response.Succeeded()) state.SkipWithError(response.error.c_str());
        bytes = response.body.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ScrapeOverHttp)->Unit(benchmark::kMicrosecond);

// The poll's share again while another thread scrapes without pause: the lock is held only
// to copy or store a few dozen values, so the poll waits at most that long.
void BM_MetricsWorkPerPollWhileScraping(benchmark::State& state)
{
    const qm::GraphFeedResult& feed = Feed(60000);
    qm::MonitorMetrics metrics(Settings());
    OnePoll(metrics, feed);
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> scrapes{0};
    std::thread scraper([&] {
        while (!stop.load()) {
            benchmark::DoNotOptimize(Serialized(metrics));
            scrapes.fetch_add(1);
        }
    });
    double slowest = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        OnePoll(metrics, feed);
        slowest = std::max(slowest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    stop.store(true);
    scraper.join();
    state.counters["slowest_us"] = slowest;
    state.counters["scrapes"] = static_cast<double>(scrapes.load());
}
BENCHMARK(BM_MetricsWorkPerPollWhileScraping)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
