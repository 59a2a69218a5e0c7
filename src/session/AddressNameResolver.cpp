#include "session/AddressNameResolver.h"

#include "support/ControlCharacters.h"
#include "support/HarrowUtils.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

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

// The address (network byte order) of a dotted IPv4 text; nothing for any other text,
// such as the "..." of a summarised row.
std::optional<std::uint32_t> ParseAddress(std::string_view text)
{
    char buffer[INET_ADDRSTRLEN] = {};
    if (text.empty() || text.size() >= sizeof buffer) return std::nullopt;
    std::memcpy(buffer, text.data(), text.size());
    in_addr address{};
    if (::inet_pton(AF_INET, buffer, &address) != 1) return std::nullopt;
    return address.s_addr;
}

std::string AddressWithName(const std::string& addressText, const std::string& name)
{
    std::string text;
    text.reserve(addressText.size() + 1 + name.size());
    text.append(addressText).append(1, ' ').append(name);
    return text;
}

}  // namespace

AddressNameResolver::AddressNameResolver() : AddressNameResolver(MakeSystemReverseLookup()) {}

AddressNameResolver::AddressNameResolver(std::unique_ptr<ReverseLookup> lookup, AddressNameResolverOptions options)
    : lookup_(std::move(lookup)), options_(options)
{
    options_.addressTableLimit = std::max<std::size_t>(options_.addressTableLimit, 1);
}

void AddressNameResolver::ClearFirewallTable()
{
    std::lock_guard lock(firewallMutex_);
    firewallNames_.clear();
    addressByName_.clear();
}

void AddressNameResolver::AddFirewallAddressItem(std::string_view name, std::string_view address)
{
    std::lock_guard lock(firewallMutex_);
    // The name is shown in the table: a firewall's control bytes are shown escaped.
    firewallNames_.push_back({NeutraliseControls(name), std::string(address)});
    addressByName_.insert_or_assign(std::string(name), std::string(address));
}

std::string AddressNameResolver::LookupFirewallAddressTable(std::string_view text) const
{
    std::string candidate(text);
    {
        std::lock_guard lock(firewallMutex_);
        const auto found = addressByName_.find(text);
        if (found != addressByName_.end()) candidate = found->second;
    }
    if (IsUsableAddress(candidate)) return candidate;
    WriteDebug(LOG_GENERAL, "LookupFirewallAddressTable() not valid address: %s", candidate.c_str());
    return kUnknownConfiguredName;
}

void AddressNameResolver::SetAddressToName(int bits)
{
    addressToName_ = bits;
}

int AddressNameResolver::AddressToName() const
{
    return addressToName_;
}

std::unique_lock<std::timed_mutex> AddressNameResolver::LockTable(const char* operation) const
{
    std::unique_lock lock(tableMutex_, options_.lockWait);
    // Going on without the lock would race with the other threads: skip the work instead.
    if (!lock.owns_lock()) WriteDebug(LOG_GENERAL, "%s() WaitForSingleObject() timeout", operation);
    return lock;
}

void AddressNameResolver::ResetCurrentlyActive()
{
    const auto lock = LockTable("ResetCurrentlyActive");
    if (!lock) return;
    for (AddressEntry& entry : entries_) entry.active = false;
}

void AddressNameResolver::AddAddress(std::string_view addressText)
{
    const std::optional<std::uint32_t> address = ParseAddress(addressText);
    if (!address) return;
    const auto lock = LockTable("AddAddress");
    if (!lock) return;

    const auto found = entryByAddress_.find(*address);
    if (found != entryByAddress_.end()) {
        found->second->active = true;
        entries_.splice(entries_.begin(), entries_, found->second);
        return;
    }
    AddressEntry entry;
    entry.address = *address;
    entry.addressText = std::string(addressText);
    entry.serial = nextSerial_++;
    entries_.push_front(std::move(entry));
    entryByAddress_.emplace(*address, entries_.begin());
    while (entries_.size() > options_.addressTableLimit) {
        entryByAddress_.erase(entries_.back().address);
        entries_.pop_back();
    }
}

std::string AddressNameResolver::GetDNSName(std::string_view addressText) const
{
    std::string shown(addressText);
    if (addressToName_ == 0) return shown;
    const std::optional<std::uint32_t> address = ParseAddress(addressText);
    if (!address) return shown;
    const auto lock = LockTable("GetDNSName");
    if (!lock) return shown;

    const auto found = entryByAddress_.find(*address);
    if (found == entryByAddress_.end()) return shown;
    const AddressEntry& entry = *found->second;
    if (entry.displayText.empty()) return "(" + shown + ")";
    return entry.displayText;
}

std::vector<std::uint32_t> AddressNameResolver::AddressesMostRecentFirst() const
{
    std::vector<std::uint32_t> addresses;
    const auto lock = LockTable("CovertIPTable");
    if (!lock) return addresses;
    addresses.reserve(entries_.size());
    for (const AddressEntry& entry : entries_) addresses.push_back(entry.address);
    return addresses;
}

std::unordered_map<std::string, std::string> AddressNameResolver::FirewallNamesByAddress() const
{
    std::unordered_map<std::string, std::string> names;
    std::lock_guard lock(firewallMutex_);
    // A later line for the same address overrides an earlier one.
    for (const FirewallName& item : firewallNames_) names.insert_or_assign(item.address, item.name);
    return names;
}

// Only the address's last configured name counts, so two names for one address cannot
// make the entry flip between them (and be looked up again) on every pass.
void AddressNameResolver::CheckForUpdatedFirewallAddressTable(
    AddressEntry& entry, const std::unordered_map<std::string, std::string>& firewallNames)
{
    const auto found = firewallNames.find(entry.addressText);
    if (found == firewallNames.end() || found->second == entry.firewallName) return;
    entry.firewallName = found->second;
    entry.resolved = false;
}

bool AddressNameResolver::ResolveEntry(AddressEntry& entry, int bits)
{
    if (bits & kNameByHostByAddr) {
        entry.dnsName = lookup_->HostByAddr(entry.address);
        if (stop_) return false;
    }
    if (bits & kNameByNameInfo) {
        std::string host = lookup_->NameInfo(entry.address);
        if (stop_) return false;
        entry.hostName = host == entry.addressText ? std::string() : std::move(host);
    }
    // The last applicable name wins: firewall name over host name over DNS name.
    entry.displayText = entry.addressText;
    if ((bits & kNameByHostByAddr) && !entry.dnsName.empty())
        entry.displayText = AddressWithName(entry.addressText, entry.dnsName);
    if ((bits & kNameByNameInfo) && !entry.hostName.empty())
        entry.displayText = AddressWithName(entry.addressText, entry.hostName);
    if ((bits & kNameByFirewallConfig) && !entry.firewallName.empty())
        entry.displayText = AddressWithName(entry.addressText, entry.firewallName);
    entry.resolved = true;
    return true;
}

void AddressNameResolver::CovertIPTable()
{
    // Entries are visited by address, not by list position: the list is reordered and
    // trimmed by the other threads while the lock is released between entries.
    const std::vector<std::uint32_t> addresses = AddressesMostRecentFirst();
    if (addresses.empty()) return;
    const auto firewallNames = FirewallNamesByAddress();

    for (const std::uint32_t address : addresses) {
        if (stop_) return;
        AddressEntry copy;
        {
            const auto lock = LockTable("CovertIPTable");
            if (!lock) return;
            const auto found = entryByAddress_.find(address);
            if (found == entryByAddress_.end()) continue;  // dropped or cleared meanwhile
            copy = *found->second;
        }

        const std::string firewallNameBefore = copy.firewallName;
        CheckForUpdatedFirewallAddressTable(copy, firewallNames);
        const bool lookUp = !copy.resolved && copy.active;
        const int bits = addressToName_;
        if (lookUp && !ResolveEntry(copy, bits)) return;  // stopped: entry left as it was
        if (!lookUp && copy.firewallName == firewallNameBefore) continue;

        {
            const auto lock = LockTable("CovertIPTable");
            if (!lock) return;
            const auto found = entryByAddress_.find(address);
            // A cleared and re-added address starts afresh; the active flag belongs to the
            // record reader and the parsers, so it is not written back.
            if (found != entryByAddress_.end() && found->second->serial == copy.serial) {
                AddressEntry& entry = *found->second;
                entry.firewallName = std::move(copy.firewallName);
                entry.dnsName = std::move(copy.dnsName);
                entry.hostName = std::move(copy.hostName);
                entry.displayText = std::move(copy.displayText);
                entry.resolved = copy.resolved;
            }
        }
        // Only the name services need the breather; entries resolved from the firewall
        // names alone cost nothing.
        const bool askedNameServices = lookUp && (bits & (kNameByHostByAddr | kNameByNameInfo)) != 0;
        if (askedNameServices && options_.pauseBetweenLookups.count() > 0)
            std::this_thread::sleep_for(options_.pauseBetweenLookups);
    }
}

void AddressNameResolver::ClearDNSTable()
{
    const auto lock = LockTable("ClearDNSTable");
    if (!lock) {
        RequestClear();  // try again at the background thread's next turn
        return;
    }
    entries_.clear();
    entryByAddress_ = {};
}

void AddressNameResolver::RequestClear()
{
    clearRequested_ = true;
}

bool AddressNameResolver::TakeClearRequest()
{
    return clearRequested_.exchange(false);
}

void AddressNameResolver::Stop()
{
    stop_ = true;
}

bool AddressNameResolver::Stopping() const
{
    return stop_;
}

std::size_t AddressNameResolver::AddressCount() const
{
    const auto lock = LockTable("AddressCount");
    return lock ? entries_.size() : 0;
}

}  // namespace qm
