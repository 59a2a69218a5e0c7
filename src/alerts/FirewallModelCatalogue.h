#pragma once
// The fixed catalogue of firewall models the program knows. A model outside it is reported
// once to the product web site, so later versions can learn it.

#include <span>
#include <string_view>

namespace qm {

struct FirewallModelRecord {
    std::string_view name;  // compared without regard to letter case
};

class CFirewallModel {
public:
    // True when model equals a catalogue name as a whole, ignoring letter case.
    bool IsKnownModel(std::string_view model) const;
    std::span<const FirewallModelRecord> Records() const;
};

}  // namespace qm
