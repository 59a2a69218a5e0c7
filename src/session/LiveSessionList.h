#pragma once
// The tracked sessions of the live firewall: found by identity in O(1) and walked in identity
// order. Sized for a million sessions: records live in chunks of slots and never move, a
// hash index finds them, and the identity order is an index vector that is brought up to
// date only when someone walks it: a sort of the sessions added since (a poll adds few) and
// one linear merge. Tracking itself never needs the order, so a poll that adds or drops
// many sessions pays for ordering them only when they are walked.
// A record found stays at its address until it is removed.

#include "session/SessionIdentity.h"
#include "session/SessionIndex.h"
#include "session/SessionRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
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
    // A parser that knows a session's addresses and ports some time before its Find calls
    // this, so a lookup that will go to the index (the last one did: sessions are arriving
    // that are new, or out of their usual order) finds its places fetched already.
    void PrefetchFind(const SessionIdentity& identity) const
    {
        if (lastFindUsedIndex_) index_.Prefetch(identity);
    }

    // Every record, in no particular order (a linear pass, no ordering work).
    template <typename Visit>
    void ForEachUnordered(Visit&& visit)
    {
        slots_.ForEach([&](std::uint32_t slot, value_type& entry) {
            if (inUse_[slot] != 0) visit(entry.second);
        });
    }

    // Drops the records for which remove returns true, in one linear pass over the slots.
    template <typename Remove>
    void RemoveIf(Remove&& remove)
    {
        slots_.ForEach([&](std::uint32_t slot, const value_type& entry) {
            if (inUse_[slot] != 0 && remove(entry.second)) Retire(slot);
        });
    }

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
    // Entries in chunks that never move, so a record found stays where it is as others are
    // added; a million of them cost a few hundred allocations.
    class Slots {
    public:
        Slots() = default;
        Slots(const Slots& other) : size_(other.size_)
        {
            for (std::size_t chunk = 0; chunk < other.chunks_.size(); ++chunk) {
                chunks_.push_back(std::make_unique<value_type[]>(kChunk));
                const std::size_t count = std::min(kChunk, size_ - chunk * kChunk);
                std::copy_n(other.chunks_[chunk].get(), count, chunks_.back().get());
            }
        }
        Slots(Slots&&) noexcept = default;
        Slots& operator=(const Slots& other)
        {
            if (this != &other) *this = Slots(other);
            return *this;
        }
        Slots& operator=(Slots&&) noexcept = default;

        std::size_t size() const { return size_; }
        value_type& operator[](std::size_t slot) { return chunks_[slot / kChunk][slot % kChunk]; }
        const value_type& operator[](std::size_t slot) const { return chunks_[slot / kChunk][slot % kChunk]; }
        void push_back(const value_type& entry)
        {
            if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<value_type[]>(kChunk));
            (*this)[size_++] = entry;
        }
        void clear()
        {
            chunks_.clear();
            size_ = 0;
        }
        // visit(slot, entry) for every slot in order.
        template <typename Visit>
        void ForEach(Visit&& visit)
        {
            for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
                const std::size_t first = chunk * kChunk;
                const std::size_t count = std::min(kChunk, size_ - first);
                for (std::size_t k = 0; k < count; ++k) visit(static_cast<std::uint32_t>(first + k), chunks_[chunk][k]);
            }
        }

    private:
        static constexpr std::size_t kChunk = 4096;
        std::vector<std::unique_ptr<value_type[]>> chunks_;
        std::size_t size_ = 0;
    };

    // Drops the record from the index; its slot waits in retired_ until the order no longer
    // names it.
    void Retire(std::uint32_t slot);
    // Drops the entries of retired slots from the order and frees those slots.
    void DropRetired() const;
    void Order() const;

    Slots slots_;
    std::vector<std::uint8_t> inUse_;  // per slot: 1 while it holds a tracked session
    // Slots that may take a new session, and slots removed since the order was last
    // brought up to date: the order may still name those, so they are not reused before
    // DropRetired has run.
    mutable std::vector<std::uint32_t> freeSlots_;
    mutable std::vector<std::uint32_t> retired_;
    SessionIndex index_;
    // Slots in identity order with their identities (so ordering never chases slots), and
    // those added since it was last brought up to date.
    using OrderEntry = std::pair<SessionIdentity, std::uint32_t>;
    mutable std::vector<OrderEntry> order_;
    mutable std::vector<OrderEntry> added_;
    // The slot found last. A firewall lists its sessions in much the same order at every
    // poll, and slots are handed out in the order sessions first appear, so the next session
    // looked up is usually in one of the slots just after it.
    std::uint32_t cursor_ = 0;
    bool lastFindUsedIndex_ = true;
};

}  // namespace qm
