// Filling and searching the live list at the largest table the monitor is built for.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "session/CUnitData.h"

namespace {

constexpr std::size_t kSessions = 1'000'000;

// Peak resident memory of the process in bytes (VmHWM), 0 when unavailable.
double PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;  // kB
    }
    return 0.0;
}

// Random identities from a fixed seed, so every run inserts the same sessions.
std::vector<qm::IPv4SessionIdentity> RandomIdentities(std::size_t count)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::uint32_t> any32;
    std::uniform_int_distribution<std::int32_t> port(0, 65535);
    std::vector<qm::IPv4SessionIdentity> identities(count);
    for (auto& identity : identities)
        identity = {any32(random), any32(random), port(random), any32(random), port(random)};
    return identities;
}

qm::SessionRecord RecordFor(const qm::IPv4SessionIdentity& identity)
{
    qm::SessionRecord record{};
    record.sessionKey = identity.sessionKey;
    record.dstAddr = qm::IpAddress::FromIPv4(identity.dstAddr);
    record.dstPort = identity.dstPort;
    record.srcAddr = qm::IpAddress::FromIPv4(identity.srcAddr);
    record.srcPort = identity.srcPort;
    record.protocol = 6;
    record.pollsSeen = 1;
    return record;
}

// One poll's worth of a new table: every session inserted at its identity position, then
// every session found once, as tracking does on the next poll.
void BM_InsertAndFindMillionSessions(benchmark::State& state)
{
    const std::vector<qm::IPv4SessionIdentity> identities = RandomIdentities(kSessions);
    std::int64_t live = 0;
    std::chrono::nanoseconds insertTime{0};
    std::chrono::nanoseconds findTime{0};
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto data = std::make_unique<qm::CUnitData>();
        const auto start = Clock::now();
        for (const auto& identity : identities) data->InsertSession(RecordFor(identity));
        const auto inserted = Clock::now();
        std::size_t found = 0;
        for (const auto& identity : identities) found += data->FindLiveSession(identity) != nullptr;
        benchmark::DoNotOptimize(found);
        const auto searched = Clock::now();
        insertTime += inserted - start;
        findTime += searched - inserted;
        live = data->LiveCount();

        state.PauseTiming();  // freeing the table is not part of a poll
        data.reset();
        state.ResumeTiming();
    }
    const double perSession = static_cast<double>(state.iterations()) * static_cast<double>(kSessions);
    state.counters["insert_ns"] = static_cast<double>(insertTime.count()) / perSession;
    state.counters["find_ns"] = static_cast<double>(findTime.count()) / perSession;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSessions));
    state.counters["sessions"] = static_cast<double>(live);
    state.counters["peak_rss"] = benchmark::Counter(PeakResidentBytes(), benchmark::Counter::kDefaults,
                                                    benchmark::Counter::OneK::kIs1024);
}
BENCHMARK(BM_InsertAndFindMillionSessions)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
