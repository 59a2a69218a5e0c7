/*
 * Maps personalities to and from their command-line names through one table. It also answers the
 * format questions from the personality alone: every personality except FortiGate counts as Cisco,
 * only Asa8 uses the long format, and the remaining Cisco kinds show names.
 */
#include "model/Personality.h"

#include <array>
#include <utility>

namespace qm::fwsim {
namespace {

constexpr std::array<std::pair<std::string_view, Personality>, 5> kNames{{
    {"fortigate", Personality::FortiGate},
    {"asa8", Personality::Asa8},
    {"asa7", Personality::Asa7},
    {"pix", Personality::Pix},
    {"fwsm", Personality::Fwsm},
}};

}  // namespace

std::optional<Personality> ParsePersonality(std::string_view name)
{
    for (const auto& [text, personality] : kNames)
        if (text == name) return personality;
    return std::nullopt;
}

std::string_view PersonalityName(Personality personality)
{
    for (const auto& [text, candidate] : kNames)
        if (candidate == personality) return text;
    // Reached only for a value outside the table's five personalities.
    return "unknown";
}

bool IsCisco(Personality personality)
{
    return personality != Personality::FortiGate;
}

bool UsesLongConnectionFormat(Personality personality)
{
    return personality == Personality::Asa8;
}

bool ShowsNamesInConnections(Personality personality)
{
    return IsCisco(personality) && !UsesLongConnectionFormat(personality);
}

}  // namespace qm::fwsim
