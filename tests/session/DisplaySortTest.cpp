#include "session/DisplaySort.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::KeysInOrder;
using testing::MakeSessions;
using testing::RandomSessions;
using testing::Row;
using testing::ShownFields;

// The straightforward sort: one stable insertion sort per key character, from the last to
// the first, exchanging neighbours only when strictly out of order.
void PerKeyInsertionSort(SessionList& list, std::string_view keys, bool ascending)
{
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        if (!IsSortKey(*key)) continue;
        for (std::size_t i = 1; i < list.size(); ++i) {
            for (std::size_t j = i; j > 0; --j) {
                const int order = CompareBySortKey(list[j - 1], list[j], *key);
                if (ascending ? order <= 0 : order >= 0) break;
                std::swap(list[j - 1], list[j]);
            }
        }
    }
}

// Five rows, each key giving them a different order.
std::vector<SessionRecord> FiveRows()
{
    std::vector<Row> rows(5);
    rows[0] = {"10.0.1.1", 500, "10.0.0.9", 443, 17, 1, 300, 10, 7, 1};
    rows[1] = {"10.0.0.2", 22, "10.0.0.10", 80, 6, 0, 100, 30, 3, 2};
    rows[2] = {"9.255.0.1", 1024, "192.168.0.1", 53, 6, 1, 200, 20, 9, 3};
    rows[3] = {"10.0.0.2", 22, "10.0.0.9", 80, 1, 0, 200, 40, 3, 4};
    rows[4] = {"172.16.0.1", 8080, "1.2.3.4", 8080, 17, 0, 0, 50, 1, 5};
    auto sessions = MakeSessions(rows);
    sessions[0].sessionCount = 4;
    sessions[2].sessionCount = 2;
    sessions[0].baseIn = sessions[0].bytesIn;  // cumulative in 0
    sessions[3].baseOut = 395;                 // cumulative out 5
    return sessions;
}

struct SortCase {
    const char* keys;
    bool ascending;
    std::vector<std::uint32_t> order;  // by sessionKey
};

class SortSessionsKeys : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortSessionsKeys, OrdersRowsByTheKeysWithTiesInListOrder)
{
    auto rows = FiveRows();
    SortSessions(rows, GetParam().keys, GetParam().ascending);
    EXPECT_EQ(KeysInOrder(rows), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKey, SortSessionsKeys,
    ::testing::Values(SortCase{"0", true, {2, 4, 5, 1, 3}},       // inbound before outbound, ties kept
                      SortCase{"0", false, {1, 3, 2, 4, 5}},      // descending keeps ties in order too
                      SortCase{"1", true, {3, 2, 4, 1, 5}},       // destination port
                      SortCase{"2", true, {2, 4, 5, 3, 1}},       // sessions
                      SortCase{"3", true, {3, 2, 4, 1, 5}},       // source address in host order: 9.x < 10.0.0.2 < 10.0.1.1
                      SortCase{"4", true, {2, 4, 1, 3, 5}},       // source port
                      SortCase{"5", true, {5, 1, 4, 2, 3}},       // destination: 10.0.0.9 < 10.0.0.10
                      SortCase{"6", true, {4, 2, 3, 1, 5}},       // protocol
                      SortCase{"7", false, {1, 3, 4, 2, 5}},      // in bytes/s, highest first
                      SortCase{"8", true, {1, 3, 2, 4, 5}},       // out bytes/s
                      SortCase{"9", true, {1, 5, 2, 3, 4}},       // cumulative in
                      SortCase{"a", true, {4, 1, 3, 2, 5}},       // cumulative out
                      SortCase{"b", true, {5, 2, 4, 1, 3}},       // policy ID
                      SortCase{"01", true, {2, 4, 5, 3, 1}},      // the default: direction, then port
                      SortCase{"01", false, {1, 3, 5, 2, 4}},
                      SortCase{"x1", true, {3, 2, 4, 1, 5}},      // other characters sort nothing
                      SortCase{"zB", true, {1, 2, 3, 4, 5}},      // key letters are lower case
                      SortCase{"", true, {1, 2, 3, 4, 5}}));

TEST(SortSessions, GivesTheOrderOfOneStableSortPerKeyOnRandomRows)
{
    std::mt19937 random(20261212);
    const char* const keySets[] = {"0", "01", "10", "3", "35", "2a", "b4", "789", "0123456789ab", "61x", "55", "a0"};
    for (int round = 0; round < 6; ++round) {
        const auto sessions = RandomSessions(random, 150 + round * 40);
        for (const char* keys : keySets) {
            for (const bool ascending : {true, false}) {
                auto fast = sessions;
                auto reference = sessions;
                SortSessions(fast, keys, ascending);
                PerKeyInsertionSort(reference, keys, ascending);
                ASSERT_EQ(KeysInOrder(fast), KeysInOrder(reference)) << "keys " << keys << " ascending " << ascending;
                for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(ShownFields(fast[i]), ShownFields(reference[i]));
            }
        }
    }
}

// IPv6 addresses sort after every IPv4 one (and after "several" and none, which sort as
// 0.0.0.0), among themselves by their bytes.
TEST(SortSessions, IPv6AddressesFollowTheIPv4OnesInAddressOrder)
{
    auto rows = MakeSessions({{.src = "2001:db8::10", .sessionKey = 1},
                              {.src = "10.0.0.1", .sessionKey = 2},
                              {.src = "2001:db8::9", .sessionKey = 3},
                              {.src = "255.255.255.255", .sessionKey = 4},
                              {.src = "::ffff:10.0.0.1", .sessionKey = 5},
                              {.src = "2001:db8::10", .sessionKey = 6}});
    rows.push_back(rows[1]);
    rows.back().srcAddr = IpAddress::Several();
    rows.back().sessionKey = 7;
    SortSessions(rows, "3", true);
    EXPECT_EQ(KeysInOrder(rows), (std::vector<std::uint32_t>{7, 2, 4, 5, 3, 1, 6}));
    SortSessions(rows, "3", false);
    EXPECT_EQ(KeysInOrder(rows), (std::vector<std::uint32_t>{1, 6, 3, 5, 4, 2, 7}));
}

TEST(SortSessions, PostsSortingProgressAndEndsWithAnEmptyText)
{
    std::mt19937 random(7);
    auto rows = RandomSessions(random, 5000);
    std::vector<std::string> texts;
    const DisplayProgressSink sink = [&](const std::string& text) { texts.push_back(text); };
    SortSessions(rows, "01", true, &sink);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front().rfind("Sorting ", 0), 0u);
    EXPECT_EQ(texts.back(), "");
    EXPECT_LT(texts.size(), 10u);  // throttled, not one text per thousand comparisons
}

}  // namespace
}  // namespace qm
