#pragma once
// The addresses the name resolver knows, found by their value: an IPv4 address's 32 bits
// or an IPv6 address's 16 bytes, each kind in a table of its own. Every record load marks
// each of its addresses (two per session, a million sessions), so the marks stand in the
// slot beside the key: an open-addressing table (16-byte slots for IPv4), half full at most,
// in which marking an address touches one slot. The names, read only by the resolution
// pass and the display, lie apart.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qm {

struct AddressNames {
    std::string name;          // shown after the address; empty: the address alone
    std::string firewallName;  // the firewall configuration's name when last resolved
    bool named = false;        // a name was chosen at least once (shown from then on)
    bool resolved = false;     // the name was chosen for the current firewall name
};

using IPv6Key = std::array<std::uint8_t, 16>;

// Key: std::uint32_t (an IPv4 address in network byte order) or IPv6Key.
template <typename Key>
class BasicAddressTable {
public:
    using Names = AddressNames;

    struct Slot {
        Key address{};
        std::uint32_t seenInLoad = 0;     // the record load that last held it
        std::uint32_t activeInParse = 0;  // the parse since whose start it was seen again; 0 never
        std::uint32_t names = kFree;      // its Names; kFree for a free slot
    };

    // The slot of the address, or nullptr.
    Slot* Find(const Key& address);
    const Slot* Find(const Key& address) const;
    // The slot of the address, added (zero marks, no name) when absent.
    Slot& FindOrAdd(const Key& address, bool& added);
    // Starts fetching the slot a FindOrAdd of the address will look at first, so that the
    // waits for memory of many addresses overlap.
    void Prefetch(const Key& address) const
    {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Home(address)], 1);
    }

    Names& NamesOf(const Slot& slot) { return names_[slot.names]; }
    const Names& NamesOf(const Slot& slot) const { return names_[slot.names]; }

    std::size_t size() const { return names_.size(); }
    void clear();

    // Calls visit(slot) for every address.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const Slot& slot : slots_)
            if (slot.names != kFree) visit(slot);
    }

    // Keeps only the addresses for which keep(slot) is true.
    template <typename Keep>
    void KeepOnly(Keep keep)
    {
        std::vector<Slot> kept;
        std::vector<Names> keptNames;
        ForEach([&](const Slot& slot) {
            if (!keep(slot)) return;
            kept.push_back(slot);
            kept.back().names = static_cast<std::uint32_t>(keptNames.size());
            keptNames.push_back(std::move(names_[slot.names]));
        });
        Rebuild(kept, std::move(keptNames));
    }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;

    // Fibonacci hashing: the high bits of the product spread neighbouring addresses apart.
    std::size_t Home(const Key& address) const
    {
        std::uint64_t value = 0;
        if constexpr (sizeof(Key) == sizeof(std::uint32_t)) {
            value = address;
        } else {
            std::uint64_t high;
            std::uint64_t low;
            std::memcpy(&high, address.data(), sizeof high);
            std::memcpy(&low, address.data() + sizeof high, sizeof low);
            value = high ^ (low * 0xC2B2AE3D27D4EB4Full);
        }
        return static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    void Rebuild(const std::vector<Slot>& slots, std::vector<Names> names);
    void Grow();

    std::vector<Slot> slots_;
    std::vector<Names> names_;
    std::size_t mask_ = 0;
};

extern template class BasicAddressTable<std::uint32_t>;
extern template class BasicAddressTable<IPv6Key>;

using AddressTable = BasicAddressTable<std::uint32_t>;
using IPv6AddressTable = BasicAddressTable<IPv6Key>;

}  // namespace qm
