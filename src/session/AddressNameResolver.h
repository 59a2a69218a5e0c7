#pragma once
// Names for addresses: the names the firewall configuration gives them and reverse look-ups
// made on the background thread. Parsers and the display only read finished texts.
//
// Two tables, each under its own lock:
//   firewall name table   filled by the Cisco configuration parser, read by the connection
//                         parsers and the resolution pass
//   address table         every address of the loaded records: added and marked active by
//                         the record reader, reset by the parsers, read by the display and
//                         the export, resolved and cleared by the background thread
// The slow look-ups run on a copy of one entry with no lock held, so no reader ever waits
// for the name services.
//
// The address table holds every address of the latest loaded records, however many a
// firewall with a million sessions brings, so a name once found stays found and is looked
// up again only when the firewall's name for it changes. Addresses those records no longer
// hold are kept up to a limit, the longest unseen dropped first: the table is bounded by
// what the live list holds, and replaying a week of records cannot exhaust memory.

#include "session/AddressTable.h"
#include "session/ReverseLookup.h"

#include "session/SessionRecord.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

// Bits of the AddressToName setting; 0 turns naming off.
inline constexpr int kNameByHostByAddr = 1;     // "NetBIOS and Reverse DNS"
inline constexpr int kNameByNameInfo = 2;       // "Reverse DNS"
inline constexpr int kNameByFirewallConfig = 4; // "Firewall configuration lookup (Cisco only)"
inline constexpr int kDefaultAddressToName = 6;

struct AddressNameResolverOptions {
    // Addresses kept that the latest two loaded records no longer hold; beyond it the
    // longest unseen ones are dropped.
    std::size_t idleAddressLimit = 65536;
    // Pause after each entry looked up, to keep the name services' load light.
    std::chrono::milliseconds pauseBetweenLookups{10};
    // Longest wait for the address table's lock before the operation is skipped.
    std::chrono::milliseconds lockWait{30000};
};

class AddressNameResolver {
public:
    // Resolves with the system's name services.
    AddressNameResolver();
    explicit AddressNameResolver(std::unique_ptr<ReverseLookup> lookup, AddressNameResolverOptions options = {});
    AddressNameResolver(const AddressNameResolver&) = delete;
    AddressNameResolver& operator=(const AddressNameResolver&) = delete;

    // Firewall name table, from the Cisco configuration's "name" lines (IPv4 or IPv6).
    void ClearFirewallTable();
    void AddFirewallAddressItem(std::string_view name, std::string_view address);
    // The address a configured name stands for, or the text itself when it is a valid
    // address; nothing otherwise (never a made-up address).
    std::optional<IpAddress> LookupFirewallAddressTable(std::string_view text) const;

    // The AddressToName setting (bits above); may change at any time.
    void SetAddressToName(int bits);
    int AddressToName() const;

    // At the start of every session parse: no address counts as active any more.
    void ResetCurrentlyActive();
    // For each address of a loaded record: marks a known address active (and seen in the
    // latest record); a new one is added unresolved and not yet active, so an address seen
    // only once is never looked up. Anything but an IPv4 or IPv6 address is ignored.
    void AddAddress(const IpAddress& address);
    void AddAddress(std::string_view addressText);
    // A loaded record: AddAddress for the source and destination of each session, under
    // one lock; the addresses of the records before the last are from then on idle.
    void AddRecordAddresses(std::span<const SessionRecord> sessions);

    // The text to show for an address: the address followed by its name once resolved
    // (the address alone when no name was found), "(address)" while not yet resolved, and
    // the address unchanged when naming is off or the address is not in the table.
    std::string GetDNSName(const IpAddress& address) const;
    std::string GetDNSName(std::string_view addressText) const;

    // One resolution pass for the background thread: refreshes every entry's firewall name
    // and looks up the active entries not yet resolved. Ends early after Stop().
    void CovertIPTable();

    // Empties the address table, so every name is looked up afresh.
    void ClearDNSTable();
    // The nightly clear: requested by the window's timer, carried out by the background
    // thread when TakeClearRequest() reports it (the request is reset by taking it).
    void RequestClear();
    bool TakeClearRequest();

    // At shutdown: a running pass stops at its next look-up.
    void Stop();
    bool Stopping() const;

    std::size_t AddressCount() const;

private:
    struct FirewallName {
        std::string name;
        std::string address;
    };

    using Names = AddressNames;
    struct AddressHash {
        std::size_t operator()(const IpAddress& address) const { return HashAddress(address); }
    };
    using FirewallNameMap = std::unordered_map<IpAddress, std::string, AddressHash>;
    // An entry of either table, found under the table's lock.
    struct Entry {
        std::uint32_t activeInParse = 0;
        Names* names = nullptr;
    };

    std::unique_lock<std::timed_mutex> LockTable(const char* operation) const;
    FirewallNameMap FirewallNamesByAddress() const;
    static void CheckForUpdatedFirewallAddressTable(Names& entry, const IpAddress& address,
                                                    const FirewallNameMap& firewallNames);
    // Looks the names up and chooses the shown name; false when stopped meanwhile.
    bool ResolveEntry(Names& entry, const IpAddress& address, int bits);
    // The addresses a pass has work for, those of the latest records first.
    std::vector<IpAddress> AddressesToVisit(const FirewallNameMap& firewallNames) const;
    // With the table locked.
    void AddLocked(const IpAddress& address);
    void TrimLocked();
    std::optional<Entry> FindLocked(const IpAddress& address);
    const Names* FindNamesLocked(const IpAddress& address) const;
    std::size_t SizeLocked() const { return entries_.size() + entries6_.size(); }

    // Hashes names so a connection line's words are looked up without copying them.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    mutable std::mutex firewallMutex_;
    std::vector<FirewallName> firewallNames_;  // file order
    // The address of each name; a later line for the same name wins.
    std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> addressByName_;

    std::unique_ptr<ReverseLookup> lookup_;
    AddressNameResolverOptions options_;
    std::atomic<int> addressToName_{kDefaultAddressToName};
    std::atomic<bool> clearRequested_{false};
    std::atomic<bool> stop_{false};

    mutable std::timed_mutex tableMutex_;
    AddressTable entries_;        // IPv4 addresses
    IPv6AddressTable entries6_;   // IPv6 addresses
    std::uint32_t loadEpoch_ = 1;   // counts loaded records
    std::uint32_t parseEpoch_ = 1;  // counts parse starts
    std::uint64_t clears_ = 0;      // a pass's result is dropped when the table was cleared meanwhile
    std::size_t trimAt_ = 0;        // the size at which idle entries are next looked for
};

}  // namespace qm
