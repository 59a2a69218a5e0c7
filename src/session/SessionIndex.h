#pragma once
// Finds a live session's slot by its identity: an open-addressing hash table with linear
// probing and deletion by shifting back. An entry is only a 32-bit hash and the slot (8
// bytes), and the identities are kept by slot beside it, so the table for a million
// sessions is 16 MB and growing it never reads an identity.
//
// A poll that brings many new sessions (the first one brings every session) looks up each
// in vain before inserting it, and while a capture streams through the cache nearly every
// such lookup would wait for memory. So a small filter, an eighth of the table, answers
// most of those lookups alone, and new entries are put in the table a few at a time, their
// places fetched ahead together.

#include "session/SessionIdentity.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

// The session key is left out, so the place of a session can be fetched ahead before its
// key is read (the FortiGate output gives the serial last); sessions that differ in the
// key alone are rare.
struct SessionIdentityHash {
    std::size_t operator()(const IPv4SessionIdentity& id) const noexcept;
    std::size_t operator()(const SessionIdentity& id) const noexcept;
};

// Identity is IPv4SessionIdentity (the sessions between IPv4 addresses, nearly all of them)
// or SessionIdentity (those with an IPv6 end).
template <typename Identity>
class BasicSessionIndex {
public:
    std::optional<std::uint32_t> Find(const Identity& identity) const;
    // False (and nothing changed) when the identity is present. Slots are small numbers,
    // such as positions in a vector, each naming at most one identity at a time.
    bool Insert(const Identity& identity, std::uint32_t slot);
    void Erase(const Identity& identity);
    // The identity inserted with slot; read only while it is in the index.
    const Identity& IdentityAt(std::uint32_t slot) const { return identities_[slot]; }
    // Starts fetching the places a Find or Insert of an identity with these fields will look
    // at (any session key), so the wait for memory overlaps other work.
    void Prefetch(const Identity& identity) const;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();
    void reserve(std::size_t count);

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::size_t kPendingLimit = 16;
    struct Entry {
        std::uint32_t hash = 0;  // its low bits give the home position at every table size
        std::uint32_t slot = kEmpty;
    };

    static std::uint32_t Hash(const Identity& identity);
    // The table position holding the identity, or that of the empty entry ending its
    // probe run when it is absent.
    std::size_t Position(const Identity& identity, std::uint32_t hash) const;
    std::optional<std::uint32_t> FindPending(const Identity& identity, std::uint32_t hash) const;
    // Puts the entries inserted lately into the table.
    void PlacePending();
    void Place(Entry entry);
    void Rehash(std::size_t capacity);

    // Filter: two bits of one word per identity hash; a clear bit means the identity is
    // absent. Bits of erased entries stay set until the filter is built again.
    // The hash spread over 64 bits, so the filter's word and bits do not repeat the table
    // position's bits.
    static std::uint64_t FilterHash(std::uint32_t hash) { return hash * 0x9E3779B97F4A7C15ull; }
    static std::uint64_t FilterBits(std::uint64_t filterHash)
    {
        return (std::uint64_t{1} << (filterHash >> 58)) | (std::uint64_t{1} << ((filterHash >> 52) & 63));
    }
    std::size_t FilterWord(std::uint64_t filterHash) const { return (filterHash >> 16) & filterMask_; }
    bool MayHold(std::uint32_t hash) const;
    void AddToFilter(std::uint32_t hash);
    void RebuildFilter();

    std::vector<Entry> entries_;
    std::vector<Entry> pending_;               // inserted, not yet in entries_
    std::vector<Identity> identities_;  // by slot
    std::vector<std::uint64_t> filter_;
    std::size_t mask_ = 0;
    std::size_t filterMask_ = 0;
    std::size_t size_ = 0;
    std::size_t erasedSinceFilter_ = 0;
};

extern template class BasicSessionIndex<IPv4SessionIdentity>;
extern template class BasicSessionIndex<SessionIdentity>;

using SessionIndex = BasicSessionIndex<IPv4SessionIdentity>;

}  // namespace qm
