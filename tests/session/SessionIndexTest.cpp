// The identity hash index against a plain map, through random inserts and erases that
// exercise probe runs wrapping round the table and the back-shift on erase.

#include "session/SessionIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace qm {
namespace {

// Applies the same 200000 random steps to the index and a std::map, with two inserts for each
// erase on average. Insert must report a new identity exactly as try_emplace does, so a duplicate
// keeps its first slot. Sizes must agree after every step.
template <typename Identity, typename MakeIdentity>
void AgreesWithAMap(std::mt19937& random, MakeIdentity identity)
{
    BasicSessionIndex<Identity> index;
    std::map<Identity, std::uint32_t> reference;
    for (std::uint32_t step = 0; step < 200000; ++step) {
        const Identity id = identity();
        const int action = static_cast<int>(random() % 3);
        if (action < 2) {
            const bool inserted = index.Insert(id, step);
            EXPECT_EQ(inserted, reference.try_emplace(id, step).second);
        } else {
            index.Erase(id);
            reference.erase(id);
        }
        ASSERT_EQ(index.size(), reference.size()) << "step " << step;
        // Full lookups of every known identity run only on every 97th step.
        if (step % 97 == 0) {
            for (const auto& [known, slot] : reference) ASSERT_EQ(index.Find(known), slot) << "step " << step;
        }
    }
    // Erasing everything must leave the index empty, with a default identity not found.
    for (const auto& [known, slot] : reference) index.Erase(known);
    EXPECT_TRUE(index.empty());
    EXPECT_FALSE(index.Find(Identity{}).has_value());
}

TEST(SessionIndexTest, AgreesWithAMapThroughRandomInsertsAndErases)
{
    std::mt19937 random(42);
    // Few distinct values per field, so identities repeat and collide often.
    AgreesWithAMap<IPv4SessionIdentity>(random, [&] {
        return IPv4SessionIdentity{static_cast<std::uint32_t>(random() % 3), static_cast<std::uint32_t>(random() % 3),
                                   static_cast<std::int32_t>(random() % 5) - 2, 0xFFFFFFF0u + random() % 8,
                                   static_cast<std::int32_t>(random() % 6)};
    });
}

TEST(SessionIndexTest, IPv6IdentitiesAgreeWithAMapToo)
{
    std::mt19937 random(43);
    // One IPv4 address among the IPv6 ones puts both families in the same identity type.
    std::vector<IpAddress> addresses;
    for (const char* text : {"2001:db8::1", "2001:db8::2", "fe80::1", "10.0.0.1", "::"})
        addresses.push_back(*ParseIpAddress(text));
    AgreesWithAMap<SessionIdentity>(random, [&] {
        return SessionIdentity{static_cast<std::uint32_t>(random() % 3), addresses[random() % addresses.size()],
                               static_cast<std::int32_t>(random() % 5) - 2, addresses[random() % addresses.size()],
                               static_cast<std::int32_t>(random() % 6)};
    });
}

// 50000 distinct identities make the table grow, and inserting an existing identity returns false.
// After clear, the index must find nothing and accept inserts again.
TEST(SessionIndexTest, GrowsWithoutLosingEntriesAndClears)
{
    SessionIndex index;
    for (std::uint32_t i = 0; i < 50000; ++i) ASSERT_TRUE(index.Insert({i, i * 7, 80, i, 1000}, i));
    EXPECT_FALSE(index.Insert({49999, 49999 * 7, 80, 49999, 1000}, 1));
    for (std::uint32_t i = 0; i < 50000; i += 997) EXPECT_EQ(index.Find({i, i * 7, 80, i, 1000}), i);
    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_FALSE(index.Find({0, 0, 80, 0, 1000}).has_value());
    EXPECT_TRUE(index.Insert({0, 0, 80, 0, 1000}, 3));
}

}  // namespace
}  // namespace qm
