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
        slots_[slot] = record;
        inUse_[slot] = 1;
    } else {
        slots_.push_back(record);
        inUse_.push_back(1);
    }
    added_.push_back(slot);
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
        if (inUse_[slot] != 0 && index_.IdentityAt(static_cast<std::uint32_t>(slot)) == identity) {
            cursor_ = static_cast<std::uint32_t>(slot);
            lastFindUsedIndex_ = false;
            return &slots_[slot];
        }
    }
    lastFindUsedIndex_ = true;
    const auto found = index_.Find(identity);
    if (!found) return nullptr;
    cursor_ = *found;
    return &slots_[*found];
}

template <typename Identity>
const SessionRecord* SessionTable<Identity>::Find(const Identity& identity) const
{
    const auto found = index_.Find(identity);
    return found ? &slots_[*found] : nullptr;
}

template <typename Identity>
void SessionTable<Identity>::Retire(std::uint32_t slot)
{
    index_.Erase(index_.IdentityAt(slot));
    if (HoldsIPv6(slots_[slot])) --ipv6Records_;
    inUse_[slot] = 0;
    retired_.push_back(slot);
}

template <typename Identity>
void SessionTable<Identity>::DropRetired() const
{
    if (retired_.empty()) return;
    const auto retired = [this](std::uint32_t slot) { return inUse_[slot] == 0; };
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
    // Sorted with their identities beside them, so the sort never chases the index.
    std::vector<std::pair<Identity, std::uint32_t>> added;
    added.reserve(added_.size());
    for (const std::uint32_t slot : added_) added.emplace_back(index_.IdentityAt(slot), slot);
    std::sort(added.begin(), added.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    MergeIntoOrder(added);
    added_.clear();
    // Later polls add few sessions: the room a first poll's million took is not kept for them.
    if (added_.capacity() > kAddedRoomKept + order_.size() / 4) added_.shrink_to_fit();
}

template <typename Identity>
void SessionTable<Identity>::MergeIntoOrder(const std::vector<std::pair<Identity, std::uint32_t>>& added) const
{
    const auto identityAt = [this](std::uint32_t slot) -> const Identity& { return index_.IdentityAt(slot); };
    const std::size_t before = order_.size();
    // A poll adds a few sessions to many: each finds its place by a binary search, and the
    // order moves up once, from the back, without reading the identities in between.
    constexpr std::size_t kFewAddedRatio = 64;
    if (added.size() * kFewAddedRatio <= before) {
        std::vector<std::size_t> places(added.size());
        for (std::size_t k = 0; k < added.size(); ++k) {
            const auto after = std::upper_bound(order_.begin(), order_.end(), added[k].first,
                                                [&](const Identity& id, std::uint32_t slot) { return id < identityAt(slot); });
            places[k] = static_cast<std::size_t>(after - order_.begin());
        }
        order_.resize(before + added.size());
        std::size_t end = before;  // order_[0, end) has not moved yet
        for (std::size_t k = added.size(); k-- > 0;) {
            const auto from = order_.begin() + static_cast<std::ptrdiff_t>(places[k]);
            std::move_backward(from, order_.begin() + static_cast<std::ptrdiff_t>(end),
                               order_.begin() + static_cast<std::ptrdiff_t>(end + k + 1));
            order_[places[k] + k] = added[k].second;
            end = places[k];
        }
        return;
    }
    // Many: one merge pass into a new order.
    std::vector<std::uint32_t> merged;
    merged.reserve(before + added.size());
    std::size_t k = 0;
    for (const std::uint32_t slot : order_) {
        const Identity& identity = identityAt(slot);
        while (k < added.size() && added[k].first < identity) merged.push_back(added[k++].second);
        merged.push_back(slot);
    }
    for (; k < added.size(); ++k) merged.push_back(added[k].second);
    order_.swap(merged);
}

template class SessionTable<IPv4SessionIdentity>;
template class SessionTable<SessionIdentity>;

}  // namespace qm::live_list_detail
