#pragma once
// Names for addresses: the names the firewall configuration gives them and reverse look-ups
// made on the background thread. Parsers and the display only read finished texts.
//
// (Parser-facing part; the address table and resolution are completed with it.)

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr const char* kUnknownConfiguredName = "111.111.111.111";

class AddressNameResolver {
public:
    // Firewall name table, from the Cisco configuration's "name" lines.
    void ClearFirewallTable();
    void AddFirewallAddressItem(std::string_view name, std::string_view address);
    // The address a configured name stands for, or the text itself when it is a valid
    // address; "111.111.111.111" (with a debug line) otherwise.
    std::string LookupFirewallAddressTable(std::string_view text) const;

    // At the start of every session parse.
    void ResetCurrentlyActive();

private:
    struct FirewallName {
        std::string name;
        std::string address;
    };
    mutable std::mutex firewallMutex_;
    std::vector<FirewallName> firewallNames_;
};

}  // namespace qm
