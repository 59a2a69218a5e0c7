/*
 * Starts a simulated firewall in process with SSH and Telnet servers on loopback ports the system
 * picks, and sets up a monitor side that polls it. MonitorRun points its session settings at one
 * of those ports and builds a RecordStore under its scratch folder. It wires a PollRecorder into
 * the poll context, so every Poll is recorded there. The FirewallSession is built lazily by the
 * first Session() call, so tests can change settings after the constructor but before that call.
 * The members are ordered so that the session is destroyed before the recorder, store, observer
 * and folder it uses.
 */
#pragma once
// A simulated firewall served in process on 127.0.0.1 (SSH and Telnet), and a monitor-side
// session against it with short timeouts, its record store and what it recorded.

#include "acquisition/FirewallSession.h"
#include "recording/PollRecorder.h"
#include "recording/RecordStore.h"
#include "server/FaultPlan.h"
#include "server/FwsimServer.h"
#include "server/SimulatedDevice.h"
#include "session/AddressNameResolver.h"
#include "session/CUnitData.h"
#include "session/SessionEngineObserver.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qm::testing {

// The one account the simulated device accepts and MonitorRun logs in with; tests search logs and
// files for these strings to prove they were never written.
inline constexpr const char* kSimUser = "admin";
inline constexpr const char* kSimPassword = "Pw-s3cret";
inline constexpr const char* kSimEnablePassword = "En-s3cret";

class SimulatedUnit {
public:
    // With no further arguments a unit has no faults, 40 sessions and no VDOMs.
    explicit SimulatedUnit(fwsim::Personality personality, fwsim::FaultPlan faults = {}, std::size_t sessions = 40,
                           std::vector<std::string> vdoms = {})
    {
        fwsim::DeviceOptions options;
        options.personality = personality;
        options.sessions = sessions;
        options.seed = 7;
        options.accounts = {kSimUser, kSimPassword, kSimEnablePassword};
        options.faults = faults;
        options.vdoms = std::move(vdoms);
        device_ = fwsim::MakeSimulatedDevice(options);
        server_ = std::make_unique<fwsim::FwsimServer>(device_);
        std::string error;
        // Port 0 lets the system choose a free port, which SshPort and TelnetPort then report; the
        // host key lives in the scratch folder and goes with it.
        EXPECT_TRUE(server_->StartSsh("127.0.0.1", 0, folder_.Path() / "host_key", error)) << error;
        EXPECT_TRUE(server_->StartTelnet("127.0.0.1", 0, error)) << error;
    }
    // Stops both servers first, so no connection is served while server_, device_ and folder_ are
    // released in that order.
    ~SimulatedUnit() { server_->Stop(); }

    int SshPort() const { return server_->SshPort(); }
    int TelnetPort() const { return server_->TelnetPort(); }
    // Refers into the device, so it is valid only while this unit lives.
    fwsim::Transcript& Transcript() const { return *device_->transcript; }

    // The faults of a comma-separated list ("auto-enable,tricky-banner").
    static fwsim::FaultPlan Faults(const std::string& items)
    {
        // For "auto-enable,tricky-banner" the first comma is at 11, giving "auto-enable"; find
        // then returns npos, min turns it into the size, and the rest is taken. A trailing comma
        // sets start to the size and ends the loop without an empty item, and an empty list
        // applies nothing.
        fwsim::FaultPlan plan;
        std::size_t start = 0;
        while (start < items.size()) {
            const std::size_t comma = std::min(items.find(',', start), items.size());
            const auto error = fwsim::ApplyFault(items.substr(start, comma - start), plan);
            EXPECT_FALSE(error.has_value()) << *error;
            start = comma + 1;
        }
        return plan;
    }

    // The lines the client typed, in order (secrets masked), the login's answers included.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const auto& entry : Transcript().Entries()) lines.push_back(entry.line);
        return lines;
    }

private:
    ScratchFolder folder_;
    std::shared_ptr<const fwsim::SimulatedDevice> device_;
    std::unique_ptr<fwsim::FwsimServer> server_;
};

// Returns lines.size() when the line is absent; from is clamped to the size, so a start past the
// end also yields the size. Example: {"a","b","a"}, "a", from 1 gives 2.
inline std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0)
{
    const auto found = std::find(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())),
                                 lines.end(), line);
    return static_cast<std::size_t>(found - lines.begin());
}

// The monitor side: a session with short timeouts, recording every poll in a scratch store.
class MonitorRun {
public:
    // Connects by Telnet or SSH to whichever port the unit serves for that protocol.
    MonitorRun(const SimulatedUnit& unit, bool fortiGate, bool telnet)
        : MonitorRun(fortiGate, telnet, telnet ? unit.TelnetPort() : unit.SshPort())
    {
    }

    // A unit served elsewhere on 127.0.0.1:port.
    MonitorRun(bool fortiGate, bool telnet, int port)
    {
        settings.profile.name = "lab";
        settings.profile.address = "127.0.0.1";
        settings.profile.firewallType = fortiGate ? kFirewallFortiGate : kFirewallAsaPix;
        settings.profile.protocol = telnet ? kProtocolTelnet : kProtocolSsh;
        settings.profile.port = port;
        settings.profile.loginName = kSimUser;
        settings.profile.loginPassword = kSimPassword;
        settings.profile.enablePassword = kSimEnablePassword;
        // A two-second socket timeout keeps failing tests short, and with autoReconnect off a
        // dropped connection stays down unless a test turns it back on.
        settings.profile.socketTimeout = 2;
        settings.profile.autoReconnect = false;
        // Captured listings are named from the "4242" prefix plus the listing's file name, as the
        // endless-listing message shows.
        settings.capture = CaptureLocation{folder.Path(), "4242"};
        // Known host keys go to the scratch folder, so every run starts with none and takes the
        // simulator's key on first use.
        settings.knownHostsFile = folder.Path() / "known_hosts";
        // Silence is declared after about two seconds; nothing legitimate is that quiet here.
        settings.timings.silenceFactor = 10;
        settings.timings.warningFactor = 8;
        settings.timings.quickPasses = 20;
        settings.timings.longestExchangeSeconds = 60;
        RecordStoreSettings storeSettings;
        storeSettings.root = folder.Path() / "RecordedData";
        storeSettings.maxFileCount = 0;
        store = std::make_unique<RecordStore>(storeSettings);
        // The recorder holds *store, so store is declared and built before it and destroyed after
        // it.
        recorder = std::make_unique<PollRecorder>(*store, nullptr, &observer);
        context.recordSink = recorder.get();
        context.observer = &observer;
    }

    // Tests that change settings, such as the login or capture limits, do so before this first
    // call, because the session is built from them here.
    FirewallSession& Session()
    {
        if (!session) session = std::make_unique<FirewallSession>(settings, data, observer);
        return *session;
    }

    PollResult Poll()
    {
        // Adds the count of earlier polls to the clock, so two polls in the same second still get
        // increasing times: the first gets now+0 and the second now+1.
        context.now = std::time(nullptr) + polls++;
        context.elapsedSeconds = 1;
        // The recorder must know the poll's time, unit name and filter before the session hands it
        // the poll's data.
        recorder->SetPoll(context.now, settings.profile.name, settings.profile.downloadFilter);
        return Session().Poll(context, names);
    }

    // Record files that reached their final name.
    std::size_t RecordCount() const
    {
        // Counts only files ending in .qmr, so a record still under another name is not counted; a
        // missing root gives 0, and an iteration error ends the count quietly through error.
        std::size_t count = 0;
        std::error_code error;
        const auto root = folder.Path() / "RecordedData";
        if (!std::filesystem::exists(root)) return 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
            if (entry.path().extension() == ".qmr") ++count;
        return count;
    }

    // Declared first so that every member using paths inside it is destroyed before the folder is
    // removed.
    ScratchFolder folder;
    FirewallSessionSettings settings;
    CUnitData data;
    SilentSessionEngineObserver observer;
    AddressNameResolver names;
    std::unique_ptr<RecordStore> store;
    std::unique_ptr<PollRecorder> recorder;
    PollContext context;
    std::unique_ptr<FirewallSession> session;
    // Incremented by each Poll and used only to spread the poll times.
    int polls = 0;
};

}  // namespace qm::testing
