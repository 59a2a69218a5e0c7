#pragma once
// Finds a live session's slot by its identity: an open-addressing hash table with linear
// probing, entries stored inline (no allocation per session) and deletion by shifting back,
// so a million sessions cost one flat array and a lookup one or two cache lines.

#include "session/SessionIdentity.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

struct SessionIdentityHash {
    std::size_t operator()(const SessionIdentity& id) const noexcept;
};

class SessionIndex {
public:
    std::optional<std::uint32_t> Find(const SessionIdentity& identity) const;
    // False (and nothing changed) when the identity is present.
    bool Insert(const SessionIdentity& identity, std::uint32_t slot);
    void Erase(const SessionIdentity& identity);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();
    void reserve(std::size_t count);

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Entry {
        SessionIdentity identity;
        std::uint32_t slot = kEmpty;
    };

    std::size_t Home(const SessionIdentity& identity) const { return SessionIdentityHash{}(identity) & mask_; }
    void Rehash(std::size_t capacity);

    std::vector<Entry> entries_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace qm
