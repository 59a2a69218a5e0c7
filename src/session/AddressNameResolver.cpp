#include "session/AddressNameResolver.h"

#include "support/ControlCharacters.h"
#include "session/TextScan.h"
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
    std::uint32_t address = 0;
    if (!ParseIPv4(text, address)) return std::nullopt;
    return address;
}

std::string AddressText(std::uint32_t address)
{
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

}  // namespace

AddressNameResolver::AddressNameResolver() : AddressNameResolver(MakeSystemReverseLookup()) {}

AddressNameResolver::AddressNameResolver(std::unique_ptr<ReverseLookup> lookup, AddressNameResolverOptions options)
    : lookup_(std::move(lookup)), options_(options), trimAt_(options.idleAddressLimit)
{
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
    ++parseEpoch_;  // every mark of an earlier parse is stale now
}

void AddressNameResolver::AddLocked(std::uint32_t address)
{
    bool added = false;
    AddressTable::Slot& slot = entries_.FindOrAdd(address, added);
    if (!added) slot.activeInParse = parseEpoch_;
    slot.seenInLoad = loadEpoch_;
}

// Drops the idle entries beyond the limit, the longest unseen first. Looking for them costs
// a walk of the table, so it is done only once the table has grown by half since the last
// time: in a steady state of a million sessions it is never done.
void AddressNameResolver::TrimLocked()
{
    if (entries_.size() <= trimAt_) return;
    std::vector<std::uint32_t> idleSeen;  // the load each idle address was last seen in
    entries_.ForEach([&](const AddressTable::Slot& slot) {
        if (slot.seenInLoad + 1 < loadEpoch_) idleSeen.push_back(slot.seenInLoad);
    });
    if (idleSeen.size() > options_.idleAddressLimit) {
        // Those last seen before the limit's newest idle ones go; of a load split by the
        // limit, all of it stays.
        const auto cut = idleSeen.end() - static_cast<std::ptrdiff_t>(options_.idleAddressLimit);
        std::nth_element(idleSeen.begin(), cut, idleSeen.end());
        const std::uint32_t keepFrom = *cut;
        entries_.KeepOnly([&](const AddressTable::Slot& slot) { return slot.seenInLoad >= keepFrom; });
    }
    trimAt_ = entries_.size() + std::max(options_.idleAddressLimit, entries_.size() / 2);
}

void AddressNameResolver::AddAddress(std::string_view addressText)
{
    const std::optional<std::uint32_t> address = ParseAddress(addressText);
    if (!address) return;
    const auto lock = LockTable("AddAddress");
    if (!lock) return;
    AddLocked(*address);
    TrimLocked();
}

void AddressNameResolver::AddRecordAddresses(std::span<const SessionRecord> sessions)
{
    // The addresses first, without the lock; then each slot is fetched a few addresses
    // ahead of its marking, as a table for a million sessions does not stay in the cache.
    std::vector<std::uint32_t> addresses;
    addresses.reserve(2 * sessions.size());
    std::uint32_t address = 0;
    for (const SessionRecord& session : sessions) {
        if (ParseIPv4(FixedText(session.srcAddrText), address)) addresses.push_back(address);
        if (ParseIPv4(FixedText(session.dstAddrText), address)) addresses.push_back(address);
    }
    const auto lock = LockTable("AddAddress");
    if (!lock) return;
    ++loadEpoch_;
    constexpr std::size_t kFetchAhead = 16;
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        if (k + kFetchAhead < addresses.size()) entries_.Prefetch(addresses[k + kFetchAhead]);
        AddLocked(addresses[k]);
    }
    TrimLocked();
}

std::string AddressNameResolver::GetDNSName(std::string_view addressText) const
{
    std::string shown(addressText);
    if (addressToName_ == 0) return shown;
    const std::optional<std::uint32_t> address = ParseAddress(addressText);
    if (!address) return shown;
    const auto lock = LockTable("GetDNSName");
    if (!lock) return shown;

    const AddressTable::Slot* slot = entries_.Find(*address);
    if (slot == nullptr) return shown;
    const Names& entry = entries_.NamesOf(*slot);
    if (!entry.named) return "(" + shown + ")";
    if (entry.name.empty()) return shown;
    shown.reserve(shown.size() + 1 + entry.name.size());
    return shown.append(1, ' ').append(entry.name);
}

AddressNameResolver::FirewallNameMap AddressNameResolver::FirewallNamesByAddress() const
{
    FirewallNameMap names;
    std::lock_guard lock(firewallMutex_);
    // A later line for the same address overrides an earlier one.
    std::uint32_t address = 0;
    for (const FirewallName& item : firewallNames_)
        if (ParseIPv4(item.address, address)) names.insert_or_assign(address, item.name);
    return names;
}

// Only the address's last configured name counts, so two names for one address cannot
// make the entry flip between them (and be looked up again) on every pass.
void AddressNameResolver::CheckForUpdatedFirewallAddressTable(Names& entry, std::uint32_t address,
                                                              const FirewallNameMap& firewallNames)
{
    const auto found = firewallNames.find(address);
    if (found == firewallNames.end() || found->second == entry.firewallName) return;
    entry.firewallName = found->second;
    entry.resolved = false;
}

bool AddressNameResolver::ResolveEntry(Names& entry, std::uint32_t address, int bits)
{
    std::string dnsName;
    std::string hostName;
    if (bits & kNameByHostByAddr) {
        dnsName = lookup_->HostByAddr(address);
        if (stop_) return false;
    }
    if (bits & kNameByNameInfo) {
        hostName = lookup_->NameInfo(address);
        if (stop_) return false;
        if (hostName == AddressText(address)) hostName.clear();  // a numeric answer is no name
    }
    // The last applicable name wins: firewall name over host name over DNS name.
    entry.name.clear();
    if ((bits & kNameByHostByAddr) && !dnsName.empty()) entry.name = std::move(dnsName);
    if ((bits & kNameByNameInfo) && !hostName.empty()) entry.name = std::move(hostName);
    if ((bits & kNameByFirewallConfig) && !entry.firewallName.empty()) entry.name = entry.firewallName;
    entry.named = true;
    entry.resolved = true;
    return true;
}

std::vector<std::uint32_t> AddressNameResolver::AddressesToVisit(const FirewallNameMap& firewallNames) const
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> work;  // load last seen, address
    {
        const auto lock = LockTable("CovertIPTable");
        if (!lock) return {};
        entries_.ForEach([&](const AddressTable::Slot& slot) {
            const Names& entry = entries_.NamesOf(slot);
            const bool active = slot.activeInParse == parseEpoch_;
            if (!entry.resolved && active) {
                work.emplace_back(slot.seenInLoad, slot.address);
                return;
            }
            if (firewallNames.empty()) return;
            const auto named = firewallNames.find(slot.address);
            if (named != firewallNames.end() && named->second != entry.firewallName)
                work.emplace_back(slot.seenInLoad, slot.address);
        });
    }
    std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::uint32_t> addresses;
    addresses.reserve(work.size());
    for (const auto& item : work) addresses.push_back(item.second);
    return addresses;
}

void AddressNameResolver::CovertIPTable()
{
    // Only entries with work are visited, so a pass over a table of resolved addresses costs
    // one walk under the lock. They are visited by address: the table changes while the
    // lock is released between entries.
    const FirewallNameMap firewallNames = FirewallNamesByAddress();
    const std::vector<std::uint32_t> addresses = AddressesToVisit(firewallNames);

    for (const std::uint32_t address : addresses) {
        if (stop_) return;
        Names copy;
        bool active = false;
        std::uint64_t clears = 0;
        {
            const auto lock = LockTable("CovertIPTable");
            if (!lock) return;
            const AddressTable::Slot* slot = entries_.Find(address);
            if (slot == nullptr) continue;  // dropped or cleared meanwhile
            copy = entries_.NamesOf(*slot);
            active = slot->activeInParse == parseEpoch_;
            clears = clears_;
        }

        const std::string firewallNameBefore = copy.firewallName;
        CheckForUpdatedFirewallAddressTable(copy, address, firewallNames);
        const bool lookUp = !copy.resolved && active;
        const int bits = addressToName_;
        if (lookUp && !ResolveEntry(copy, address, bits)) return;  // stopped: entry left as it was
        if (!lookUp && copy.firewallName == firewallNameBefore) continue;

        {
            const auto lock = LockTable("CovertIPTable");
            if (!lock) return;
            const AddressTable::Slot* slot = entries_.Find(address);
            // A cleared table starts afresh; the marks of being seen belong to the record
            // reader and the parsers, so they are not written back.
            if (slot != nullptr && clears_ == clears) {
                Names& entry = entries_.NamesOf(*slot);
                entry.firewallName = std::move(copy.firewallName);
                entry.name = std::move(copy.name);
                entry.named = copy.named;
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
    ++clears_;
    trimAt_ = options_.idleAddressLimit;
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
