#pragma once
// The engine against the in-process simulator: a simulated unit on a chosen port (so that it
// can be stopped and started again where the monitor expects it), an observer that keeps
// what the engine told it, and a bounded wait that only guards against hangs.

#include "monitor/EngineClock.h"
#include "monitor/MonitorEngine.h"
#include "monitor/MonitorObserver.h"
#include "server/FaultPlan.h"
#include "server/FwsimServer.h"
#include "server/SimulatedDevice.h"
#include "testsupport/ScratchFolder.h"

#include "testsupport/SilentListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::testing {

inline constexpr const char* kMonUser = "admin";
inline constexpr const char* kMonPassword = "Pw-s3cret";

// Far beyond anything the engine needs here; reaching it means a hang.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class SimulatedFortiGate {
public:
    // hostKey: the key file to use (and make when missing), so that a unit started again
    // on the same port is the same host to the monitor.
    // fault: one simulator fault item ("drop-after-bytes=3000", ...), empty for none.
    // clock: the unit's own, in seconds; empty for real time.
    explicit SimulatedFortiGate(int port = 0, std::filesystem::path hostKey = {}, std::string_view fault = {},
                                fwsim::SecondsClock clock = {})
    {
        if (hostKey.empty()) hostKey = folder_.Path() / "host_key";
        fwsim::DeviceOptions options;
        options.personality = fwsim::Personality::FortiGate;
        options.sessions = 30;
        options.seed = 11;
        options.accounts = {kMonUser, kMonPassword, ""};
        if (!fault.empty()) {
            if (const auto problem = fwsim::ApplyFault(fault, options.faults)) error_ = *problem;
        }
        device_ = fwsim::MakeSimulatedDevice(options, std::move(clock));
        server_ = std::make_unique<fwsim::FwsimServer>(device_);
        started_ = error_.empty() && server_->StartSsh("127.0.0.1", port, hostKey, error_);
    }
    ~SimulatedFortiGate() { server_->Stop(); }
    bool Started() const { return started_; }
    const std::string& Error() const { return error_; }
    int Port() const { return server_->SshPort(); }

private:
    ScratchFolder folder_;
    std::shared_ptr<const fwsim::SimulatedDevice> device_;
    std::unique_ptr<fwsim::FwsimServer> server_;
    std::string error_;
    bool started_ = false;
};

class RecordingObserver : public MonitorObserver {
public:
    void SetPane1Text(std::string text) override { Keep(pane1, std::move(text)); }
    void SetPane2Text(std::string text) override { Keep(pane2, std::move(text)); }
    void SetSessionsText(std::string text) override { Keep(sessions, std::move(text)); }
    void DiskUsageCheck() override
    {
        std::lock_guard lock(mutex_);
        ++diskChecks;
    }
    void ShowMessage(std::string text, MonitorMessageKind) override { Keep(messages, std::move(text)); }
    void RecordingFailed(std::string reason, std::int64_t failures) override
    {
        std::lock_guard lock(mutex_);
        failures_.emplace_back(std::move(reason), failures);
    }
    void GraphFed(const GraphFeedResult&, bool clearGraphs) override
    {
        std::lock_guard lock(mutex_);
        graphClears.push_back(clearGraphs);
    }
    void PollDisplayed(DisplayedPoll poll) override
    {
        std::lock_guard lock(mutex_);
        displayed.push_back(std::move(poll));
    }

    std::size_t DisplayedCount() const
    {
        std::lock_guard lock(mutex_);
        return displayed.size();
    }
    std::vector<DisplayedPoll> Displayed() const
    {
        std::lock_guard lock(mutex_);
        return displayed;
    }
    std::vector<std::string> Pane1() const { return Copy(pane1); }
    std::vector<std::string> Pane2() const { return Copy(pane2); }
    std::vector<std::string> Sessions() const { return Copy(sessions); }
    std::vector<std::string> Messages() const { return Copy(messages); }
    std::vector<std::pair<std::string, std::int64_t>> Failures() const
    {
        std::lock_guard lock(mutex_);
        return failures_;
    }
    int DiskChecks() const
    {
        std::lock_guard lock(mutex_);
        return diskChecks;
    }
    std::vector<bool> GraphClears() const
    {
        std::lock_guard lock(mutex_);
        return graphClears;
    }

private:
    void Keep(std::vector<std::string>& list, std::string text)
    {
        std::lock_guard lock(mutex_);
        list.push_back(std::move(text));
    }
    std::vector<std::string> Copy(const std::vector<std::string>& list) const
    {
        std::lock_guard lock(mutex_);
        return list;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> pane1, pane2, sessions, messages;
    std::vector<DisplayedPoll> displayed;
    std::vector<bool> graphClears;
    std::vector<std::pair<std::string, std::int64_t>> failures_;
    int diskChecks = 0;
};

// Engine settings for a FortiGate on 127.0.0.1:port, with short exchange limits, short
// clear-down waits, no name look-ups, and timers ticked by the test.
inline MonitorEngineSettings LabSettings(const std::filesystem::path& folder, int port)
{
    MonitorEngineSettings settings;
    settings.profile.name = "lab";
    settings.profile.address = "127.0.0.1";
    settings.profile.firewallType = kFirewallFortiGate;
    settings.profile.protocol = kProtocolSsh;
    settings.profile.port = port;
    settings.profile.loginName = kMonUser;
    settings.profile.loginPassword = kMonPassword;
    settings.profile.socketTimeout = 2;
    settings.profile.recordInterval = 1;
    settings.profile.autoReconnect = true;
    settings.global.addressToName = 0;
    settings.global.maxFileCount = 0;
    settings.dataFolder = folder;
    settings.recordRoot = folder / "RecordedData";
    settings.knownHostsFile = folder / "known_hosts";
    settings.processIdText = "4242";
    settings.timings.silenceFactor = 10;
    settings.timings.warningFactor = 8;
    settings.timings.quickPasses = 20;
    settings.timings.longestExchangeSeconds = 60;
    settings.ownTimerThread = false;
    settings.waitStep = std::chrono::milliseconds(50);
    settings.waitChecks = 100;
    return settings;
}

}  // namespace qm::testing
