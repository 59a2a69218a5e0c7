/*
 * Implements the probing for both key widths. Find walks from an address's home slot until it
 * meets the key or a free slot. FindOrAdd grows the table before it could pass half full, then
 * gives a new key the next Names index. Grow, and KeepOnly in the header, both go through Rebuild,
 * which sizes a fresh slot array and reinserts the given slots with the Names indices they already
 * carry.
 */
#include "session/AddressTable.h"

#include <utility>

namespace qm {

namespace {
// A power of two, as every capacity is, so "& mask_" wraps a probe index to the start.
constexpr std::size_t kFirstCapacity = 1024;
}

template <typename Key>
typename BasicAddressTable<Key>::Slot* BasicAddressTable<Key>::Find(const Key& address)
{
    // Shares the probe loop of the const overload; the cast only gives back the constness this
    // non-const object has.
    return const_cast<Slot*>(std::as_const(*this).Find(address));
}

template <typename Key>
const typename BasicAddressTable<Key>::Slot* BasicAddressTable<Key>::Find(const Key& address) const
{
    // A cleared or never-filled table has no slots and mask_ 0, so probing it would index past the
    // end.
    if (slots_.empty()) return nullptr;
    for (std::size_t at = Home(address);; at = (at + 1) & mask_) {
        const Slot& slot = slots_[at];
        if (slot.names == kFree) return nullptr;
        if (slot.address == address) return &slot;
    }
}

template <typename Key>
typename BasicAddressTable<Key>::Slot& BasicAddressTable<Key>::FindOrAdd(const Key& address, bool& added)
{
    // At most half full, so a probe run stays short and always ends at a free slot.
    if ((names_.size() + 1) * 2 > slots_.size()) Grow();
    for (std::size_t at = Home(address);; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (slot.names == kFree) {
            added = true;
            // The new slot's index is the count before the append, so it names the Names entry
            // added next.
            slot = Slot{address, 0, 0, static_cast<std::uint32_t>(names_.size())};
            names_.emplace_back();
            return slot;
        }
        if (slot.address == address) {
            added = false;
            return slot;
        }
    }
}

template <typename Key>
void BasicAddressTable<Key>::clear()
{
    slots_ = {};
    names_ = {};
    mask_ = 0;
}

template <typename Key>
void BasicAddressTable<Key>::Grow()
{
    std::vector<Slot> slots;
    slots.reserve(names_.size());
    ForEach([&](const Slot& slot) { slots.push_back(slot); });
    Rebuild(slots, std::move(names_));
}

template <typename Key>
void BasicAddressTable<Key>::Rebuild(const std::vector<Slot>& slots, std::vector<Names> names)
{
    // Example: 600 slots give (600 + 1) * 2 = 1202, so 1024 doubles to 2048, leaving room for the
    // next add.
    std::size_t capacity = kFirstCapacity;
    while (capacity < (slots.size() + 1) * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    names_ = std::move(names);
    for (const Slot& slot : slots) {
        std::size_t at = Home(slot.address);
        while (slots_[at].names != kFree) at = (at + 1) & mask_;
        slots_[at] = slot;
    }
}

// These match the header's extern declarations, so the templates are compiled here once.
template class BasicAddressTable<std::uint32_t>;
template class BasicAddressTable<IPv6Key>;

}  // namespace qm
