#pragma once
// Shared helpers of the simulator tests: building a unit and its traffic, splitting
// rendered text into lines, reading FortiGate session blocks back.

#include "model/Personality.h"
#include "model/SimSession.h"
#include "model/TrafficModel.h"
#include "model/UnitProfile.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::fwsim::testing {

struct SimulatedUnit {
    UnitProfile unit;
    std::unique_ptr<TrafficModel> traffic;
};

inline SimulatedUnit MakeSimulatedUnit(Personality personality, std::size_t sessions, std::uint64_t seed = 7,
                                       std::uint32_t interval = 5, bool idle = true)
{
    TrafficOptions options;
    options.personality = personality;
    options.sessionCount = sessions;
    options.seed = seed;
    options.intervalSeconds = interval;
    options.idleSessions = idle;
    SimulatedUnit simulated;
    simulated.unit = MakeUnitProfile(personality, seed, "", options.startTime);
    simulated.traffic = std::make_unique<TrafficModel>(simulated.unit.network, options);
    return simulated;
}

inline const Personality kAllPersonalities[] = {Personality::FortiGate, Personality::Asa8, Personality::Asa7,
                                                Personality::Pix, Personality::Fwsm};

// Lines of CRLF-terminated text, without their ends. A last line without an end is kept.
inline std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return lines;
}

inline bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The decimal (or hexadecimal) number right after key in line; 0 when absent.
inline std::uint64_t NumberAfter(std::string_view line, std::string_view key, int base = 10)
{
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return 0;
    std::uint64_t value = 0;
    const char* begin = line.data() + at + key.size();
    std::from_chars(begin, line.data() + line.size(), value, base);
    return value;
}

inline std::string AddressText(std::uint32_t address)
{
    return std::to_string(address >> 24U) + "." + std::to_string((address >> 16U) & 0xffU) + "." +
           std::to_string((address >> 8U) & 0xffU) + "." + std::to_string(address & 0xffU);
}

// What a FortiGate session block says, read back field by field.
struct FortiGateBlock {
    std::uint32_t serial = 0;
    std::uint64_t proto = 0;
    std::uint64_t expire = 0;
    std::uint64_t timeout = 0;
    std::uint64_t orgBytes = 0;
    std::uint64_t replyBytes = 0;
    std::uint64_t inIndex = 0;
    std::uint64_t outIndex = 0;
    std::uint64_t policyId = 0;
    std::string orgLine;  // the "hook=... dir=org" line
    int timeoutLines = 0;
    int statisticLines = 0;
    int orgHookLines = 0;
    int devLines = 0;
    int policyLines = 0;
};

// Reads the blocks of a session list; false in `wellFormed` when a block is not closed by
// its serial line or a keyword shows up outside a block.
struct FortiGateListing {
    std::vector<FortiGateBlock> blocks;
    std::uint64_t total = 0;
    bool sawTotal = false;
    bool wellFormed = true;
};

inline FortiGateListing ReadFortiGateListing(std::string_view text)
{
    FortiGateListing listing;
    bool inBlock = false;
    FortiGateBlock block;
    for (const std::string_view line : Lines(text)) {
        // The IPv6 list ("diagnose sys session6 list") writes "session6 info:" and
        // "total session6 N".
        if (Contains(line, "session info:") || Contains(line, "session6 info:")) {
            if (inBlock) listing.wellFormed = false;
            inBlock = true;
            block = {};
            block.proto = NumberAfter(line, "proto=");
            block.expire = NumberAfter(line, "expire=");
            block.timeout = NumberAfter(line, "timeout=");
        }
        if (Contains(line, "total session ") || Contains(line, "total session6 ")) {
            listing.total = NumberAfter(line, Contains(line, "total session6 ") ? "total session6 " : "total session ");
            listing.sawTotal = true;
        }
        if (!inBlock) {
            if (Contains(line, "timeout=") || Contains(line, "serial=") || Contains(line, "statistic"))
                listing.wellFormed = false;
            continue;
        }
        if (Contains(line, "timeout=")) ++block.timeoutLines;
        if (Contains(line, "statistic")) {
            ++block.statisticLines;
            block.orgBytes = NumberAfter(line, "org=");
            block.replyBytes = NumberAfter(line, "reply=");
        }
        if (Contains(line, "hook=") && Contains(line, "dir=org")) {
            ++block.orgHookLines;
            block.orgLine = std::string(line);
        }
        if (Contains(line, "dev=")) {
            ++block.devLines;
            block.inIndex = NumberAfter(line, "dev=");
            const std::size_t arrow = line.find("->", line.find("dev="));
            block.outIndex = NumberAfter(line.substr(arrow), "->");
        }
        if (Contains(line, "policy_id")) {
            ++block.policyLines;
            block.policyId = NumberAfter(line, "policy_id=");
        }
        if (Contains(line, "serial=")) {
            block.serial = static_cast<std::uint32_t>(NumberAfter(line, "serial=", 16));
            listing.blocks.push_back(block);
            inBlock = false;
        }
    }
    if (inBlock) listing.wellFormed = false;
    return listing;
}

}  // namespace qm::fwsim::testing
