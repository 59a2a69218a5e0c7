#include "model/IdentitySet.h"
#include "model/SimRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace qm::fwsim {
namespace {

// Random inserts and erases against std::set, from a tiny start so the table grows and
// runs wrap around its end; erasing from the middle of probe runs is what breaks a
// careless backward shift.
TEST(IdentitySetTest, AgreesWithStdSetUnderRandomChurn)
{
    IdentitySet set(4);
    std::set<std::uint64_t> reference;
    SimRandom random(99);
    std::vector<std::uint64_t> keys;
    // A small key space (many repeats) plus keys that collide in their low bits.
    for (int i = 0; i < 3000; ++i) keys.push_back(i % 3 == 0 ? static_cast<std::uint64_t>(i) << 40U : random.Next64() % 5000);
    keys.push_back(0);  // zero is a valid key too

    for (int step = 0; step < 200000; ++step) {
        const std::uint64_t key = keys[random.Below(static_cast<std::uint32_t>(keys.size()))];
        if (random.Chance(0.55)) {
            ASSERT_EQ(set.Insert(key), reference.insert(key).second) << "step " << step;
        } else {
            ASSERT_EQ(set.Erase(key), reference.erase(key) == 1) << "step " << step;
        }
        ASSERT_EQ(set.Size(), reference.size());
    }
    for (const std::uint64_t key : keys) EXPECT_EQ(set.Contains(key), reference.count(key) == 1) << key;
}

TEST(IdentitySetTest, ZeroAndOneAreStoredAlike)
{
    // Zero marks an empty slot inside, so it shares a slot with one: at worst a new
    // session redraws its identity, never are two live ones the same.
    IdentitySet set;
    EXPECT_TRUE(set.Insert(0));
    EXPECT_FALSE(set.Insert(1));
    EXPECT_TRUE(set.Erase(1));
    EXPECT_FALSE(set.Contains(0));
}

}  // namespace
}  // namespace qm::fwsim
