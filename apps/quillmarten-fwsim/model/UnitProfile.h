#pragma once
// Who the simulated firewall is: model, software version, serial number, host name, when it
// booted, its interfaces and its site plan. Fixed for a run; only the traffic changes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/NetworkPlan.h"
#include "model/Personality.h"
#include "model/SimSession.h"

namespace qm::fwsim {

struct FortiGateInterface {
    std::string name;
    std::uint16_t index = 0;
    std::uint16_t type = 1;  // link type the kernel reports: 1 Ethernet, 772 loopback, ...
    std::uint16_t mtu = 1500;
    InterfaceRole role = InterfaceRole::Other;
    bool up = true;
};

struct UnitProfile {
    Personality personality = Personality::FortiGate;
    std::string hostname;
    std::string model;     // FortiGate-60E, ASA5510, PIX-515E, WS-SVC-FWM-1
    std::string version;   // v6.2.5, 8.2(5), 7.2(4), 6.3(5), 3.2(4)
    std::string build;     // FortiGate build number; empty for Cisco
    std::string serial;
    std::int64_t bootTime = 0;
    std::uint64_t macBase = 0;  // first interface MAC; the others follow it
    NetworkPlan network;
    std::vector<FortiGateInterface> interfaces;  // FortiGate only
};

inline constexpr std::size_t kLongestHostname = 35;

// Host name the unit has out of the box for this kind.
std::string_view DefaultHostname(Personality personality);

// hostname empty: the default. The seed picks serial number, MAC addresses and uptime.
UnitProfile MakeUnitProfile(Personality personality, std::uint64_t seed, std::string_view hostname,
                            std::int64_t startTime);

// The privileged prompt, as printed before the cursor: "FGT60E # ", "asa5510# ".
std::string CommandPrompt(const UnitProfile& unit);

// FortiGate interface index for a role; 0 when the unit has none.
std::uint16_t InterfaceIndex(const UnitProfile& unit, InterfaceRole role);

}  // namespace qm::fwsim
