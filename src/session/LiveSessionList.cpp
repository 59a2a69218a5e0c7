#include "session/LiveSessionList.h"

#include <algorithm>

namespace qm {

bool LiveSessionList::Insert(const SessionRecord& record)
{
    const SessionIdentity identity = IdentityOf(record);
    // Slots freed by the last removal become usable once the order forgets them; a linear
    // pass, at most once per poll.
    if (freeSlots_.empty() && !retired_.empty()) DropRetired();
    std::uint32_t slot = 0;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
    }
    if (!index_.Insert(identity, slot)) return false;
    if (!freeSlots_.empty()) {
        freeSlots_.pop_back();
        slots_[slot] = {identity, record};
        inUse_[slot] = 1;
    } else {
        slots_.push_back({identity, record});
        inUse_.push_back(1);
    }
    added_.emplace_back(identity, slot);
    // The cursor stays at the session found last: the one listed next usually follows it,
    // wherever the new session's slot is.
    return true;
}

SessionRecord* LiveSessionList::Find(const SessionIdentity& identity)
{
    constexpr std::uint32_t kLookAhead = 8;
    const std::size_t last = std::min<std::size_t>(slots_.size(), std::size_t{cursor_} + 1 + kLookAhead);
    for (std::size_t slot = cursor_ + 1; slot < last; ++slot) {
        if (inUse_[slot] != 0 && slots_[slot].first == identity) {
            cursor_ = static_cast<std::uint32_t>(slot);
            lastFindUsedIndex_ = false;
            return &slots_[slot].second;
        }
    }
    lastFindUsedIndex_ = true;
    const auto found = index_.Find(identity);
    if (!found) return nullptr;
    cursor_ = *found;
    return &slots_[*found].second;
}

const SessionRecord* LiveSessionList::Find(const SessionIdentity& identity) const
{
    const auto found = index_.Find(identity);
    return found ? &slots_[*found].second : nullptr;
}

void LiveSessionList::Retire(std::uint32_t slot)
{
    index_.Erase(slots_[slot].first);
    inUse_[slot] = 0;
    retired_.push_back(slot);
}

void LiveSessionList::DropRetired() const
{
    if (retired_.empty()) return;
    const auto retired = [this](const OrderEntry& entry) { return inUse_[entry.second] == 0; };
    std::erase_if(order_, retired);
    std::erase_if(added_, retired);
    freeSlots_.insert(freeSlots_.end(), retired_.begin(), retired_.end());
    retired_.clear();
}

void LiveSessionList::clear()
{
    slots_.clear();
    inUse_.clear();
    freeSlots_.clear();
    retired_.clear();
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
    DropRetired();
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
