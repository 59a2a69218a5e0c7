// What a poll of a million sessions costs before any parsing or tracking: reading the
// capture as the parsers read it, and the fresh memory the first poll's live list needs;
// and what the version 8 parse costs without tracking (the parse thread's share of a poll).
// scripts/bench-parse.sh runs these beside `wc -l` on the captures it generates, naming
// them in QM_BENCH_FORTIGATE_CAPTURE and QM_BENCH_CISCO_CAPTURE.

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/CaptureLineReader.h"
#include "session/CiscoConnectionLine.h"
#include "session/FortiGateParser.h"
#include "session/LiveSessionList.h"

namespace {

constexpr std::size_t kSessions = 1'000'000;

const char* CapturePath(benchmark::State& state, const char* variable)
{
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') state.SkipWithError("capture not named (scripts/bench-parse.sh names it)");
    return path;
}

// The FortiGate reader: blocks read and searched for the session list's keywords on the
// reader's thread, the lines holding them handed out here.
void BM_ReadFortiGateCaptureWithKeywords(benchmark::State& state)
{
    const char* path = CapturePath(state, "QM_BENCH_FORTIGATE_CAPTURE");
    if (path == nullptr) return;
    std::size_t lines = 0;
    for (auto _ : state) {
        qm::CaptureLineReader reader(path, &qm::FortiGateSessionListKeywords());
        qm::KeywordScanner keys(qm::FortiGateSessionListKeywords());
        std::string_view line;
        lines = 0;
        while (reader.NextWithKeywords(keys, line)) ++lines;
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ReadFortiGateCaptureWithKeywords)->Unit(benchmark::kMillisecond)->Iterations(3);

// The Cisco reader: every line handed out.
void BM_ReadCiscoCaptureLines(benchmark::State& state)
{
    const char* path = CapturePath(state, "QM_BENCH_CISCO_CAPTURE");
    if (path == nullptr) return;
    std::size_t lines = 0;
    for (auto _ : state) {
        qm::CaptureLineReader reader(path);
        std::string_view piece;
        lines = 0;
        while (reader.Next(piece)) ++lines;
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ReadCiscoCaptureLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The version 8 parse as the parse thread runs it, every connection line read into a
// record, nothing tracked: with tracking on a thread of its own, a steady poll takes at least
// this long.
void BM_ParseCiscoVersion8Lines(benchmark::State& state)
{
    const char* path = CapturePath(state, "QM_BENCH_CISCO_CAPTURE");
    if (path == nullptr) return;
    std::size_t sessions = 0;
    for (auto _ : state) {
        qm::CaptureLineReader reader(path);
        qm::RecentMappedAddresses recent;
        std::string_view piece;
        sessions = 0;
        while (reader.Next(piece)) {
            const std::string_view line = qm::StripLineEnd(piece);
            const std::int32_t protocol = qm::CiscoConnectionProtocol(line, true);
            if (protocol == 0) continue;
            qm::SessionRecord record{};
            record.protocol = protocol;
            qm::ParseVersion8ConnectionLine(line, nullptr, record, &recent);
            benchmark::DoNotOptimize(record);
            ++sessions;
        }
    }
    state.counters["sessions"] = static_cast<double>(sessions);
}
BENCHMARK(BM_ParseCiscoVersion8Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first poll stores a million live records in memory the process never had: the kernel
// has to hand over and clear every page of it.
void BM_FreshMemoryForMillionLiveSessions(benchmark::State& state)
{
    // Each live IPv4 session: its identity beside its record.
    const std::size_t bytes = kSessions * sizeof(std::pair<qm::IPv4SessionIdentity, qm::SessionRecord>);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (auto _ : state) {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            return;
        }
        auto* bytesOf = static_cast<volatile char*>(memory);
        for (std::size_t at = 0; at < bytes; at += page) bytesOf[at] = 1;
        munmap(memory, bytes);
    }
    state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FreshMemoryForMillionLiveSessions)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
