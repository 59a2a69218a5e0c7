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

// IPv4: three dots and either one of the two all-equal addresses or an address that is
// neither 0 nor all ones. IPv6: any address.
std::optional<IpAddress> UsableAddress(std::string_view text)
{
    const std::optional<IpAddress> address = ParseIpAddress(text);
    if (!address || address->IsIPv6()) return address;
    if (text == "255.255.255.255" || text == "0.0.0.0") return address;
    if (address->IPv4() == 0 || address->IPv4() == 0xFFFFFFFFu) return std::nullopt;
    return address;
}

IPv6Key IPv6KeyOf(const IpAddress& address)
{
    IPv6Key key;
    std::memcpy(key.data(), address.Bytes().data(), key.size());
    return key;
}

IpAddress AddressOfKey(std::uint32_t key)
{
    return IpAddress::FromIPv4(key);
}

IpAddress AddressOfKey(const IPv6Key& key)
{
    return IpAddress::FromIPv6(key);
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

std::optional<IpAddress> AddressNameResolver::LookupFirewallAddressTable(std::string_view text) const
{
    std::string candidate(text);
    {
        std::lock_guard lock(firewallMutex_);
        const auto found = addressByName_.find(text);
        if (found != addressByName_.end()) candidate = found->second;
    }
    return UsableAddress(candidate);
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

void AddressNameResolver::AddLocked(const IpAddress& address)
{
    const auto mark = [&](auto& slot, bool added) {
        if (!added) slot.activeInParse = parseEpoch_;
        slot.seenInLoad = loadEpoch_;
    };
    bool added = false;
    if (address.IsIPv4()) {
        auto& slot = entries_.FindOrAdd(address.IPv4(), added);
        mark(slot, added);
    } else if (address.IsIPv6()) {
        auto& slot = entries6_.FindOrAdd(IPv6KeyOf(address), added);
        mark(slot, added);
    }
}

std::optional<AddressNameResolver::Entry> AddressNameResolver::FindLocked(const IpAddress& address)
{
    if (address.IsIPv4()) {
        if (AddressTable::Slot* slot = entries_.Find(address.IPv4()))
            return Entry{slot->activeInParse, &entries_.NamesOf(*slot)};
    } else if (address.IsIPv6()) {
        if (IPv6AddressTable::Slot* slot = entries6_.Find(IPv6KeyOf(address)))
            return Entry{slot->activeInParse, &entries6_.NamesOf(*slot)};
    }
    return std::nullopt;
}

const AddressNames* AddressNameResolver::FindNamesLocked(const IpAddress& address) const
{
    if (address.IsIPv4()) {
        if (const AddressTable::Slot* slot = entries_.Find(address.IPv4())) return &entries_.NamesOf(*slot);
    } else if (address.IsIPv6()) {
        if (const IPv6AddressTable::Slot* slot = entries6_.Find(IPv6KeyOf(address))) return &entries6_.NamesOf(*slot);
    }
    return nullptr;
}

// Drops the idle entries beyond the limit, the longest unseen first. Looking for them costs
// a walk of the table, so it is done only once the table has grown by half since the last
// time: in a steady state of a million sessions it is never done.
void AddressNameResolver::TrimLocked()
{
    if (SizeLocked() <= trimAt_) return;
    std::vector<std::uint32_t> idleSeen;  // the load each idle address was last seen in
    const auto noteIdle = [&](const auto& slot) {
        if (slot.seenInLoad + 1 < loadEpoch_) idleSeen.push_back(slot.seenInLoad);
    };
    entries_.ForEach(noteIdle);
    entries6_.ForEach(noteIdle);
    if (idleSeen.size() > options_.idleAddressLimit) {
        // Those last seen before the limit's newest idle ones go; of a load split by the
        // limit, all of it stays.
        const auto cut = idleSeen.end() - static_cast<std::ptrdiff_t>(options_.idleAddressLimit);
        std::nth_element(idleSeen.begin(), cut, idleSeen.end());
        const std::uint32_t keepFrom = *cut;
        const auto keep = [&](const auto& slot) { return slot.seenInLoad >= keepFrom; };
        entries_.KeepOnly(keep);
        entries6_.KeepOnly(keep);
    }
    trimAt_ = SizeLocked() + std::max(options_.idleAddressLimit, SizeLocked() / 2);
}

void AddressNameResolver::AddAddress(const IpAddress& address)
{
    if (!address.IsIPv4() && !address.IsIPv6()) return;
    const auto lock = LockTable("AddAddress");
    if (!lock) return;
    AddLocked(address);
    TrimLocked();
}

void AddressNameResolver::AddAddress(std::string_view addressText)
{
    if (const std::optional<IpAddress> address = ParseIpAddress(addressText)) AddAddress(*address);
}

void AddressNameResolver::AddRecordAddresses(std::span<const SessionRecord> sessions)
{
    // Read straight from the sessions, no list of a million addresses beside them; each
    // session's slots are fetched a few sessions ahead of their marking, as a table for a
    // million sessions does not stay in the cache.
    const auto lock = LockTable("AddAddress");
    if (!lock) return;
    ++loadEpoch_;
    constexpr std::size_t kFetchAhead = 8;
    for (std::size_t k = 0; k < sessions.size(); ++k) {
        if (k + kFetchAhead < sessions.size()) {
            const SessionRecord& ahead = sessions[k + kFetchAhead];
            if (ahead.srcAddr.IsIPv4()) entries_.Prefetch(ahead.srcAddr.IPv4());
            if (ahead.dstAddr.IsIPv4()) entries_.Prefetch(ahead.dstAddr.IPv4());
        }
        AddLocked(sessions[k].srcAddr);
        AddLocked(sessions[k].dstAddr);
    }
    TrimLocked();
}

std::string AddressNameResolver::GetDNSName(std::string_view addressText) const
{
    if (const std::optional<IpAddress> address = ParseIpAddress(addressText)) return GetDNSName(*address);
    return std::string(addressText);
}

std::string AddressNameResolver::GetDNSName(const IpAddress& address) const
{
    std::string shown(FormatAddress(address).View());
    if (addressToName_ == 0 || !(address.IsIPv4() || address.IsIPv6())) return shown;
    const auto lock = LockTable("GetDNSName");
    if (!lock) return shown;

    const Names* found = FindNamesLocked(address);
    if (found == nullptr) return shown;
    const Names& entry = *found;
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
    for (const FirewallName& item : firewallNames_)
        if (const std::optional<IpAddress> address = ParseIpAddress(item.address))
            names.insert_or_assign(*address, item.name);
    return names;
}

// Only the address's last configured name counts, so two names for one address cannot
// make the entry flip between them (and be looked up again) on every pass.
void AddressNameResolver::CheckForUpdatedFirewallAddressTable(Names& entry, const IpAddress& address,
                                                              const FirewallNameMap& firewallNames)
{
    const auto found = firewallNames.find(address);
    if (found == firewallNames.end() || found->second == entry.firewallName) return;
    entry.firewallName = found->second;
    entry.resolved = false;
}

bool AddressNameResolver::ResolveEntry(Names& entry, const IpAddress& address, int bits)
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
        if (hostName == FormatAddress(address).View()) hostName.clear();  // a numeric answer is no name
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

std::vector<IpAddress> AddressNameResolver::AddressesToVisit(const FirewallNameMap& firewallNames) const
{
    std::vector<std::pair<std::uint32_t, IpAddress>> work;  // load last seen, address
    {
        const auto lock = LockTable("CovertIPTable");
        if (!lock) return {};
        const auto visit = [&](const auto& table) {
            table.ForEach([&](const auto& slot) {
                const Names& entry = table.NamesOf(slot);
                const bool active = slot.activeInParse == parseEpoch_;
                if (!entry.resolved && active) {
                    work.emplace_back(slot.seenInLoad, AddressOfKey(slot.address));
                    return;
                }
                if (firewallNames.empty()) return;
                const auto named = firewallNames.find(AddressOfKey(slot.address));
                if (named != firewallNames.end() && named->second != entry.firewallName)
                    work.emplace_back(slot.seenInLoad, AddressOfKey(slot.address));
            });
        };
        visit(entries_);
        visit(entries6_);
    }
    std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<IpAddress> addresses;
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
    const std::vector<IpAddress> addresses = AddressesToVisit(firewallNames);

    for (const IpAddress& address : addresses) {
        if (stop_) return;
        Names copy;
        bool active = false;
        std::uint64_t clears = 0;
        {
            const auto lock = LockTable("CovertIPTable");
            if (!lock) return;
            const std::optional<Entry> entry = FindLocked(address);
            if (!entry) continue;  // dropped or cleared meanwhile
            copy = *entry->names;
            active = entry->activeInParse == parseEpoch_;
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
            const std::optional<Entry> found = FindLocked(address);
            // A cleared table starts afresh; the marks of being seen belong to the record
            // reader and the parsers, so they are not written back.
            if (found && clears_ == clears) {
                Names& entry = *found->names;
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
    entries6_.clear();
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
    return lock ? SizeLocked() : 0;
}

}  // namespace qm
