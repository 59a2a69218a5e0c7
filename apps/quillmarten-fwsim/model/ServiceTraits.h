#pragma once
// What each simulated service looks like on the wire: protocol, port, how long the device
// keeps it without traffic, and how much it usually sends.

#include <cstdint>
#include <vector>

#include "model/Personality.h"
#include "model/SimRandom.h"
#include "model/SimSession.h"

namespace qm::fwsim {

SimProtocol ProtocolOf(SimService service);
// The responder's port: 443, 80, 53, ... ; 20 for active FTP data (the server's side);
// 8 (echo request) for ping; 0 for ESP and GRE.
std::uint16_t ServicePort(SimService service);
// Protocols whose identity carries no ports.
bool HasPorts(SimProtocol protocol);

// One line of the FortiGate session timeout table; port 0 means any port.
struct FortiGateTtl {
    std::uint8_t protocol = 0;
    std::uint16_t port = 0;
    std::uint32_t timeout = 0;
};
inline constexpr std::uint32_t kFortiGateDefaultTimeout = 3600;
const std::vector<FortiGateTtl>& FortiGateTtlTable();

// Seconds a session of this service lives without traffic on this kind of unit.
std::uint32_t SessionTimeout(Personality personality, SimService service);

struct SessionRates {
    std::uint32_t org = 0;  // bytes per second
    std::uint32_t reply = 0;
    bool idle = false;      // finished its exchange; the rates are what it sent while active
};
// Draws a session's rates: most light, some idle, a few heavy. Active sessions send at
// least one byte per second each way.
SessionRates DrawRates(SimService service, SimRandom& random, bool allowIdle);

struct Handshake {
    std::uint32_t org = 0;
    std::uint32_t reply = 0;
};
// Bytes exchanged when the session opened.
Handshake DrawHandshake(SimService service, SimRandom& random);

// Age in seconds of a session found already running when the simulation starts.
std::uint32_t DrawInitialAge(SimService service, SimRandom& random);

}  // namespace qm::fwsim
