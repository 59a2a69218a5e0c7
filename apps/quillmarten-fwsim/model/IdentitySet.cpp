#include "model/IdentitySet.h"

#include <algorithm>
#include <bit>

namespace qm::fwsim {
namespace {

constexpr std::size_t kSmallestCapacity = 64;

std::size_t CapacityFor(std::size_t expectedSize)
{
    // At most half full, so probes stay short.
    return std::bit_ceil(std::max(kSmallestCapacity, expectedSize * 2));
}

}  // namespace

IdentitySet::IdentitySet(std::size_t expectedSize)
{
    const std::size_t capacity = CapacityFor(expectedSize);
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    shift_ = 64U - static_cast<unsigned>(std::countr_zero(capacity));
}

std::size_t IdentitySet::Home(std::uint64_t stored) const
{
    // Fibonacci hashing spreads keys that differ only in a few bits.
    return static_cast<std::size_t>((stored * 0x9e3779b97f4a7c15ULL) >> shift_);
}

std::size_t IdentitySet::Probe(std::uint64_t stored) const
{
    std::size_t slot = Home(stored);
    while (slots_[slot] != 0 && slots_[slot] != stored) slot = (slot + 1) & mask_;
    return slot;
}

bool IdentitySet::Insert(std::uint64_t key)
{
    const std::uint64_t stored = Stored(key);
    std::size_t slot = Probe(stored);
    if (slots_[slot] == stored) return false;
    if ((size_ + 1) * 10 > slots_.size() * 7) {
        Grow();
        slot = Probe(stored);
    }
    slots_[slot] = stored;
    ++size_;
    return true;
}

bool IdentitySet::Erase(std::uint64_t key)
{
    const std::uint64_t stored = Stored(key);
    std::size_t hole = Probe(stored);
    if (slots_[hole] != stored) return false;
    slots_[hole] = 0;
    --size_;
    // Pull later members of the run back into the hole unless that would put them before
    // their home slot; then every key stays reachable without tombstones.
    for (std::size_t next = (hole + 1) & mask_; slots_[next] != 0; next = (next + 1) & mask_) {
        const std::size_t home = Home(slots_[next]);
        const bool homeBetweenHoleAndNext = ((next - home) & mask_) < ((next - hole) & mask_);
        if (homeBetweenHoleAndNext) continue;
        slots_[hole] = slots_[next];
        slots_[next] = 0;
        hole = next;
    }
    return true;
}

bool IdentitySet::Contains(std::uint64_t key) const
{
    const std::uint64_t stored = Stored(key);
    return slots_[Probe(stored)] == stored;
}

void IdentitySet::Grow()
{
    std::vector<std::uint64_t> old;
    old.swap(slots_);
    const std::size_t capacity = old.size() * 2;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    shift_ = 64U - static_cast<unsigned>(std::countr_zero(capacity));
    for (const std::uint64_t stored : old)
        if (stored != 0) slots_[Probe(stored)] = stored;
}

}  // namespace qm::fwsim
