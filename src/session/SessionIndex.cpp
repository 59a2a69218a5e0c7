#include "session/SessionIndex.h"

#include <algorithm>
#include <bit>

namespace qm {

namespace {
constexpr std::size_t kMinimumCapacity = 64;
constexpr std::size_t kEntriesPerFilterWord = 8;  // 16 filter bits per identity at most

std::uint64_t PortsOf(std::int32_t dstPort, std::int32_t srcPort)
{
    return (std::uint64_t{static_cast<std::uint32_t>(dstPort)} << 32) | static_cast<std::uint32_t>(srcPort);
}
}  // namespace

std::size_t SessionIdentityHash::operator()(const IPv4SessionIdentity& id) const noexcept
{
    const std::uint64_t addresses = (std::uint64_t{id.dstAddr} << 32) | id.srcAddr;
    return static_cast<std::size_t>(MixBits(addresses ^ MixBits(PortsOf(id.dstPort, id.srcPort))));
}

std::size_t SessionIdentityHash::operator()(const SessionIdentity& id) const noexcept
{
    const std::uint64_t addresses = HashAddress(id.dstAddr) ^ MixBits(HashAddress(id.srcAddr) + 1);
    return static_cast<std::size_t>(MixBits(addresses ^ MixBits(PortsOf(id.dstPort, id.srcPort))));
}

template <typename Identity>
std::uint32_t BasicSessionIndex<Identity>::Hash(const Identity& identity)
{
    return static_cast<std::uint32_t>(SessionIdentityHash{}(identity));
}

template <typename Identity>
bool BasicSessionIndex<Identity>::MayHold(std::uint32_t hash) const
{
    const std::uint64_t spread = FilterHash(hash);
    const std::uint64_t bits = FilterBits(spread);
    return (filter_[FilterWord(spread)] & bits) == bits;
}

template <typename Identity>
void BasicSessionIndex<Identity>::AddToFilter(std::uint32_t hash)
{
    const std::uint64_t spread = FilterHash(hash);
    filter_[FilterWord(spread)] |= FilterBits(spread);
}

template <typename Identity>
std::size_t BasicSessionIndex<Identity>::Position(const Identity& identity, std::uint32_t hash) const
{
    std::size_t i = hash & mask_;
    for (;; i = (i + 1) & mask_) {
        const Entry& entry = entries_[i];
        if (entry.slot == kEmpty) return i;
        // Equal hashes are rare among other identities, so the identity is read only then.
        if (entry.hash == hash && identities_[entry.slot] == identity) return i;
    }
}

template <typename Identity>
std::optional<std::uint32_t> BasicSessionIndex<Identity>::FindPending(const Identity& identity, std::uint32_t hash) const
{
    for (const Entry& entry : pending_)
        if (entry.hash == hash && identities_[entry.slot] == identity) return entry.slot;
    return std::nullopt;
}

template <typename Identity>
std::optional<std::uint32_t> BasicSessionIndex<Identity>::Find(const Identity& identity) const
{
    if (size_ == 0) return std::nullopt;
    const std::uint32_t hash = Hash(identity);
    if (!MayHold(hash)) return std::nullopt;
    if (const auto slot = FindPending(identity, hash)) return slot;
    const Entry& entry = entries_[Position(identity, hash)];
    if (entry.slot == kEmpty) return std::nullopt;
    return entry.slot;
}

template <typename Identity>
void BasicSessionIndex<Identity>::Prefetch(const Identity& identity) const
{
    if (entries_.empty()) return;
    const std::uint32_t hash = Hash(identity);
    __builtin_prefetch(&filter_[FilterWord(FilterHash(hash))]);
    __builtin_prefetch(&entries_[hash & mask_]);
}

template <typename Identity>
bool BasicSessionIndex<Identity>::Insert(const Identity& identity, std::uint32_t slot)
{
    if (Find(identity)) return false;
    // At most three quarters full, counting what waits to be placed: probe runs stay short
    // (the filter answers most lookups of absent sessions), and a steady million sessions
    // whose new ones arrive before the ended ones are dropped do not outgrow the table the
    // first poll built.
    if ((size_ + 1) * 4 > entries_.size() * 3) Rehash(std::max(kMinimumCapacity, entries_.size() * 2));
    const std::uint32_t hash = Hash(identity);
    // Grown to the slot only: the vector's own growth keeps this amortised, and the room it
    // keeps beyond the slots in use is never written, so it takes no memory.
    if (slot >= identities_.size()) identities_.resize(std::size_t{slot} + 1);
    identities_[slot] = identity;
    AddToFilter(hash);
    pending_.push_back({hash, slot});
    ++size_;
    if (pending_.size() == kPendingLimit) PlacePending();
    return true;
}

template <typename Identity>
void BasicSessionIndex<Identity>::PlacePending()
{
    // Fetch every place first, so the waits for memory overlap instead of adding up.
    for (const Entry& entry : pending_) __builtin_prefetch(&entries_[entry.hash & mask_], 1);
    for (const Entry& entry : pending_) Place(entry);
    pending_.clear();
}

template <typename Identity>
void BasicSessionIndex<Identity>::Place(Entry entry)
{
    std::size_t i = entry.hash & mask_;
    while (entries_[i].slot != kEmpty) i = (i + 1) & mask_;
    entries_[i] = entry;
}

template <typename Identity>
void BasicSessionIndex<Identity>::Erase(const Identity& identity)
{
    if (size_ == 0) return;
    const std::uint32_t hash = Hash(identity);
    if (!MayHold(hash)) return;
    PlacePending();
    std::size_t hole = Position(identity, hash);
    if (entries_[hole].slot == kEmpty) return;
    // Shift later members of the probe run back into the hole, so no lookup ever stops
    // early at it: an entry moves when the hole lies on its way from its home position.
    for (std::size_t next = (hole + 1) & mask_; entries_[next].slot != kEmpty; next = (next + 1) & mask_) {
        const std::size_t home = entries_[next].hash & mask_;
        const std::size_t distanceToHole = (hole - home) & mask_;
        const std::size_t distanceToNext = (next - home) & mask_;
        if (distanceToHole < distanceToNext) {
            entries_[hole] = entries_[next];
            hole = next;
        }
    }
    entries_[hole].slot = kEmpty;
    --size_;
    // Bits of erased identities make the filter say "maybe" ever more often.
    if (++erasedSinceFilter_ > size_ / 2 + kMinimumCapacity) RebuildFilter();
}

template <typename Identity>
void BasicSessionIndex<Identity>::clear()
{
    entries_.clear();
    pending_.clear();
    identities_.clear();
    filter_.clear();
    mask_ = 0;
    filterMask_ = 0;
    size_ = 0;
    erasedSinceFilter_ = 0;
}

template <typename Identity>
void BasicSessionIndex<Identity>::reserve(std::size_t count)
{
    const std::size_t capacity = std::bit_ceil(std::max(kMinimumCapacity, count * 4 / 3 + 1));
    if (capacity > entries_.size()) Rehash(capacity);
    identities_.reserve(count);
}

template <typename Identity>
void BasicSessionIndex<Identity>::Rehash(std::size_t capacity)
{
    PlacePending();
    std::vector<Entry> old(capacity);
    old.swap(entries_);
    mask_ = capacity - 1;
    for (const Entry& entry : old)
        if (entry.slot != kEmpty) Place(entry);
    RebuildFilter();
}

template <typename Identity>
void BasicSessionIndex<Identity>::RebuildFilter()
{
    filter_.assign(entries_.size() / kEntriesPerFilterWord, 0);
    filterMask_ = filter_.size() - 1;
    for (const Entry& entry : entries_)
        if (entry.slot != kEmpty) AddToFilter(entry.hash);
    for (const Entry& entry : pending_) AddToFilter(entry.hash);
    erasedSinceFilter_ = 0;
}

template class BasicSessionIndex<IPv4SessionIdentity>;
template class BasicSessionIndex<SessionIdentity>;

}  // namespace qm
