#pragma once
// The kinds of firewall the simulator can pretend to be.

#include <optional>
#include <string_view>

namespace qm::fwsim {

enum class Personality {
    FortiGate,  // FortiOS 6.2
    Asa8,       // ASA 8.2: long connection format
    Asa7,       // ASA 7.2: older connection format, full interface names
    Pix,        // PIX 6.3: older format, "out"/"in" and "Bytes"
    Fwsm,       // FWSM 3.2: older format like ASA 7
};

// "fortigate", "asa8", "asa7", "pix" or "fwsm".
std::optional<Personality> ParsePersonality(std::string_view name);
std::string_view PersonalityName(Personality personality);

bool IsCisco(Personality personality);
// Units that list connections in the version 8 long format.
bool UsesLongConnectionFormat(Personality personality);
// Units that show configured names instead of addresses in the connection table.
bool ShowsNamesInConnections(Personality personality);

}  // namespace qm::fwsim
