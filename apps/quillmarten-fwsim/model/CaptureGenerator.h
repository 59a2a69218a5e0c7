#pragma once
// Capture files as the monitor's acquisition stores them: per command the echo of what was
// typed, the unit's output and the prompt that ended it, under the capture file names of an
// offline run (no prefix). generate writes one folder of them per poll.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/Personality.h"
#include "model/TrafficModel.h"
#include "model/UnitProfile.h"

namespace qm::fwsim {

struct CaptureFileReport {
    std::string name;
    std::uint64_t bytes = 0;
};

struct PollCaptureReport {
    bool ok = false;
    std::string error;  // what failed, with the path
    std::vector<CaptureFileReport> files;
    std::uint64_t bytes = 0;
};

// Writes the capture files of one poll into folder (which must exist): for a FortiGate
// UnitSystem.txt, UnitTTL.txt, UnitInterface.txt, UnitSession.txt and UnitSession6.txt (its
// IPv6 sessions); for a Cisco unit
// PIXVersion.txt, PIXConfig.txt and PIXConnection.txt.
PollCaptureReport WritePollCaptures(const UnitProfile& unit, const TrafficModel& traffic,
                                    const std::filesystem::path& folder);

struct GenerateOptions {
    Personality personality = Personality::FortiGate;
    std::size_t sessions = 1000;
    int polls = 1;
    std::uint64_t seed = 1;
    std::string hostname;  // empty: the unit's default
    std::uint32_t intervalSeconds = 5;
    bool idleSessions = true;
    double ipv6Share = kDefaultIPv6Share;
    std::filesystem::path outFolder;
};

struct PollSummary {
    int poll = 0;  // 1-based
    std::filesystem::path folder;
    std::size_t sessions = 0;
    std::size_t ended = 0;    // since the previous poll; as many started
    std::uint64_t bytes = 0;  // written for this poll
};

// Name of poll k's folder: "poll-k".
std::string PollFolderName(int poll);

// Builds the model and writes DIR/poll-1 ... DIR/poll-K, stepping the model by the interval
// between polls; onPoll hears about each finished poll. False with error set on failure.
bool GenerateCaptures(const GenerateOptions& options, const std::function<void(const PollSummary&)>& onPoll,
                      std::string& error);

}  // namespace qm::fwsim
