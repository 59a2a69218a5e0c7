#include "session/AddressNameResolver.h"

#include "support/HarrowUtils.h"

#include <arpa/inet.h>

#include <algorithm>

namespace qm {

namespace {

// Three dots and either one of the two all-equal addresses or an address that is neither
// 0 nor all ones.
bool IsUsableAddress(const std::string& text)
{
    if (std::count(text.begin(), text.end(), '.') != 3) return false;
    if (text == "255.255.255.255" || text == "0.0.0.0") return true;
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
    return address.s_addr != 0 && address.s_addr != 0xFFFFFFFFu;
}

}  // namespace

void AddressNameResolver::ClearFirewallTable()
{
    std::lock_guard lock(firewallMutex_);
    firewallNames_.clear();
}

void AddressNameResolver::AddFirewallAddressItem(std::string_view name, std::string_view address)
{
    std::lock_guard lock(firewallMutex_);
    firewallNames_.push_back({std::string(name), std::string(address)});
}

std::string AddressNameResolver::LookupFirewallAddressTable(std::string_view text) const
{
    std::string candidate(text);
    {
        std::lock_guard lock(firewallMutex_);
        const auto found = std::find_if(firewallNames_.rbegin(), firewallNames_.rend(),
                                        [&](const FirewallName& item) { return item.name == text; });
        if (found != firewallNames_.rend()) candidate = found->address;
    }
    if (IsUsableAddress(candidate)) return candidate;
    WriteDebug(LOG_GENERAL, "LookupFirewallAddressTable() not valid address: %s", candidate.c_str());
    return kUnknownConfiguredName;
}

void AddressNameResolver::ResetCurrentlyActive() {}

}  // namespace qm
