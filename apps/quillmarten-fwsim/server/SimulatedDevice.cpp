/*
 * Builds the device every session shares. It picks the clock, makes the unit profile and its live
 * traffic and, for an active-active FortiGate, a second member with its own profile and traffic.
 */
#include "server/SimulatedDevice.h"

namespace qm::fwsim {

std::shared_ptr<const SimulatedDevice> MakeSimulatedDevice(const DeviceOptions& options, SecondsClock clock)
{
    auto device = std::make_shared<SimulatedDevice>();
    // This one clock drives both LiveTraffic objects and the server's refuse window, so all of
    // them follow the same time scale.
    device->clock = clock ? std::move(clock) : SteadySecondsClock(options.timeScale);
    TrafficOptions traffic;
    traffic.personality = options.personality;
    traffic.sessionCount = options.sessions;
    traffic.seed = options.seed;
    traffic.ipv6Share = options.ipv6Share;
    device->unit = MakeUnitProfile(options.personality, options.seed, options.hostname, traffic.startTime);
    // Only the version text and each interface name change, and only when this fault is set.
    if (options.faults.escapeTexts) {
        // Clears the screen and retitles the terminal of whoever shows these texts raw.
        device->unit.version += "\x1b[2J\x1b]0;owned\x07";
        for (FortiGateInterface& interface : device->unit.interfaces) interface.name += "\x1b[5m";
    }
    device->traffic = std::make_shared<LiveTraffic>(device->unit.network, traffic, device->clock);
    if (options.personality == Personality::FortiGate && options.faults.haActiveActive) {
        TrafficOptions subsidiary = traffic;
        // Example: seed 7 with 1001 sessions gives the second member seed 8, 500 sessions and the
        // hostname plus "-2". Both profiles take the same start time as the traffic options.
        subsidiary.seed = options.seed + 1;
        subsidiary.sessionCount = options.sessions / 2;
        device->subsidiaryUnit = MakeUnitProfile(options.personality, options.seed + 1,
                                                 device->unit.hostname + "-2", traffic.startTime);
        device->subsidiaryTraffic =
            std::make_shared<LiveTraffic>(device->subsidiaryUnit.network, subsidiary, device->clock);
    }
    device->accounts = options.accounts;
    device->faults = options.faults;
    device->vdoms = options.vdoms;
    device->transcript = std::make_shared<Transcript>(options.transcriptPath);
    device->seed = options.seed;
    return device;
}

}  // namespace qm::fwsim
