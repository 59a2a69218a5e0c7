// The display build and the graph feed on the largest snapshot the monitor is built for.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/DisplayTables.h"
#include "session/DisplayBuild.h"
#include "session/GraphFeed.h"
#include "session/SessionFilter.h"

namespace {

std::uint32_t Address(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return htonl(a << 24 | b << 16 | c << 8 | d);
}


// A busy firewall's table from a fixed seed: inside hosts in 10/8 and 192.168/16 towards the
// outside, outside hosts towards a few published servers, most traffic on a few services.
std::vector<qm::SessionRecord> Snapshot(std::size_t count)
{
    static const std::int32_t kPorts[] = {443, 443, 443, 80, 80, 53, 25, 22, 3389, 8080, 123, 993, 110, 21, 5060, 1433};
    std::mt19937 random(2026);
    std::vector<qm::SessionRecord> sessions(count);
    for (qm::SessionRecord& s : sessions) {
        const bool outbound = random() % 4 != 0;
        const std::uint32_t inside = random() % 2 ? Address(10, random() % 4, random() % 256, random() % 254 + 1)
                                                  : Address(192, 168, random() % 16, random() % 254 + 1);
        const std::uint32_t outside = htonl(static_cast<std::uint32_t>(random()) | 0x01000000u);
        const std::uint32_t server = Address(203, 0, 113, random() % 16 + 1);
        s.srcAddr = qm::IpAddress::FromIPv4(outbound ? inside : outside);
        s.dstAddr = qm::IpAddress::FromIPv4(outbound ? outside : server);
        s.dstPort = kPorts[random() % std::size(kPorts)];
        s.srcPort = static_cast<std::int32_t>(1024 + random() % 64000);
        s.protocol = s.dstPort == 53 || s.dstPort == 123 || s.dstPort == 5060 ? 17 : 6;
        s.direction = outbound ? qm::kDirectionOutbound : qm::kDirectionInbound;
        s.rateIn = random() % 100000;
        s.rateOut = random() % 20000;
        s.bytesIn = s.rateIn * 60;
        s.bytesOut = s.rateOut * 60;
        s.policyId = static_cast<std::uint32_t>(random() % 40);
        s.sessionKey = static_cast<std::uint32_t>(random());
        s.pollsSeen = 3;
    }
    return sessions;
}

qm::DisplayTables Tables()
{
    return qm::DisplayTables({{80, "http", "Web (HTTP)"}, {443, "https", "Secure Web (HTTPS)"}, {53, "dns", "Domain Names"},
                              {qm::kOtherPortsMarker, qm::kOtherName, qm::kOtherName}},
                             {{6, "TCP"}, {17, "UDP"}, {qm::kOtherProtocolsMarker, qm::kOtherName}},
                             {{80, 6, 0xFF0000}, {443, 6, 0x00FF00}, {53, 17, 0x0000FF}, {21, 6, 0x808000}});
}

qm::ParsedSessionFilter BenchFilter()
{
    qm::SessionFilterRecord record;
    record.srcIPFlt = "10.0.0.0/8 192.168.0.0/16";
    record.dstIPFlt = "!198.51.100.0/24 203.0.113.250";
    record.dstSvcFlt = "443 80 53 25 22 3389 8080 21";
    std::string error;
    return *qm::ParseSessionFilter(record, &error);
}

// Sorted on the first two columns in Advanced view, the monitor's own connection hidden.
qm::DisplayBuildInput BenchInput(qm::SummaryMode summary, const qm::DisplayTables& tables,
                                 const qm::GraphLineSet& lines)
{
    qm::DisplayBuildInput input;
    input.summary = summary;
    input.sortKeys = "01";
    input.viewMode = qm::kViewAdvanced;
    input.lines = &lines;
    input.tables = std::make_shared<const qm::DisplayTables>(tables);
    input.monitor = qm::MonitorEndpoint("203.0.113.1", 22);
    return input;
}

void BM_DisplayBuild(benchmark::State& state, qm::SummaryMode summary, bool filtered)
{
    const auto snapshot = Snapshot(static_cast<std::size_t>(state.range(0)));
    const qm::DisplayTables tables = Tables();
    const qm::GraphLineSet lines = qm::GraphLineSet::FromColourTable(tables.Colours());
    const qm::ParsedSessionFilter filter = BenchFilter();
    qm::DisplayBuildInput input = BenchInput(summary, tables, lines);
    input.filter = filtered ? &filter : nullptr;
    std::size_t rows = 0;
    for (auto _ : state) {
        const qm::DisplayTable table = qm::BuildDisplayTable(snapshot, input);
        rows = table.rows.size();
        benchmark::DoNotOptimize(table.sessionsShown);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Bytes the allocator has handed out and not had back.
double HeapBytesInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double PeakResidentBytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// What one build costs in memory: the finished table's heap (held while the window shows
// it) and how far the build raised the process's peak resident size over the snapshot's.
// Run alone (--benchmark_filter=Memory), as the peak is the process's.
void BM_DisplayBuildMemory(benchmark::State& state, qm::SummaryMode summary)
{
    const auto snapshot = Snapshot(static_cast<std::size_t>(state.range(0)));
    const qm::DisplayTables tables = Tables();
    const qm::GraphLineSet lines = qm::GraphLineSet::FromColourTable(tables.Colours());
    const qm::DisplayBuildInput input = BenchInput(summary, tables, lines);  // no filter: every session a row
    double held = 0;
    double peak = 0;
    for (auto _ : state) {
        const double heapBefore = HeapBytesInUse();
        const double peakBefore = PeakResidentBytes();
        const qm::DisplayTable table = qm::BuildDisplayTable(snapshot, input);
        held = HeapBytesInUse() - heapBefore;
        peak = PeakResidentBytes() - peakBefore;
        benchmark::DoNotOptimize(table.sessionsShown);
    }
    state.counters["table_MB"] = held / 1e6;
    state.counters["peak_rise_MB"] = peak / 1e6;
}

void BM_GraphFeed(benchmark::State& state)
{
    const auto snapshot = Snapshot(static_cast<std::size_t>(state.range(0)));
    const qm::DisplayTables tables = Tables();
    const qm::GraphLineSet lines = qm::GraphLineSet::FromColourTable(tables.Colours());
    qm::GraphFeedInput input;
    input.lines = &lines;
    input.monitor = qm::MonitorEndpoint("203.0.113.1", 22);
    input.ftpFixup = true;
    for (auto _ : state) {
        const qm::GraphFeedResult result = qm::FeedGraphsAndBandwidthAlerts(snapshot, input);
        benchmark::DoNotOptimize(result.totalIn);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Filter with two address lists and a port list, summary "3*", sort "01".
BENCHMARK_CAPTURE(BM_DisplayBuild, summary_3star, qm::SummaryMode::DirectionAndService, true)
    ->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
// The same without a summary: every filtered session sorted and given its colour.
BENCHMARK_CAPTURE(BM_DisplayBuild, no_summary, qm::SummaryMode::None, true)
    ->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
// Neither filter nor summary: every session a row, the largest table a build makes.
BENCHMARK_CAPTURE(BM_DisplayBuild, every_session, qm::SummaryMode::None, false)
    ->Arg(1'000'000)->Unit(benchmark::kMillisecond);
// Memory of one build of a million sessions without a filter or a summary: every session
// a row.
BENCHMARK_CAPTURE(BM_DisplayBuildMemory, no_summary, qm::SummaryMode::None)
    ->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphFeed)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
