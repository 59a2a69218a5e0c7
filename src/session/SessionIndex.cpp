#include "session/SessionIndex.h"

#include <bit>

namespace qm {

namespace {
constexpr std::size_t kMinimumCapacity = 64;

std::uint64_t Mix(std::uint64_t x)
{
    // splitmix64's finaliser: every input bit reaches every output bit.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}
}  // namespace

std::size_t SessionIdentityHash::operator()(const SessionIdentity& id) const noexcept
{
    const std::uint64_t addresses = (std::uint64_t{id.dstAddr} << 32) | id.srcAddr;
    const std::uint64_t ports = (std::uint64_t{static_cast<std::uint32_t>(id.dstPort)} << 32) |
                                static_cast<std::uint32_t>(id.srcPort);
    return static_cast<std::size_t>(Mix(addresses ^ Mix(ports ^ Mix(id.sessionKey))));
}

std::optional<std::uint32_t> SessionIndex::Find(const SessionIdentity& identity) const
{
    if (size_ == 0) return std::nullopt;
    for (std::size_t i = Home(identity);; i = (i + 1) & mask_) {
        const Entry& entry = entries_[i];
        if (entry.slot == kEmpty) return std::nullopt;
        if (entry.identity == identity) return entry.slot;
    }
}

bool SessionIndex::Insert(const SessionIdentity& identity, std::uint32_t slot)
{
    // At most half full, so probe runs stay short.
    if ((size_ + 1) * 2 > entries_.size()) Rehash(std::max(kMinimumCapacity, entries_.size() * 2));
    std::size_t i = Home(identity);
    for (; entries_[i].slot != kEmpty; i = (i + 1) & mask_)
        if (entries_[i].identity == identity) return false;
    entries_[i] = {identity, slot};
    ++size_;
    return true;
}

void SessionIndex::Erase(const SessionIdentity& identity)
{
    if (size_ == 0) return;
    std::size_t hole = Home(identity);
    for (;; hole = (hole + 1) & mask_) {
        if (entries_[hole].slot == kEmpty) return;
        if (entries_[hole].identity == identity) break;
    }
    // Shift later members of the probe run back into the hole, so no lookup ever stops
    // early at it: an entry moves when the hole lies on its way from its home position.
    for (std::size_t next = (hole + 1) & mask_; entries_[next].slot != kEmpty; next = (next + 1) & mask_) {
        const std::size_t home = Home(entries_[next].identity);
        const std::size_t distanceToHole = (hole - home) & mask_;
        const std::size_t distanceToNext = (next - home) & mask_;
        if (distanceToHole < distanceToNext) {
            entries_[hole] = entries_[next];
            hole = next;
        }
    }
    entries_[hole].slot = kEmpty;
    --size_;
}

void SessionIndex::clear()
{
    entries_.clear();
    mask_ = 0;
    size_ = 0;
}

void SessionIndex::reserve(std::size_t count)
{
    const std::size_t capacity = std::bit_ceil(std::max(kMinimumCapacity, count * 2));
    if (capacity > entries_.size()) Rehash(capacity);
}

void SessionIndex::Rehash(std::size_t capacity)
{
    std::vector<Entry> old(capacity);
    old.swap(entries_);
    mask_ = capacity - 1;
    for (const Entry& entry : old) {
        if (entry.slot == kEmpty) continue;
        std::size_t i = Home(entry.identity);
        while (entries_[i].slot != kEmpty) i = (i + 1) & mask_;
        entries_[i] = entry;
    }
}

}  // namespace qm
