// Logging in to every simulated unit over SSH and Telnet: the time from our connect to the
// point where the first poll command goes out (login, setup sequence and unit identified),
// beside the time OpenSSH's own client takes to log in to the same simulator and run one
// command there. Telnet has no OpenSSH figure.
//
// Each benchmark reports the fastest of its iterations as its time and in the counters
// ours_ms and openssh_ms; the simulator's start is left out.

#include "BenchSimulator.h"

#include "acquisition/FirewallSession.h"
#include "session/CUnitData.h"
#include "session/SessionEngineObserver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;
using qm::bench::SimulatorOptions;
using qm::bench::SimulatorProcess;
using qm::bench::WorkFolder;
using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "bench-pw";

struct UnitKind {
    const char* firewall;       // the simulator's --firewall
    const char* remoteCommand;  // what OpenSSH runs once logged in
};

constexpr UnitKind kUnits[] = {
    {"fortigate", "get system status"}, {"asa8", "show version"}, {"asa7", "show version"},
    {"pix", "show version"},            {"fwsm", "show version"},
};

// One login through FirewallSession, in seconds; negative when it failed.
double OurLogin(const UnitKind& unit, bool telnet, int port, const fs::path& folder, std::string& error)
{
    qm::FirewallSessionSettings settings;
    settings.profile.name = "bench";
    settings.profile.address = "127.0.0.1";
    settings.profile.firewallType = std::string(unit.firewall) == "fortigate" ? qm::kFirewallFortiGate : qm::kFirewallAsaPix;
    settings.profile.protocol = telnet ? qm::kProtocolTelnet : qm::kProtocolSsh;
    settings.profile.port = port;
    settings.profile.loginName = kUser;
    settings.profile.loginPassword = kPassword;
    settings.profile.enablePassword = kPassword;
    settings.profile.autoReconnect = false;
    settings.capture = qm::CaptureLocation{folder, "bench"};
    settings.knownHostsFile = folder / "known_hosts";
    qm::CUnitData data;
    qm::SilentSessionEngineObserver observer;
    qm::FirewallSession session(settings, data, observer);
    const auto started = Clock::now();
    const bool loggedIn = session.ConnectAndLogin();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    session.Disconnect();
    if (!loggedIn) {
        error = "login failed: " + session.Message();
        return -1;
    }
    return seconds;
}

// OpenSSH's client logging in and running one command, in seconds; negative when it failed.
double OpenSshLogin(const UnitKind& unit, int port, const fs::path& folder)
{
    if (!fs::exists("/usr/bin/ssh")) return -1;
    const fs::path askpass = qm::bench::WriteAskPass(folder, kPassword);
    const fs::path output = folder / "openssh-output.txt";
    const std::string command = qm::bench::OpenSshCommand(askpass, port, kUser, unit.remoteCommand, output);
    std::error_code ignored;
    fs::remove(output, ignored);
    const auto started = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Logged in only if the command's answer came back.
    return status == 0 && fs::file_size(output, ignored) > 0 ? seconds : -1;
}

void BM_Login(benchmark::State& state)
{
    const UnitKind& unit = kUnits[state.range(0)];
    const bool telnet = state.range(1) != 0;
    WorkFolder folder("qm-bench-login");
    SimulatorOptions options;
    options.firewall = unit.firewall;
    options.user = kUser;
    options.password = kPassword;
    options.telnet = telnet;
    SimulatorProcess simulator(folder.Path(), options);
    const int port = telnet ? simulator.TelnetPort() : simulator.SshPort();
    if (port <= 0) {
        state.SkipWithError("quillmarten-fwsim serve did not start");
        return;
    }
    double ours = std::numeric_limits<double>::max();
    double openSsh = std::numeric_limits<double>::max();
    for (auto _ : state) {
        std::string error;
        const double seconds = OurLogin(unit, telnet, port, folder.Path(), error);
        if (seconds < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        ours = std::min(ours, seconds);
        state.SetIterationTime(seconds);
        if (!telnet) {
            const double theirs = OpenSshLogin(unit, port, folder.Path());
            if (theirs >= 0) openSsh = std::min(openSsh, theirs);
        }
    }
    state.SetLabel(std::string(unit.firewall) + (telnet ? " telnet" : " ssh"));
    state.counters["ours_ms"] = ours * 1000;
    if (!telnet && openSsh != std::numeric_limits<double>::max()) state.counters["openssh_ms"] = openSsh * 1000;
}
BENCHMARK(BM_Login)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"unit", "telnet"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
