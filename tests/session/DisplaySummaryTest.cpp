/*
 * Checks that SummariseSessions groups rows by a summary mode and merges each group into one row.
 * The merge adds session counts and rates and replaces any field that differs inside a group with
 * its "several" marker. Parameterised cases run each summary code over four mixed rows and check
 * the counts, the in-rates and the first merged row's fields. Further tests cover direction
 * grouping, capped sums, IPv6 grouping and marker persistence. A randomised test compares the
 * result field by field against ReferenceSummary, which sorts stably by SummarySortKeys and then
 * merges adjacent rows.
 */
#include "session/DisplaySummary.h"

#include "session/DisplaySort.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::MakeSessions;
using testing::TextOf;
using testing::RandomSessions;
using testing::Row;
using testing::ShownFields;

// The straightforward summary: a stable sort by the mode's keys, then a walk that merges
// each row into the one before it while their keys are equal.
void ReferenceSummary(SessionList& list, SummaryMode mode)
{
    // The mode's sort keys place rows with equal summary keys next to each other, so a single pass
    // can merge them.
    const std::string_view keys = SummarySortKeys(mode);
    // The sort is stable, so within a group the first row in list order becomes the base that the
    // later rows merge into.
    std::stable_sort(list.begin(), list.end(), [&](const SessionRecord& a, const SessionRecord& b) {
        for (const char key : keys) {
            const int order = CompareBySortKey(a, b, key);
            if (order != 0) return order < 0;
        }
        // The rows are equal on every key, so neither precedes the other and the stable sort keeps
        // their order.
        return false;
    });
    SessionList merged;
    for (const SessionRecord& row : list) {
        // Only the last merged row needs checking, because sorting made rows with equal keys
        // adjacent.
        if (!merged.empty() && SameSummaryKey(merged.back(), row, mode))
            MergeSessionInto(merged.back(), row);
        else
            merged.push_back(row);
    }
    // The merged rows replace the input, just as SummariseSessions changes its list in place.
    list = merged;
}

// Four sessions differing in every field but the ones named.
std::vector<SessionRecord> Mixed()
{
    return MakeSessions({
        {"10.0.0.1", 40000, "192.168.1.1", 80, 6, 1, 100, 10, 1, 1},
        {"10.0.0.1", 40001, "192.168.1.2", 443, 6, 1, 200, 20, 2, 2},
        {"10.0.0.2", 40000, "192.168.1.1", 80, 17, 0, 300, 30, 1, 3},
        {"10.0.0.1", 40002, "192.168.1.1", 80, 6, 1, 400, 40, 3, 4},
    });
}

// Each case holds the expected result of one summary code over the four mixed rows.
struct SummaryCase {
    const char* code;
    std::vector<std::int32_t> sessionCounts;  // per summary row, in order
    // These are the summed in-rates per summary row. For code "1", rows 1, 2 and 4 give 100 + 200
    // + 400 = 700.
    std::vector<std::uint64_t> ratesIn;
    // Fields of the first summary row: "..." or the value.
    std::string src;
    std::int32_t srcPort;
    std::string dst;
    std::int32_t dstPort;
    std::int32_t protocol;
    std::int32_t direction;
    std::uint32_t policyId;
};

class SummariseSessionsModes : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummariseSessionsModes, MergesRowsOfOneKeyAndMarksFieldsThatDiffer)
{
    const SummaryCase& c = GetParam();
    auto rows = Mixed();
    // The code is passed as text, and "0", "9" and "" leave the rows as they were.
    SummariseSessions(rows, std::string_view(c.code));
    std::vector<std::int32_t> counts;
    std::vector<std::uint64_t> rates;
    for (const SessionRecord& row : rows) {
        counts.push_back(row.sessionCount);
        rates.push_back(row.rateIn);
    }
    EXPECT_EQ(counts, c.sessionCounts);
    EXPECT_EQ(rates, c.ratesIn);
    const SessionRecord& first = rows.front();
    EXPECT_EQ(TextOf(first.srcAddr), c.src);
    EXPECT_EQ(first.srcPort, c.srcPort);
    EXPECT_EQ(TextOf(first.dstAddr), c.dst);
    EXPECT_EQ(first.dstPort, c.dstPort);
    EXPECT_EQ(first.protocol, c.protocol);
    EXPECT_EQ(first.direction, c.direction);
    EXPECT_EQ(first.policyId, c.policyId);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, SummariseSessionsModes,
    ::testing::Values(
        // Source IP: 10.0.0.1 (rows 1, 2, 4), then 10.0.0.2.
        SummaryCase{"1", {3, 1}, {700, 300}, "10.0.0.1", kSeveralSrcPorts, "...", kSeveralDstPorts, 6, 1, kSeveralPolicies},
        // Destination IP: 192.168.1.1 (rows 1, 3, 4), then .2.
        SummaryCase{"2", {3, 1}, {800, 200}, "...", kSeveralSrcPorts, "192.168.1.1", 80, kSeveralProtocols,
                    kSeveralDirections, kSeveralPolicies},
        // Service port: 80 (rows 1, 3, 4), then 443.
        SummaryCase{"3", {3, 1}, {800, 200}, "...", kSeveralSrcPorts, "192.168.1.1", 80, kSeveralProtocols,
                    kSeveralDirections, kSeveralPolicies},
        // Direction and service: inbound 80 (row 3), outbound 80 (rows 1, 4), outbound 443.
        SummaryCase{"3*", {1, 2, 1}, {300, 500, 200}, "10.0.0.2", 40000, "192.168.1.1", 80, 17, 0, 1},
        // Protocol: 6 (rows 1, 2, 4), then 17.
        SummaryCase{"4", {3, 1}, {700, 300}, "10.0.0.1", kSeveralSrcPorts, "...", kSeveralDstPorts, 6, 1, kSeveralPolicies},
        // Direction: inbound (row 3), outbound (rows 1, 2, 4).
        SummaryCase{"5", {1, 3}, {300, 700}, "10.0.0.2", 40000, "192.168.1.1", 80, 17, 0, 1},
        // Policy: 1 (rows 1, 3), 2, 3.
        SummaryCase{"6", {2, 1, 1}, {400, 200, 400}, "...", 40000, "192.168.1.1", 80, kSeveralProtocols,
                    kSeveralDirections, 1},
        // Source port: 40000 (rows 1, 3), 40001, 40002.
        SummaryCase{"7", {2, 1, 1}, {400, 200, 400}, "...", 40000, "192.168.1.1", 80, kSeveralProtocols,
                    kSeveralDirections, 1},
        // No summary, and codes that are none: the rows as they were.
        SummaryCase{"0", {1, 1, 1, 1}, {100, 200, 300, 400}, "10.0.0.1", 40000, "192.168.1.1", 80, 6, 1, 1},
        SummaryCase{"9", {1, 1, 1, 1}, {100, 200, 300, 400}, "10.0.0.1", 40000, "192.168.1.1", 80, 6, 1, 1},
        SummaryCase{"", {1, 1, 1, 1}, {100, 200, 300, 400}, "10.0.0.1", 40000, "192.168.1.1", 80, 6, 1, 1}));

TEST(SummariseSessions, ThreeSessionsToOnePortByDirectionGiveTwoRows)
{
    // Inbound (0) sorts ahead of outbound (1), so the lone inbound row comes first and the two
    // outbound rows merge second.
    auto rows = MakeSessions({{.dstPort = 80, .direction = 1}, {.dstPort = 80, .direction = 0}, {.dstPort = 80, .direction = 1}});
    SummariseSessions(rows, SummaryMode::DirectionAndService);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].direction, 0);
    EXPECT_EQ(rows[0].sessionCount, 1);
    EXPECT_EQ(rows[1].direction, 1);
    EXPECT_EQ(rows[1].sessionCount, 2);
}

TEST(SummariseSessions, OneSourceToTwoPortsShowsSeveralPorts)
{
    auto rows = MakeSessions({{.dstPort = 80}, {.dstPort = 443}});
    SummariseSessions(rows, SummaryMode::SourceIP);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].dstPort, kSeveralDstPorts);
    EXPECT_EQ(rows[0].sessionCount, 2);
    EXPECT_EQ(rows[0].protocol, 6);  // equal fields stay
}

TEST(SummariseSessions, SumsThatWouldWrapStopAtTheLargestSignedValue)
{
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    // Max + 1 would wrap, so the sum stops at 2^63 − 1. A sum that does not wrap stays exact, even
    // above that cap.
    EXPECT_EQ(SummarySum(kLargest, 1), 9223372036854775807u);
    EXPECT_EQ(SummarySum(kLargest - 1, 1), kLargest);  // no wrap: the exact sum
    // The same cap applies when rates are merged: max + 5 gives 2^63 − 1.
    auto rows = MakeSessions({{.rateIn = kLargest}, {.rateIn = 5}});
    SummariseSessions(rows, SummaryMode::ServicePort);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rateIn, 9223372036854775807u);
}

// Summaries by address group IPv6 addresses like IPv4 ones, in address order after them; a
// row covering both kinds shows "several".
TEST(SummariseSessions, IPv6AddressesGroupByThemselves)
{
    auto rows = MakeSessions({{.src = "2001:db8::10", .dst = "2a02::1", .rateIn = 1},
                              {.src = "10.0.0.1", .dst = "2a02::1", .rateIn = 2},
                              {.src = "2001:db8::9", .dst = "192.0.2.1", .rateIn = 4},
                              {.src = "2001:db8::10", .dst = "192.0.2.2", .rateIn = 8}});
    auto bySource = rows;
    SummariseSessions(bySource, SummaryMode::SourceIP);
    ASSERT_EQ(bySource.size(), 3u);
    EXPECT_EQ(TextOf(bySource[0].srcAddr), "10.0.0.1");
    EXPECT_EQ(TextOf(bySource[1].srcAddr), "2001:db8::9");
    EXPECT_EQ(TextOf(bySource[2].srcAddr), "2001:db8::10");
    EXPECT_EQ(bySource[2].sessionCount, 2);
    EXPECT_EQ(bySource[2].rateIn, 9u);
    EXPECT_EQ(TextOf(bySource[2].dstAddr), "...");  // an IPv6 and an IPv4 destination

    auto byDestination = rows;
    SummariseSessions(byDestination, SummaryMode::DestinationIP);
    ASSERT_EQ(byDestination.size(), 3u);
    EXPECT_EQ(TextOf(byDestination[2].dstAddr), "2a02::1");
    // By destination, rows 1 and 2 share 2a02::1, which sorts after both IPv4 destinations: rate 1
    // + 2 = 3, with differing sources.
    EXPECT_EQ(byDestination[2].rateIn, 3u);
    EXPECT_EQ(TextOf(byDestination[2].srcAddr), "...");
}

TEST(SummariseSessions, AnAddressAlreadySeveralStaysSeveral)
{
    // All three rows share a port and merge into one. The source becomes several at the second row
    // and stays several when the third matches the first.
    auto rows = MakeSessions({{.src = "10.0.0.1"}, {.src = "10.0.0.2"}, {.src = "10.0.0.1"}});
    SummariseSessions(rows, SummaryMode::ServicePort);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].srcAddr.IsSeveral());
    EXPECT_EQ(TextOf(rows[0].srcAddr), "...");
    EXPECT_EQ(rows[0].sessionCount, 3);
}

TEST(SummariseSessions, EqualsSortThenMergeOnRandomRows)
{
    std::mt19937 random(4242);
    // For the None mode the reference list stays unsorted, since ReferenceSummary only models real
    // modes and None must leave rows as they are.
    for (const auto& choice : SummaryChoices()) {
        for (int round = 0; round < 3; ++round) {
            const auto sessions = RandomSessions(random, 400);
            auto fast = sessions;
            auto reference = sessions;
            SummariseSessions(fast, choice.mode);
            if (choice.mode != SummaryMode::None) ReferenceSummary(reference, choice.mode);
            ASSERT_EQ(fast.size(), reference.size()) << choice.code;
            for (std::size_t i = 0; i < fast.size(); ++i)
                ASSERT_EQ(ShownFields(fast[i]), ShownFields(reference[i])) << choice.code << " row " << i;
        }
    }
}

}  // namespace
}  // namespace qm
