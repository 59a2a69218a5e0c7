/*
 * Tests the live session list held by CUnitData: sessions go in through InsertSession, are looked
 * up through FindLiveSession by their identity (session key, destination address and port, source
 * address and port, but not the protocol), and are walked in identity order through liveList. The
 * helpers build records from stored IPv4 numbers and turn a record into a plain tuple, so the walk
 * can be checked against the order of a std::set. The cases cover refused duplicates, the signed
 * or unsigned tie-break of each field, IPv6 sessions held beside IPv4 ones, pointers that stay
 * valid across inserts, and ResetData.
 */
#include "session/CUnitData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace qm {
namespace {

// Only the identity fields and the protocol are set. Addresses are stored numbers passed to
// FromIPv4 as they are, so 0x0101A8C0 is compared as that number and not as a dotted quad.
SessionRecord MakeSession(std::uint32_t sessionKey, std::uint32_t dstAddr, std::int32_t dstPort, std::uint32_t srcAddr,
                          std::int32_t srcPort, std::int32_t protocol = 6)
{
    // Value-initialising zeroes every field left unset, so counters and mapped addresses start at
    // zero in every made record.
    SessionRecord record{};
    record.sessionKey = sessionKey;
    record.dstAddr = IpAddress::FromIPv4(dstAddr);
    record.dstPort = dstPort;
    record.srcAddr = IpAddress::FromIPv4(srcAddr);
    record.srcPort = srcPort;
    record.protocol = protocol;
    return record;
}

// The required order written out with explicit types, independent of SessionIdentity.
using ReferenceKey = std::tuple<std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t, std::int32_t>;

// A tuple compares field by field, with uint32 keys and addresses and int32 ports. Port -1
// therefore sorts before 0, and address 0x80000000 sorts after 0x7FFFFFFF. IPv4() gives 0 for
// other kinds, so this key is only meaningful for IPv4 records.
ReferenceKey ReferenceKeyOf(const SessionRecord& record)
{
    return {record.sessionKey, record.dstAddr.IPv4(), record.dstPort, record.srcAddr.IPv4(), record.srcPort};
}

// Besides collecting the walk's order, this checks that looking up each walked record's identity
// returns that same record, so the walk and the lookup agree. EXPECT is used because ASSERT cannot
// appear in a function that returns a value.
std::vector<ReferenceKey> LiveOrder(const CUnitData& data)
{
    std::vector<ReferenceKey> order;
    for (const SessionRecord& record : data.liveList) {
        EXPECT_EQ(data.FindLiveSession(IdentityOf(record)), &record) << "key and record disagree";
        order.push_back(ReferenceKeyOf(record));
    }
    return order;
}

// The parse result is dereferenced without a check, so only texts that parse may be passed.
IpAddress IPv6(const char* text)
{
    return *ParseIpAddress(text);
}

TEST(LiveListTest, NewDataStartsEmptyWithItsConstructionState)
{
    const CUnitData data;
    EXPECT_EQ(data.LiveCount(), 0);
    EXPECT_TRUE(data.suppressRates);
    EXPECT_FALSE(data.haManaged);
    EXPECT_FALSE(data.ciscoOldFormat);
    EXPECT_FALSE(data.ciscoNewFormat);
    EXPECT_EQ(data.unit.liveModel[0], '\0');
}

// Small value ranges make many records share leading fields, so every field's tie-break
// is exercised; the ranges straddle the sign bit of each field.
TEST(LiveListTest, RandomInsertsKeepIdentityOrder)
{
    // The fixed seed makes the 5000 draws the same on every run, so a failure can be repeated.
    std::mt19937 random(20240601);
    const std::uint32_t keys[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    // The addresses and ports sit on both sides of each field's sign bit. The ports also include
    // values outside 0 to 65535.
    const std::uint32_t addresses[] = {0x0100000Au, 0x0200000Au, 0x7F000001u, 0x80000001u, 0xFE01A8C0u, 0xFFFFFFFFu};
    const std::int32_t ports[] = {-70000, -1, 0, 8, 53, 65535, 65536, 2147483647};
    auto pick = [&random](const auto& values) {
        return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(random)];
    };

    CUnitData data;
    std::set<ReferenceKey> reference;
    // The protocol is drawn too. Because the reference key leaves it out, two draws that differ
    // only in protocol count as one session, as they do in the list.
    for (int i = 0; i < 5000; ++i) {
        const SessionRecord record =
            MakeSession(pick(keys), pick(addresses), pick(ports), pick(addresses), pick(ports), pick(ports));
        // set::insert reports true only for a key not already present, which is the result
        // InsertSession must give.
        const bool isNew = reference.insert(ReferenceKeyOf(record)).second;
        ASSERT_EQ(data.InsertSession(record), isNew) << "insert " << i;
    }
    // There are 5 × 6 × 8 × 6 × 8 = 11520 possible identities. More than 1000 distinct ones
    // ensures the order check covers many records sharing leading fields.
    ASSERT_GT(reference.size(), 1000u);
    EXPECT_EQ(data.LiveCount(), static_cast<std::int32_t>(reference.size()));
    EXPECT_EQ(LiveOrder(data), std::vector<ReferenceKey>(reference.begin(), reference.end()));
}

TEST(LiveListTest, EachIdentityFieldOrdersAsSpecified)
{
    struct Case {
        const char* what;
        SessionRecord first;
        SessionRecord second;
    };
    // In each case first must walk before second. Second's later fields are smaller, mostly zero,
    // so only the named field can put it after. For example, key 1 before 0x80000000 holds only if
    // keys compare unsigned.
    const Case cases[] = {
        {"session key is unsigned", MakeSession(1, 9, 9, 9, 9), MakeSession(0x80000000u, 0, 0, 0, 0)},
        {"session key before destination", MakeSession(1, 0xFFFFFFFFu, 9, 9, 9), MakeSession(2, 0, 0, 0, 0)},
        // 2.0.0.1 is stored as 0x01000002, 1.0.0.2 as 0x02000001: no byte-order conversion.
        {"destination address as stored", MakeSession(0, 0x01000002u, 9, 9, 9), MakeSession(0, 0x02000001u, 0, 0, 0)},
        {"destination address is unsigned", MakeSession(0, 1, 9, 9, 9), MakeSession(0, 0xFFFFFFFEu, 0, 0, 0)},
        {"destination port is signed", MakeSession(0, 5, -5, 9, 9), MakeSession(0, 5, 3, 0, 0)},
        {"destination port before source address", MakeSession(0, 5, 3, 0xFFFFFFFFu, 9), MakeSession(0, 5, 4, 0, 0)},
        {"source address is unsigned", MakeSession(0, 5, 3, 0x7FFFFFFFu, 9), MakeSession(0, 5, 3, 0x80000000u, 0)},
        {"source port is signed", MakeSession(0, 5, 3, 7, -1), MakeSession(0, 5, 3, 7, 0)},
    };
    for (const Case& c : cases) {
        // Inserting in both orders shows that the walk sorts and does not keep the insertion
        // order.
        for (bool secondFirst : {false, true}) {
            CUnitData data;
            ASSERT_TRUE(data.InsertSession(secondFirst ? c.second : c.first)) << c.what;
            ASSERT_TRUE(data.InsertSession(secondFirst ? c.first : c.second)) << c.what;
            const std::vector<ReferenceKey> expected = {ReferenceKeyOf(c.first), ReferenceKeyOf(c.second)};
            EXPECT_EQ(LiveOrder(data), expected) << c.what;
        }
    }
}

TEST(LiveListTest, DuplicateIdentityIsRefusedAndLeavesTheListIntact)
{
    CUnitData data;
    SessionRecord original = MakeSession(0x1234, 0x0101A8C0u, 443, 0x0A01A8C0u, 51000, 6);
    original.bytesIn = 100;
    original.mappedSrcAddr = *ParseIpAddress("203.0.113.1");
    // The neighbours share the duplicate's key, and one shares its destination too, so the
    // duplicate must be told apart from near identities.
    ASSERT_TRUE(data.InsertSession(MakeSession(0x1234, 0x0101A8C0u, 80, 1, 1)));
    ASSERT_TRUE(data.InsertSession(original));
    ASSERT_TRUE(data.InsertSession(MakeSession(0x1235, 0, 0, 0, 0)));
    const std::vector<ReferenceKey> before = LiveOrder(data);

    // Same identity, different protocol and counters: still the same session.
    SessionRecord duplicate = original;
    duplicate.protocol = 17;
    duplicate.bytesIn = 5;
    duplicate.mappedSrcAddr = *ParseIpAddress("203.0.113.2");
    // The identity matches, so the insert is refused even though protocol, bytesIn and the mapped
    // address differ.
    EXPECT_FALSE(data.InsertSession(duplicate));

    EXPECT_EQ(data.LiveCount(), 3);
    EXPECT_EQ(LiveOrder(data), before);
    // The stored record keeps its first values (protocol 6, bytesIn 100, mapped .1); a refused
    // insert does not overwrite anything.
    const SessionRecord* kept = data.FindLiveSession(IdentityOf(original));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->protocol, 6);
    EXPECT_EQ(kept->bytesIn, 100u);
    EXPECT_EQ(kept->mappedSrcAddr, *ParseIpAddress("203.0.113.1"));
}

TEST(LiveListTest, ProtocolIsNotPartOfTheIdentity)
{
    const SessionRecord tcp = MakeSession(7, 1, 2, 3, 4, 6);
    const SessionRecord udp = MakeSession(7, 1, 2, 3, 4, 17);
    // The identities compare equal although the protocols are 6 and 17.
    EXPECT_EQ(IdentityOf(tcp), IdentityOf(udp));

    CUnitData data;
    ASSERT_TRUE(data.InsertSession(tcp));
    const SessionRecord* found = data.FindLiveSession(IdentityOf(udp));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->protocol, 6);
}

TEST(LiveListTest, FindMatchesOnlyTheWholeIdentity)
{
    CUnitData data;
    // The negative source port checks that a signed port is matched exactly.
    SessionRecord stored = MakeSession(0xABCD, 0x08080808u, 53, 0x0A01A8C0u, -2);
    stored.bytesOut = 777;
    ASSERT_TRUE(data.InsertSession(stored));
    const SessionIdentity identity = IdentityOf(stored);

    const SessionRecord* found = data.FindLiveSession(identity);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->bytesOut, 777u);

    struct Case {
        const char* what;
        SessionIdentity probe;
    };
    // Each probe is a copy of the stored identity with exactly one field changed, so a hit would
    // mean that field is ignored.
    auto changed = [&identity](auto change) {
        SessionIdentity probe = identity;
        change(probe);
        return probe;
    };
    const Case misses[] = {
        {"session key", changed([](SessionIdentity& p) { p.sessionKey ^= 1; })},
        {"destination address",
         changed([](SessionIdentity& p) { p.dstAddr = IpAddress::FromIPv4(p.dstAddr.IPv4() ^ 0x80000000u); })},
        {"destination port", changed([](SessionIdentity& p) { p.dstPort = -53; })},
        {"source address", changed([](SessionIdentity& p) { p.srcAddr = IpAddress::FromIPv4(p.srcAddr.IPv4() + 1); })},
        {"source address as IPv6", changed([](SessionIdentity& p) { p.srcAddr = IPv6("::a01:a8c0"); })},
        {"source port", changed([](SessionIdentity& p) { p.srcPort = 2; })},
    };
    for (const Case& c : misses) EXPECT_EQ(data.FindLiveSession(c.probe), nullptr) << c.what;
    // A freshly made CUnitData finds nothing.
    EXPECT_EQ(CUnitData().FindLiveSession(identity), nullptr);
}

// IPv6 sessions are tracked in a table of their own beside the IPv4 ones: the same ports and
// key never make them one session, every end of either family is part of the identity, and
// the walk lists the IPv4 sessions first, each kind in identity order.
TEST(LiveListTest, IPv6SessionsAreTrackedBesideIPv4Ones)
{
    CUnitData data;
    // Every record gets the same ports, and the key defaults to 9, so only the addresses and the
    // key tell these sessions apart.
    const auto session = [](IpAddress dst, IpAddress src, std::uint32_t key = 9) {
        SessionRecord record = MakeSession(key, 0, 443, 0, 51000);
        record.dstAddr = dst;
        record.srcAddr = src;
        return record;
    };
    const SessionRecord sessions[] = {
        session(IPv6("2001:db8::5"), IPv6("2001:db8:1::10")),
        session(IpAddress::FromIPv4(0x0101A8C0u), IpAddress::FromIPv4(0x0A01A8C0u)),
        session(IPv6("2001:db8::5"), IPv6("2001:db8:1::11")),
        session(IpAddress::FromIPv4(0x0101A8C0u), IPv6("2001:db8:1::10")),  // NAT64: an IPv4 end and an IPv6 one
        session(IPv6("2001:db8::5"), IPv6("2001:db8:1::10"), 8),
        // 32.1.13.184, the first bytes of 2001:db8::5, is another address.
        session(IpAddress::FromIPv4(0xB80D0120u), IpAddress::FromIPv4(0x0A01A8C0u)),
    };
    for (const SessionRecord& s : sessions) ASSERT_TRUE(data.InsertSession(s));
    EXPECT_FALSE(data.InsertSession(sessions[0]));
    EXPECT_EQ(data.LiveCount(), 6);
    // Four sessions have an IPv6 end: 0, 2, 3 and 4. Sessions 1 and 5 are IPv4 at both ends,
    // giving 4 of 6.
    EXPECT_EQ(data.liveList.IPv6Count(), 4u);
    for (const SessionRecord& s : sessions) {
        const SessionRecord* found = data.FindLiveSession(IdentityOf(s));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(IdentityOf(*found), IdentityOf(s));
    }
    EXPECT_EQ(data.FindLiveSession(IdentityOf(session(IPv6("2001:db8::6"), IPv6("2001:db8:1::10")))), nullptr);

    std::vector<SessionIdentity> walked;
    for (const SessionRecord& s : data.liveList) walked.push_back(IdentityOf(s));
    ASSERT_EQ(walked.size(), 6u);
    // Sessions 1 and 5 are the IPv4 ones. 0x0101A8C0 is smaller than 0xB80D0120, so session 1
    // comes first.
    EXPECT_EQ(walked[0], IdentityOf(sessions[1]));  // IPv4 first, by the stored numbers
    EXPECT_EQ(walked[1], IdentityOf(sessions[5]));
    // The four with an IPv6 end follow, ordered by SessionIdentity's own comparison.
    EXPECT_TRUE(std::is_sorted(walked.begin() + 2, walked.end()));

    // A session whose only IPv6 address is a translation still counts, until it goes.
    SessionRecord translated = MakeSession(1, 1, 1, 1, 1);
    translated.mappedSrcAddr = IPv6("64:ff9b::1");
    ASSERT_TRUE(data.InsertSession(translated));
    EXPECT_EQ(data.liveList.IPv6Count(), 5u);
    // The five sessions holding any IPv6 address go, leaving sessions 1 and 5 (7 − 5 = 2).
    data.liveList.RemoveIf([](const SessionRecord& s) { return HoldsIPv6(s); });
    EXPECT_EQ(data.LiveCount(), 2);
    EXPECT_EQ(data.liveList.IPv6Count(), 0u);
}

// Tracking updates the record found in place; the record must stay where it was while
// the rest of the poll's sessions are inserted.
TEST(LiveListTest, FoundRecordStaysValidAcrossInsertsAndUpdatesInPlace)
{
    CUnitData data;
    const SessionRecord first = MakeSession(500, 500, 500, 500, 500);
    ASSERT_TRUE(data.InsertSession(first));
    SessionRecord* found = data.FindLiveSession(IdentityOf(first));
    ASSERT_NE(found, nullptr);

    // Keys are i*7 mod 1001 and destinations are i, so the inserts land throughout the order
    // rather than at one end. Their zero ports keep them distinct from first. With this many
    // inserts the storage must grow while found is held.
    for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_TRUE(data.InsertSession(MakeSession(i * 7 % 1001, i, 0, 0, 0)));
    // The write goes through the pointer obtained before the inserts, as tracking does during a
    // poll.
    found->bytesIn = 4242;
    found->seenThisPoll = 1;

    const SessionRecord* again = data.FindLiveSession(IdentityOf(first));
    EXPECT_EQ(again, found);
    EXPECT_EQ(again->bytesIn, 4242u);
    EXPECT_EQ(again->seenThisPoll, 1);
}

TEST(LiveListTest, ResetDataClearsSessionsAndUnitButKeepsSettings)
{
    CUnitData data;
    ASSERT_TRUE(data.InsertSession(MakeSession(1, 2, 3, 4, 5)));
    SetFixedText(data.unit.liveModel, "FGT60");
    SetFixedText(data.unit.configuredAddress, "fw.example");
    data.unit.monitorPort = 22;
    // The external interfaces are a setting; one entry remains after ResetData, showing that
    // settings survive the reset.
    data.SplitExternalInterfaces("wan1");

    data.ResetData();

    EXPECT_EQ(data.LiveCount(), 0);
    EXPECT_EQ(data.FindLiveSession(IdentityOf(MakeSession(1, 2, 3, 4, 5))), nullptr);
    EXPECT_EQ(FixedText(data.unit.liveModel), "");
    EXPECT_EQ(FixedText(data.unit.configuredAddress), "");
    EXPECT_EQ(data.unit.monitorPort, 0);
    EXPECT_EQ(data.externalInterfaces.size(), 1u);

    // The cleared list takes sessions again.
    EXPECT_TRUE(data.InsertSession(MakeSession(1, 2, 3, 4, 5)));
    EXPECT_EQ(data.LiveCount(), 1);
}

}  // namespace
}  // namespace qm
