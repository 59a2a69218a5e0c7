#include "session/LiveSessionList.h"

#include <algorithm>

namespace qm {

namespace {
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

bool LiveSessionList::Insert(const SessionRecord& record)
{
    const SessionIdentity identity = IdentityOf(record);
    std::uint32_t slot = 0;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
    }
    if (!index_.try_emplace(identity, slot).second) return false;
    if (!freeSlots_.empty()) {
        freeSlots_.pop_back();
        slots_[slot] = {identity, record};
        inUse_[slot] = 1;
    } else {
        slots_.emplace_back(identity, record);
        inUse_.push_back(1);
    }
    added_.emplace_back(identity, slot);
    cursor_ = slot;
    return true;
}

SessionRecord* LiveSessionList::Find(const SessionIdentity& identity)
{
    constexpr std::uint32_t kLookAhead = 8;
    const std::size_t last = std::min<std::size_t>(slots_.size(), std::size_t{cursor_} + 1 + kLookAhead);
    for (std::size_t slot = cursor_ + 1; slot < last; ++slot) {
        if (inUse_[slot] != 0 && slots_[slot].first == identity) {
            cursor_ = static_cast<std::uint32_t>(slot);
            return &slots_[slot].second;
        }
    }
    const auto found = index_.find(identity);
    if (found == index_.end()) return nullptr;
    cursor_ = found->second;
    return &slots_[found->second].second;
}

const SessionRecord* LiveSessionList::Find(const SessionIdentity& identity) const
{
    const auto found = index_.find(identity);
    return found == index_.end() ? nullptr : &slots_[found->second].second;
}

void LiveSessionList::ForEachUnordered(const std::function<void(SessionRecord&)>& visit)
{
    for (std::size_t slot = 0; slot < slots_.size(); ++slot)
        if (inUse_[slot] != 0) visit(slots_[slot].second);
}

void LiveSessionList::RemoveIf(const std::function<bool(const SessionRecord&)>& remove)
{
    Order();
    std::size_t kept = 0;
    for (const OrderEntry& entry : order_) {
        const std::uint32_t slot = entry.second;
        if (remove(slots_[slot].second)) {
            index_.erase(entry.first);
            inUse_[slot] = 0;
            freeSlots_.push_back(slot);
        } else {
            order_[kept++] = entry;
        }
    }
    order_.resize(kept);
}

void LiveSessionList::clear()
{
    slots_.clear();
    inUse_.clear();
    freeSlots_.clear();
    index_.clear();
    order_.clear();
    added_.clear();
    cursor_ = 0;
}

void LiveSessionList::reserve(std::size_t sessions)
{
    inUse_.reserve(sessions);
    index_.reserve(sessions);
    order_.reserve(sessions);
}

void LiveSessionList::Order() const
{
    if (added_.empty()) return;
    const auto byIdentity = [](const OrderEntry& a, const OrderEntry& b) { return a.first < b.first; };
    std::sort(added_.begin(), added_.end(), byIdentity);
    const std::size_t middle = order_.size();
    order_.insert(order_.end(), added_.begin(), added_.end());
    std::inplace_merge(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(middle), order_.end(),
                       byIdentity);
    added_.clear();
}

LiveSessionList::iterator LiveSessionList::begin()
{
    Order();
    return {this, 0};
}

LiveSessionList::iterator LiveSessionList::end()
{
    Order();
    return {this, order_.size()};
}

LiveSessionList::const_iterator LiveSessionList::begin() const
{
    Order();
    return {this, 0};
}

LiveSessionList::const_iterator LiveSessionList::end() const
{
    Order();
    return {this, order_.size()};
}

}  // namespace qm
