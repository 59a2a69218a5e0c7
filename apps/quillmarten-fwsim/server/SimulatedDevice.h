#pragma once
// What every CLI session of one simulator shares: the unit, its live traffic, the accounts,
// the faults to play and the transcript.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "model/UnitProfile.h"
#include "server/FaultPlan.h"
#include "server/LiveTraffic.h"
#include "server/Transcript.h"

namespace qm::fwsim {

struct DeviceAccounts {
    std::string user;
    std::string password;
    std::string enablePassword;  // Cisco; empty: the login password
};

struct SimulatedDevice {
    UnitProfile unit;
    std::shared_ptr<LiveTraffic> traffic;
    // The subsidiary member of an active-active FortiGate cluster (fault "ha"); else null.
    UnitProfile subsidiaryUnit;
    std::shared_ptr<LiveTraffic> subsidiaryTraffic;
    DeviceAccounts accounts;
    FaultPlan faults;
    // FortiGate: the VDOMs besides "root" that "edit" under "config vdom" enters.
    std::vector<std::string> vdoms;
    std::shared_ptr<Transcript> transcript;
    SecondsClock clock;
    std::uint64_t seed = 1;
    // FortiGate "config system console" / "set output": a setting of the unit, not of a session.
    std::shared_ptr<std::atomic<bool>> consoleOutputMore = std::make_shared<std::atomic<bool>>(true);
};

struct DeviceOptions {
    Personality personality = Personality::FortiGate;
    std::size_t sessions = 1000;
    std::uint64_t seed = 1;
    double ipv6Share = kDefaultIPv6Share;  // of the sessions that can be IPv6
    std::string hostname;  // empty: the kind's default
    DeviceAccounts accounts;
    FaultPlan faults;
    std::vector<std::string> vdoms;  // FortiGate VDOMs besides "root"
    std::string transcriptPath;  // empty: in memory only
    double timeScale = 1.0;      // simulated seconds per wall-clock second
};

// Builds the unit and its traffic; clock null: the steady clock scaled by timeScale.
std::shared_ptr<const SimulatedDevice> MakeSimulatedDevice(const DeviceOptions& options, SecondsClock clock = {});

}  // namespace qm::fwsim
