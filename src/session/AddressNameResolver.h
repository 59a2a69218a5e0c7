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

#include "session/ReverseLookup.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

inline constexpr const char* kUnknownConfiguredName = "111.111.111.111";

// Bits of the AddressToName setting; 0 turns naming off.
inline constexpr int kNameByHostByAddr = 1;     // "NetBIOS and Reverse DNS"
inline constexpr int kNameByNameInfo = 2;       // "Reverse DNS"
inline constexpr int kNameByFirewallConfig = 4; // "Firewall configuration lookup (Cisco only)"
inline constexpr int kDefaultAddressToName = 6;

struct AddressNameResolverOptions {
    // Addresses kept at most; beyond it the least recently loaded ones are dropped, so a
    // week on a busy firewall cannot exhaust memory.
    std::size_t addressTableLimit = 65536;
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

    // Firewall name table, from the Cisco configuration's "name" lines.
    void ClearFirewallTable();
    void AddFirewallAddressItem(std::string_view name, std::string_view address);
    // The address a configured name stands for, or the text itself when it is a valid
    // address; "111.111.111.111" (with a debug line) otherwise.
    std::string LookupFirewallAddressTable(std::string_view text) const;

    // The AddressToName setting (bits above); may change at any time.
    void SetAddressToName(int bits);
    int AddressToName() const;

    // At the start of every session parse: no address counts as active any more.
    void ResetCurrentlyActive();
    // For each address of a loaded record: marks a known address active (and most recently
    // used); a new one is added unresolved and not yet active, so an address seen only once
    // is never looked up. Texts that are not dotted IPv4 addresses are ignored.
    void AddAddress(std::string_view addressText);

    // The text to show for an address: the address followed by its name once resolved
    // (the address alone when no name was found), "(address)" while not yet resolved, and
    // the address unchanged when naming is off or the address is not in the table.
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

    struct AddressEntry {
        std::uint32_t address = 0;  // network byte order; the key
        std::string addressText;
        std::string displayText;   // empty until resolved
        std::string firewallName;
        std::string dnsName;       // from HostByAddr
        std::string hostName;      // from NameInfo
        std::uint64_t serial = 0;  // tells a re-added address from the entry a pass copied
        bool resolved = false;
        bool active = false;
    };

    using EntryList = std::list<AddressEntry>;  // most recently used first

    std::unique_lock<std::timed_mutex> LockTable(const char* operation) const;
    std::unordered_map<std::string, std::string> FirewallNamesByAddress() const;
    static void CheckForUpdatedFirewallAddressTable(AddressEntry& entry,
                                                    const std::unordered_map<std::string, std::string>& firewallNames);
    // Looks the names up and builds the display text; false when stopped meanwhile.
    bool ResolveEntry(AddressEntry& entry, int bits);
    std::vector<std::uint32_t> AddressesMostRecentFirst() const;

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
    EntryList entries_;
    std::unordered_map<std::uint32_t, EntryList::iterator> entryByAddress_;
    std::uint64_t nextSerial_ = 1;
};

}  // namespace qm
