#pragma once
// The identities of the live sessions, so a new session never takes a tuple that is still
// in use: a flat open-addressing set of 64-bit keys (linear probing, deletion by backward
// shift), about 16 bytes per session.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm::fwsim {

class IdentitySet {
public:
    explicit IdentitySet(std::size_t expectedSize = 0);

    // False when the key was already there.
    bool Insert(std::uint64_t key);
    // False when the key was not there.
    bool Erase(std::uint64_t key);
    bool Contains(std::uint64_t key) const;
    std::size_t Size() const { return size_; }

private:
    static std::uint64_t Stored(std::uint64_t key) { return key == 0 ? 1 : key; }
    std::size_t Home(std::uint64_t stored) const;
    // Slot holding the key, or the empty slot where its probe ends.
    std::size_t Probe(std::uint64_t stored) const;
    void Grow();

    std::vector<std::uint64_t> slots_;  // 0 marks an empty slot
    std::size_t mask_ = 0;
    unsigned shift_ = 0;
    std::size_t size_ = 0;
};

}  // namespace qm::fwsim
