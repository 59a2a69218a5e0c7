// The address-name table at the scale the monitor is built for: a live list of a million
// sessions between 500,000 distinct addresses, loaded poll after poll. Each poll is what
// the monitor does around one record: a parse starts (no address active), the record's
// addresses are added, a resolution pass runs. Reported per poll: the time, the look-ups
// the name services were asked for (every address once in the first polls, none after),
// and the table's memory.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "session/AddressNameResolver.h"

namespace {

constexpr std::size_t kSessions = 1000000;
constexpr std::uint32_t kInsideHosts = 250000;
constexpr std::uint32_t kOutsideHosts = 250000;

// Answers at once with a name of a plausible length, and counts the questions.
class InstantLookup final : public qm::ReverseLookup {
public:
    explicit InstantLookup(std::atomic<std::uint64_t>& asked) : asked_(asked) {}
    std::string HostByAddr(const qm::IpAddress& address) override { return Name(address); }
    std::string NameInfo(const qm::IpAddress& address) override { return Name(address); }

private:
    std::string Name(const qm::IpAddress& address)
    {
        asked_.fetch_add(1, std::memory_order_relaxed);
        return "host-" + std::to_string(ntohl(address.IPv4())) + ".branch.example.net";
    }
    std::atomic<std::uint64_t>& asked_;
};

qm::IpAddress Host(std::uint32_t host)
{
    return qm::IpAddress::FromIPv4(htonl(host));
}

// Each inside host talks to four outside ones and each outside host to four inside ones:
// 1,000,000 sessions, 500,000 distinct addresses.
std::vector<qm::SessionRecord> LiveList()
{
    std::vector<qm::SessionRecord> sessions(kSessions);
    for (std::size_t k = 0; k < kSessions; ++k) {
        const auto inside = static_cast<std::uint32_t>(k % kInsideHosts);
        const auto outside = static_cast<std::uint32_t>((k * 7919) % kOutsideHosts);
        sessions[k].srcAddr = Host((10u << 24) + inside);
        sessions[k].dstAddr = Host((100u << 24) + outside * 13);
    }
    return sessions;
}

std::size_t HeapBytes()
{
    return mallinfo2().uordblks;
}

void BM_AddressNamesPerPoll(benchmark::State& state)
{
    const std::vector<qm::SessionRecord> live = LiveList();
    std::atomic<std::uint64_t> asked{0};
    const std::size_t heapBefore = HeapBytes();
    qm::AddressNameResolverOptions options;
    options.pauseBetweenLookups = std::chrono::milliseconds(0);
    auto names = std::make_unique<qm::AddressNameResolver>(std::make_unique<InstantLookup>(asked), options);
    const auto poll = [&] {
        names->ResetCurrentlyActive();
        names->AddRecordAddresses(live);
        names->CovertIPTable();
    };
    // The first poll adds every address, the second sees each again and resolves it.
    poll();
    poll();
    const std::uint64_t askedBefore = asked.load();
    std::int64_t polls = 0;
    for (auto _ : state) {
        poll();
        ++polls;
    }
    state.counters["addresses"] = static_cast<double>(names->AddressCount());
    state.counters["lookups_first_polls"] = static_cast<double>(askedBefore);
    state.counters["lookups_per_poll_after"] =
        static_cast<double>(asked.load() - askedBefore) / static_cast<double>(polls == 0 ? 1 : polls);
    state.counters["table_MiB"] = static_cast<double>(HeapBytes() - heapBefore) / (1024.0 * 1024.0);
    state.counters["shown_names"] = names->GetDNSName("10.0.0.1") == "10.0.0.1 host-167772161.branch.example.net";
}
BENCHMARK(BM_AddressNamesPerPoll)->Unit(benchmark::kMillisecond)->Iterations(10);

// The names the display and the CSV export ask for, two per session.
void BM_AddressNamesShown(benchmark::State& state)
{
    const std::vector<qm::SessionRecord> live = LiveList();
    std::atomic<std::uint64_t> asked{0};
    qm::AddressNameResolverOptions options;
    options.pauseBetweenLookups = std::chrono::milliseconds(0);
    qm::AddressNameResolver names(std::make_unique<InstantLookup>(asked), options);
    for (int k = 0; k < 2; ++k) {
        names.ResetCurrentlyActive();
        names.AddRecordAddresses(live);
        names.CovertIPTable();
    }
    std::size_t characters = 0;
    for (auto _ : state) {
        for (const qm::SessionRecord& s : live) {
            characters += names.GetDNSName(s.srcAddr).size();
            characters += names.GetDNSName(s.dstAddr).size();
        }
    }
    benchmark::DoNotOptimize(characters);
}
BENCHMARK(BM_AddressNamesShown)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
