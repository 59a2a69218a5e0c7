// The live list's identity order is brought up to date only when it is walked, and slots
// of removed sessions wait until then before they are reused: random polls of inserts,
// finds, removals and walks, in every mix, against an ordered map.

#include "session/LiveSessionList.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace qm {
namespace {

// The walk's order: the sessions between IPv4 addresses first, by their stored numbers,
// then those with an IPv6 end.
using OrderKey = std::tuple<bool, IPv4SessionIdentity, SessionIdentity>;

OrderKey OrderOf(const SessionIdentity& identity)
{
    if (identity.IsIPv4()) return {false, IPv4IdentityOf(identity), SessionIdentity{}};
    return {true, IPv4SessionIdentity{}, identity};
}

SessionIdentity IPv4Identity(std::uint32_t key, std::uint32_t dst, std::int32_t dstPort, std::uint32_t src,
                             std::int32_t srcPort)
{
    return {key, IpAddress::FromIPv4(dst), dstPort, IpAddress::FromIPv4(src), srcPort};
}

SessionRecord RecordWith(const SessionIdentity& identity, std::uint64_t marker)
{
    SessionRecord record{};
    record.sessionKey = identity.sessionKey;
    record.dstAddr = identity.dstAddr;
    record.dstPort = identity.dstPort;
    record.srcAddr = identity.srcAddr;
    record.srcPort = identity.srcPort;
    record.bytesIn = marker;
    return record;
}

void ExpectSameAs(const LiveSessionList& list, const std::map<SessionIdentity, std::uint64_t>& reference)
{
    ASSERT_EQ(list.size(), reference.size());
    std::map<OrderKey, std::uint64_t> ordered;
    for (const auto& [identity, marker] : reference) ordered[OrderOf(identity)] = marker;
    auto expected = ordered.begin();
    for (const SessionRecord& record : list) {
        ASSERT_NE(expected, ordered.end());
        ASSERT_EQ(OrderOf(IdentityOf(record)), expected->first);
        ASSERT_EQ(list.Find(IdentityOf(record)), &record);
        ASSERT_EQ(record.bytesIn, expected->second);
        ++expected;
    }
    EXPECT_EQ(expected, ordered.end());
}

TEST(LiveSessionOrderTest, RandomPollsKeepContentsAndOrderWhateverIsWalkedWhen)
{
    std::mt19937 random(31);
    // Few values per field: identities recur, are removed and come back into reused slots.
    // A quarter of the destinations are IPv6 addresses.
    auto identity = [&] {
        SessionIdentity id = IPv4Identity(static_cast<std::uint32_t>(random() % 3),
                                          static_cast<std::uint32_t>(random() % 40),
                                          static_cast<std::int32_t>(random() % 7) - 3,
                                          static_cast<std::uint32_t>(random() % 5), static_cast<std::int32_t>(random() % 4));
        if (random() % 4 == 0) id.dstAddr = *ParseIpAddress("2001:db8::" + std::to_string(random() % 40));
        return id;
    };
    LiveSessionList list;
    std::map<SessionIdentity, std::uint64_t> reference;
    std::uint64_t marker = 0;
    for (int poll = 0; poll < 300; ++poll) {
        SCOPED_TRACE(poll);
        // A poll's finds and inserts, as tracking does them.
        for (int k = static_cast<int>(random() % 200); k > 0; --k) {
            const SessionIdentity id = identity();
            SessionRecord* found = list.Find(id);
            ASSERT_EQ(found != nullptr, reference.count(id) == 1);
            if (found != nullptr) {
                found->bytesIn = ++marker;
                reference[id] = marker;
            } else {
                ASSERT_TRUE(list.Insert(RecordWith(id, ++marker)));
                reference[id] = marker;
            }
            ASSERT_FALSE(list.Insert(RecordWith(id, 0)));  // present now
        }
        // Its end: drop some, sometimes most, sometimes none.
        const unsigned keepOneIn = 1 + random() % 4;
        const unsigned salt = static_cast<unsigned>(random());
        auto dropped = [&](const SessionIdentity& id) {
            const auto dst = static_cast<unsigned>(id.dstAddr.Bytes()[0] + id.dstAddr.Bytes()[15]);
            return keepOneIn > 1 && (dst * 7u + static_cast<unsigned>(id.srcPort) + salt) % keepOneIn != 0;
        };
        list.RemoveIf([&](const SessionRecord& record) { return dropped(IdentityOf(record)); });
        std::erase_if(reference, [&](const auto& entry) { return dropped(entry.first); });
        ASSERT_EQ(list.size(), reference.size());
        // Walked only now and then, so several polls' additions and removals pile up.
        if (random() % 3 == 0) ExpectSameAs(list, reference);
    }
    ExpectSameAs(list, reference);
    for (const auto& [id, value] : reference) {
        const SessionRecord* found = list.Find(id);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->bytesIn, value);
    }
}

// A first poll's many sessions become the order at its first walk; after that the list
// may empty completely and fill again, a walk between each step, with slots reused.
TEST(LiveSessionOrderTest, FirstPollWholeListThenEmptiedAndRefilled)
{
    LiveSessionList list;
    std::map<SessionIdentity, std::uint64_t> reference;
    std::uint64_t marker = 0;
    const auto add = [&](std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t k = first; k < first + count; ++k) {
            // Added out of identity order, so the walk has to sort them.
            const SessionIdentity id = IPv4Identity(0, (k * 7919u) % 100003u, 443, k, 1000);
            ASSERT_TRUE(list.Insert(RecordWith(id, ++marker)));
            reference[id] = marker;
        }
    };
    add(0, 10000);
    ExpectSameAs(list, reference);
    add(10000, 50);  // a later poll adds few, merged into the order
    ExpectSameAs(list, reference);
    list.RemoveIf([](const SessionRecord&) { return true; });
    reference.clear();
    ExpectSameAs(list, reference);
    add(20000, 6000);
    ExpectSameAs(list, reference);
    add(30000, 20);
    ExpectSameAs(list, reference);
    add(40000, 3000);  // a poll that adds many to many: one merge of both
    ExpectSameAs(list, reference);
}

TEST(LiveSessionOrderTest, CopyIsIndependentOfTheOriginal)
{
    LiveSessionList original;
    std::map<SessionIdentity, std::uint64_t> reference;
    for (std::uint32_t k = 0; k < 9000; ++k) {  // more than one chunk of slots
        const SessionIdentity id = IPv4Identity(0, k * 7919 % 9001, 80, 1, 2);
        ASSERT_TRUE(original.Insert(RecordWith(id, k)));
        reference[id] = k;
    }
    const LiveSessionList copy = original;
    original.RemoveIf([](const SessionRecord&) { return true; });
    original.Insert(RecordWith(IPv4Identity(5, 5, 5, 5, 5), 5));
    ExpectSameAs(copy, reference);
    EXPECT_EQ(original.size(), 1u);
}

TEST(LiveSessionOrderTest, UnorderedVisitSeesEveryTrackedRecordOnce)
{
    LiveSessionList list;
    for (std::uint32_t k = 0; k < 100; ++k) ASSERT_TRUE(list.Insert(RecordWith(IPv4Identity(0, k, 80, 1, 2), k)));
    list.RemoveIf([](const SessionRecord& record) { return record.dstAddr.IPv4() % 3 == 0; });
    std::vector<int> seen(100, 0);
    list.ForEachUnordered([&](SessionRecord& record) { ++seen[record.dstAddr.IPv4()]; });
    for (std::uint32_t k = 0; k < 100; ++k) EXPECT_EQ(seen[k], k % 3 == 0 ? 0 : 1) << k;
    // New sessions take freed slots and are visited like the rest.
    for (std::uint32_t k = 0; k < 100; k += 3)
        ASSERT_TRUE(list.Insert(RecordWith(IPv4Identity(1, k, 80, 1, 2), k)));
    int visits = 0;
    list.ForEachUnordered([&](SessionRecord&) { ++visits; });
    EXPECT_EQ(visits, 100);
    EXPECT_EQ(list.size(), 100u);
}

}  // namespace
}  // namespace qm
