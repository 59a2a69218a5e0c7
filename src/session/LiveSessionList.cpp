#include "session/LiveSessionList.h"

#include <algorithm>

namespace qm::live_list_detail {

namespace {

template <typename Identity>
Identity KeyOf(const SessionRecord& record);

template <>
IPv4SessionIdentity KeyOf<IPv4SessionIdentity>(const SessionRecord& record)
{
    return IPv4IdentityOf(record);
}

template <>
SessionIdentity KeyOf<SessionIdentity>(const SessionRecord& record)
{
    return IdentityOf(record);
}

}  // namespace

template <typename Identity>
bool SessionTable<Identity>::Insert(const SessionRecord& record)
{
    const Identity identity = KeyOf<Identity>(record);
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
    if (HoldsIPv6(record)) ++ipv6Records_;
    // The cursor stays at the session found last: the one listed next usually follows it,
    // wherever the new session's slot is.
    return true;
}

template <typename Identity>
SessionRecord* SessionTable<Identity>::Find(const Identity& identity)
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

template <typename Identity>
const SessionRecord* SessionTable<Identity>::Find(const Identity& identity) const
{
    const auto found = index_.Find(identity);
    return found ? &slots_[*found].second : nullptr;
}

template <typename Identity>
void SessionTable<Identity>::Retire(std::uint32_t slot)
{
    index_.Erase(slots_[slot].first);
    if (HoldsIPv6(slots_[slot].second)) --ipv6Records_;
    inUse_[slot] = 0;
    retired_.push_back(slot);
}

template <typename Identity>
void SessionTable<Identity>::DropRetired() const
{
    if (retired_.empty()) return;
    const auto retired = [this](const OrderEntry& entry) { return inUse_[entry.second] == 0; };
    std::erase_if(order_, retired);
    std::erase_if(added_, retired);
    freeSlots_.insert(freeSlots_.end(), retired_.begin(), retired_.end());
    retired_.clear();
}

template <typename Identity>
void SessionTable<Identity>::clear()
{
    slots_.clear();
    inUse_.clear();
    freeSlots_.clear();
    retired_.clear();
    index_.clear();
    order_.clear();
    added_.clear();
    cursor_ = 0;
    ipv6Records_ = 0;
}

template <typename Identity>
void SessionTable<Identity>::reserve(std::size_t sessions)
{
    inUse_.reserve(sessions);
    index_.reserve(sessions);
    order_.reserve(sessions);
}

template <typename Identity>
void SessionTable<Identity>::Order() const
{
    DropRetired();
    if (added_.empty()) return;
    const auto byIdentity = [](const OrderEntry& a, const OrderEntry& b) { return a.first < b.first; };
    std::sort(added_.begin(), added_.end(), byIdentity);
    if (order_.empty()) {
        // The first walk after a first poll: the sessions added are the whole order, taken
        // as they are rather than copied beside themselves.
        order_.swap(added_);
    } else {
        const std::size_t middle = order_.size();
        order_.insert(order_.end(), added_.begin(), added_.end());
        std::inplace_merge(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(middle), order_.end(),
                           byIdentity);
    }
    added_.clear();
    // Later polls add few sessions: the room a first poll's million took is not kept for them.
    if (added_.capacity() > kAddedRoomKept + order_.size() / 4) added_.shrink_to_fit();
}

template class SessionTable<IPv4SessionIdentity>;
template class SessionTable<SessionIdentity>;

}  // namespace qm::live_list_detail
