#pragma once
// The tracked sessions of the live firewall: found by identity in O(1) and walked in identity
// order. Sized for a million sessions: records live in one slot vector and never move, a
// hash index finds them, and the identity order is an index vector that is brought up to
// date by a sort of the sessions added since (a poll adds few) and one linear merge.
// A record found stays at its address until it is removed.

#include "session/SessionIdentity.h"
#include "session/SessionIndex.h"
#include "session/SessionRecord.h"

#include <cstddef>
#include <deque>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace qm {

class LiveSessionList {
public:
    // Entries read like those of an ordered map: [identity, record]. The identity is the
    // record's key and must not be changed through an iterator.
    using value_type = std::pair<SessionIdentity, SessionRecord>;

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LiveSessionList::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using Owner = std::conditional_t<Const, const LiveSessionList, LiveSessionList>;

        Iterator() = default;
        Iterator(Owner* owner, std::size_t position) : owner_(owner), position_(position) {}
        operator Iterator<true>() const { return {owner_, position_}; }

        reference operator*() const { return owner_->slots_[owner_->order_[position_].second]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++()
        {
            ++position_;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++position_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.position_ == b.position_; }

    private:
        Owner* owner_ = nullptr;
        std::size_t position_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    // Adds a copy of record; false (and nothing changed) when its identity is present.
    bool Insert(const SessionRecord& record);
    SessionRecord* Find(const SessionIdentity& identity);
    const SessionRecord* Find(const SessionIdentity& identity) const;

    // Every record, in no particular order (a linear pass, no ordering work).
    void ForEachUnordered(const std::function<void(SessionRecord&)>& visit);
    // Drops the records for which remove returns true; the others keep identity order.
    void RemoveIf(const std::function<bool(const SessionRecord&)>& remove);

    std::size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    void clear();
    void reserve(std::size_t sessions);

    // Identity order. Sessions added since the last walk are merged in first.
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

private:
    void Order() const;

    std::deque<value_type> slots_;  // a deque: a record found stays where it is as others are added
    std::vector<std::uint8_t> inUse_;  // per slot: 1 while it holds a tracked session
    std::vector<std::uint32_t> freeSlots_;
    SessionIndex index_;
    // Slots in identity order with their identities (so ordering never chases slots), and
    // those added since it was last brought up to date.
    using OrderEntry = std::pair<SessionIdentity, std::uint32_t>;
    mutable std::vector<OrderEntry> order_;
    mutable std::vector<OrderEntry> added_;
    // The slot found or added last. A firewall lists its sessions in much the same order at
    // every poll, and slots are handed out in the order sessions first appear, so the next
    // session looked up is usually in one of the slots just after it.
    std::uint32_t cursor_ = 0;
};

}  // namespace qm
