// Fetching a million-session FortiGate listing over SSH into the capture file: our
// FirewallSession (terminal, receive handling, capture writer) against OpenSSH's `ssh`
// client writing the same listing to a file, side by side from one simulator.
//
// Our side is timed from the poll's start to the capture file's last write, which leaves
// out the parse that follows the download. The counters give both rates in MB/s and
// their ratio (ours / OpenSSH).

#include "BenchSimulator.h"

#include "acquisition/FirewallSession.h"
#include "session/AddressNameResolver.h"
#include "session/CUnitData.h"
#include "session/SessionEngineObserver.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::bench::SimulatorOptions;
using qm::bench::SimulatorProcess;
using qm::bench::WorkFolder;
using Clock = std::chrono::system_clock;

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "bench-pw";
constexpr const char* kSessionCount = "1000000";

struct Fetch {
    double seconds = 0;
    std::uintmax_t bytes = 0;
    std::string error;
};

Clock::time_point LastWrite(const fs::path& file)
{
    struct stat info{};
    if (::stat(file.c_str(), &info) != 0) return {};
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// One poll through our FirewallSession, logged in beforehand.
Fetch FetchWithFirewallSession(int port, const fs::path& folder)
{
    qm::FirewallSessionSettings settings;
    settings.profile.name = "bench";
    settings.profile.address = "127.0.0.1";
    settings.profile.firewallType = qm::kFirewallFortiGate;
    settings.profile.protocol = qm::kProtocolSsh;
    settings.profile.port = port;
    settings.profile.loginName = kUser;
    settings.profile.loginPassword = kPassword;
    settings.profile.autoReconnect = false;
    settings.capture = qm::CaptureLocation{folder, "bench"};
    settings.knownHostsFile = folder / "known_hosts";
    qm::CUnitData data;
    qm::SilentSessionEngineObserver observer;
    qm::AddressNameResolver names;
    qm::FirewallSession session(settings, data, observer);
    Fetch fetch;
    if (!session.ConnectAndLogin()) {
        fetch.error = "login failed: " + session.Message();
        return fetch;
    }
    qm::PollContext context;
    context.observer = &observer;
    context.now = std::time(nullptr);
    context.elapsedSeconds = 1;
    const auto started = Clock::now();
    const qm::PollResult result = session.Poll(context, names);
    session.Disconnect();
    if (!result.Succeeded()) {
        fetch.error = "poll failed: " + result.message;
        return fetch;
    }
    const fs::path capture = settings.capture.PathOf(qm::kUnitSessionFile);
    fetch.seconds = std::chrono::duration<double>(LastWrite(capture) - started).count();
    fetch.bytes = fs::file_size(capture);
    return fetch;
}

// The same listing through the OpenSSH client into a file.
Fetch FetchWithOpenSsh(int port, const fs::path& folder)
{
    Fetch fetch;
    if (!fs::exists("/usr/bin/ssh")) {
        fetch.error = "OpenSSH client not installed";
        return fetch;
    }
    const fs::path askpass = qm::bench::WriteAskPass(folder, kPassword);
    const fs::path listing = folder / "openssh-listing.txt";
    const std::string command =
        qm::bench::OpenSshCommand(askpass, port, kUser, "diag sys session list", listing);
    const auto started = Clock::now();
    const int status = std::system(command.c_str());
    fetch.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (status != 0) {
        fetch.error = "ssh failed";
        return fetch;
    }
    fetch.bytes = fs::file_size(listing);
    return fetch;
}

void BM_FetchFortiGateListingOverSsh(benchmark::State& state)
{
    WorkFolder folder("qm-bench-fetch");
    SimulatorOptions options;
    options.user = kUser;
    options.password = kPassword;
    options.sessions = kSessionCount;
    SimulatorProcess simulator(folder.Path(), options);
    if (simulator.SshPort() <= 0) {
        state.SkipWithError("quillmarten-fwsim serve did not start");
        return;
    }
    Fetch ours;
    Fetch openSsh;
    for (auto _ : state) {
        // The first listing also builds the simulator's session table; untimed.
        FetchWithOpenSsh(simulator.SshPort(), folder.Path());
        openSsh = FetchWithOpenSsh(simulator.SshPort(), folder.Path());
        ours = FetchWithFirewallSession(simulator.SshPort(), folder.Path());
        if (!ours.error.empty() || !openSsh.error.empty()) {
            state.SkipWithError((ours.error + " " + openSsh.error).c_str());
            return;
        }
        state.SetIterationTime(ours.seconds);
    }
    const double oursRate = static_cast<double>(ours.bytes) / 1e6 / ours.seconds;
    const double openSshRate = static_cast<double>(openSsh.bytes) / 1e6 / openSsh.seconds;
    state.counters["ours_MB/s"] = oursRate;
    state.counters["openssh_MB/s"] = openSshRate;
    state.counters["ratio"] = oursRate / openSshRate;
    state.counters["ours_MB"] = static_cast<double>(ours.bytes) / 1e6;
    state.counters["openssh_MB"] = static_cast<double>(openSsh.bytes) / 1e6;
}
BENCHMARK(BM_FetchFortiGateListingOverSsh)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
