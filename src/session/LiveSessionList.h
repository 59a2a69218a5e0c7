#pragma once
// The tracked sessions of the live firewall: found by identity in O(1) and walked in identity
// order. Sized for a million sessions: records live in chunks of slots and never move, a
// hash index finds them and keeps each slot's identity (the one copy of it), and the
// identity order is a vector of slot numbers that is brought up to date only when someone
// walks it: a sort of the sessions added since (a poll adds few) and one merge. Tracking
// itself never needs the order, so a poll that adds or drops many sessions pays for
// ordering them only when they are walked.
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

namespace live_list_detail {

// The tracked sessions of one kind of identity; LiveSessionList keeps one for sessions
// between IPv4 addresses and one for those with an IPv6 end.
template <typename Identity>
class SessionTable {
public:
    // A record's identity is its key, which must not change while it is listed.
    using value_type = SessionRecord;

    // Adds a copy of record; false (and nothing changed) when its identity is present.
    bool Insert(const SessionRecord& record);
    SessionRecord* Find(const Identity& identity);
    const SessionRecord* Find(const Identity& identity) const;
    // A parser that knows a session's addresses and ports some time before its Find calls
    // this, so a lookup that will go to the index (the last one did: sessions are arriving
    // that are new, or out of their usual order) finds its places fetched already.
    void PrefetchFind(const Identity& identity) const
    {
        if (lastFindUsedIndex_) index_.Prefetch(identity);
    }

    // Every record, in no particular order (a linear pass, no ordering work).
    template <typename Visit>
    void ForEachUnordered(Visit&& visit)
    {
        slots_.ForEach([&](std::uint32_t slot, value_type& entry) {
            if (inUse_[slot] != 0) visit(entry);
        });
    }

    // Drops the records for which remove returns true, in one linear pass over the slots.
    template <typename Remove>
    void RemoveIf(Remove&& remove)
    {
        slots_.ForEach([&](std::uint32_t slot, const value_type& entry) {
            if (inUse_[slot] != 0 && remove(entry)) Retire(slot);
        });
    }

    std::size_t size() const { return index_.size(); }
    // Sessions holding an IPv6 address anywhere (HoldsIPv6).
    std::size_t IPv6Count() const { return ipv6Records_; }
    bool empty() const { return index_.empty(); }
    void clear();
    void reserve(std::size_t sessions);

    // Identity order: brings the order up to date (the sessions added since the last walk
    // merged in), after which RecordAt(0) to RecordAt(OrderedSize() - 1) walk it.
    void Order() const;
    std::size_t OrderedSize() const { return order_.size(); }
    SessionRecord& RecordAt(std::size_t position) { return slots_[order_[position]]; }
    const SessionRecord& RecordAt(std::size_t position) const { return slots_[order_[position]]; }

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
    // Puts the slots of added (in identity order) into the order.
    void MergeIntoOrder(const std::vector<std::pair<Identity, std::uint32_t>>& added) const;

    Slots slots_;
    std::vector<std::uint8_t> inUse_;  // per slot: 1 while it holds a tracked session
    // Slots that may take a new session, and slots removed since the order was last
    // brought up to date: the order may still name those, so they are not reused before
    // DropRetired has run.
    mutable std::vector<std::uint32_t> freeSlots_;
    mutable std::vector<std::uint32_t> retired_;
    BasicSessionIndex<Identity> index_;  // also the identity of every slot in use
    // Slots in identity order, and those added since it was last brought up to date.
    mutable std::vector<std::uint32_t> order_;
    mutable std::vector<std::uint32_t> added_;
    // Room for sessions added between walks that stays allocated beyond a quarter of the order.
    static constexpr std::size_t kAddedRoomKept = 4096;
    // The slot found last. A firewall lists its sessions in much the same order at every
    // poll, and slots are handed out in the order sessions first appear, so the next session
    // looked up is usually in one of the slots just after it.
    std::uint32_t cursor_ = 0;
    bool lastFindUsedIndex_ = true;
    std::size_t ipv6Records_ = 0;
};

extern template class SessionTable<IPv4SessionIdentity>;
extern template class SessionTable<SessionIdentity>;

}  // namespace live_list_detail



// The live list itself: the sessions between IPv4 addresses in a table keyed by their
// 20-byte identity, and the few with an IPv6 end in a table of their own, so IPv6 costs an
// IPv4 session nothing. Walked in identity order: the IPv4 sessions first, then the others.
class LiveSessionList {
public:
    using value_type = SessionRecord;

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SessionRecord;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const SessionRecord&, SessionRecord&>;
        using pointer = std::conditional_t<Const, const SessionRecord*, SessionRecord*>;
        using Owner = std::conditional_t<Const, const LiveSessionList, LiveSessionList>;

        Iterator() = default;
        Iterator(Owner* owner, std::size_t position) : owner_(owner), position_(position) {}
        operator Iterator<true>() const { return {owner_, position_}; }

        reference operator*() const
        {
            const std::size_t first = owner_->ipv4_.OrderedSize();
            return position_ < first ? owner_->ipv4_.RecordAt(position_) : owner_->ipv6_.RecordAt(position_ - first);
        }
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
    bool Insert(const SessionRecord& record)
    {
        return HasIPv4Identity(record) ? ipv4_.Insert(record) : ipv6_.Insert(record);
    }
    SessionRecord* Find(const SessionIdentity& identity)
    {
        return identity.IsIPv4() ? ipv4_.Find(IPv4IdentityOf(identity)) : ipv6_.Find(identity);
    }
    const SessionRecord* Find(const SessionIdentity& identity) const
    {
        return identity.IsIPv4() ? ipv4_.Find(IPv4IdentityOf(identity)) : ipv6_.Find(identity);
    }
    SessionRecord* Find(const IPv4SessionIdentity& identity) { return ipv4_.Find(identity); }
    const SessionRecord* Find(const IPv4SessionIdentity& identity) const { return ipv4_.Find(identity); }
    // The session with the identity of record.
    SessionRecord* FindLike(const SessionRecord& record)
    {
        return HasIPv4Identity(record) ? ipv4_.Find(IPv4IdentityOf(record)) : ipv6_.Find(IdentityOf(record));
    }
    // A parser that knows a session's addresses and ports some time before its Find calls
    // this (see SessionTable::PrefetchFind).
    void PrefetchFind(const SessionRecord& record) const
    {
        if (HasIPv4Identity(record))
            ipv4_.PrefetchFind(IPv4IdentityOf(record));
        else
            ipv6_.PrefetchFind(IdentityOf(record));
    }

    // Every record, in no particular order (a linear pass, no ordering work).
    template <typename Visit>
    void ForEachUnordered(Visit&& visit)
    {
        ipv4_.ForEachUnordered(visit);
        ipv6_.ForEachUnordered(visit);
    }

    // Drops the records for which remove returns true, in one linear pass over the slots.
    template <typename Remove>
    void RemoveIf(Remove&& remove)
    {
        ipv4_.RemoveIf(remove);
        ipv6_.RemoveIf(remove);
    }

    std::size_t size() const { return ipv4_.size() + ipv6_.size(); }
    bool empty() const { return ipv4_.empty() && ipv6_.empty(); }
    void clear()
    {
        ipv4_.clear();
        ipv6_.clear();
    }
    void reserve(std::size_t sessions) { ipv4_.reserve(sessions); }
    // Sessions holding an IPv6 address anywhere, translations included (HoldsIPv6).
    std::size_t IPv6Count() const { return ipv4_.IPv6Count() + ipv6_.IPv6Count(); }

    // Identity order. Sessions added since the last walk are merged in first.
    iterator begin()
    {
        Order();
        return {this, 0};
    }
    iterator end()
    {
        Order();
        return {this, ipv4_.OrderedSize() + ipv6_.OrderedSize()};
    }
    const_iterator begin() const
    {
        Order();
        return {this, 0};
    }
    const_iterator end() const
    {
        Order();
        return {this, ipv4_.OrderedSize() + ipv6_.OrderedSize()};
    }

private:
    void Order() const
    {
        ipv4_.Order();
        ipv6_.Order();
    }

    live_list_detail::SessionTable<IPv4SessionIdentity> ipv4_;
    live_list_detail::SessionTable<SessionIdentity> ipv6_;
};

}  // namespace qm
