// The pure pieces behind the table's controls: sort clicks, summary list, filter text, the
// filter history, HOME and the drill-down.
#include "TableTestSupport.h"

#include "gui/table/ActiveFilterText.h"
#include "gui/table/ColumnSort.h"
#include "gui/table/DrillDown.h"
#include "gui/table/FilterHistory.h"
#include "gui/table/HomeView.h"
#include "gui/table/SummaryList.h"
#include "session/SessionFilter.h"

#include <gtest/gtest.h>

namespace qm::gui {
namespace {

using testing::MakeRow;
using testing::SessionSpec;

// Builds a default record and applies HOME to it, so each test that starts here begins with the
// state HomeViewTest checks: summary "3*", sort fields "01", column 1 ascending.
SessionFilterRecord HomeFilter()
{
    SessionFilterRecord filter;
    ApplyHomeView(filter);
    return filter;
}

// Each row gives the clicked column, the direction expected afterwards and the one-character code
// written to sortFields. Columns above 9 show letter codes here: 10 is "a", 11 is "b", 14 is "e".
// A click on a column other than the current sort column starts descending, and a repeat click
// flips the direction.
TEST(ColumnSortTest, FirstClickSortsDescendingAndEachFurtherClickToggles)
{
    const struct {
        int column;
        bool ascending;
        const char* fields;
    } clicks[] = {
        {7, false, "7"},   // "In Bytes/s": descending,
        {7, true, "7"},    // ascending,
        {7, false, "7"},   // descending again
        {10, false, "a"},  // another column starts descending
        {1, false, "1"},
        {1, true, "1"},
        {11, false, "b"},
        {14, false, "e"},  // a diagnostic column has a code too
    };
    // One filter is carried through the whole loop, so each expectation depends on the click
    // before it. Reordering the rows changes which clicks count as repeats.
    SessionFilterRecord filter = HomeFilter();
    for (const auto& click : clicks) {
        // Labels any failure with the clicked column, since the loop body is the same for every
        // row.
        SCOPED_TRACE(click.column);
        // ASSERT rather than EXPECT: if a click is refused, the rows after it would be checked
        // against a stale filter.
        ASSERT_TRUE(ApplyColumnSort(filter, click.column));
        EXPECT_EQ(filter.sortColumn, click.column);
        EXPECT_EQ(filter.sortAscending, click.ascending);
        EXPECT_EQ(filter.sortFields, click.fields);
    }
}

TEST(ColumnSortTest, TheHomeSortColumnClickedTurnsDescending)
{
    // HOME sorts column 1 ascending; a click on it is "not descending before", so descending.
    SessionFilterRecord filter = HomeFilter();
    // Column 1 is already the sort column after HOME, but ascending, so the click sets descending
    // rather than flipping to ascending.
    ASSERT_TRUE(ApplyColumnSort(filter, 1));
    EXPECT_FALSE(filter.sortAscending);
}

TEST(ColumnSortTest, AColumnWithoutACodeChangesNothing)
{
    SessionFilterRecord filter = HomeFilter();
    // The copy is taken before any click, so the equality below shows that neither refused click
    // touched any field.
    const SessionFilterRecord before = filter;
    // -1 and 16 lie outside the columns that have a code. Both return false.
    EXPECT_FALSE(ApplyColumnSort(filter, -1));
    EXPECT_FALSE(ApplyColumnSort(filter, 16));
    EXPECT_EQ(filter, before);
}

// Maps each summary code to its row in the summary list, so the order here is the list order: "0",
// "5", "3", "1", "7", "2", "4", "6". An unknown or empty code falls back to position 0, the
// no-summary entry.
TEST(SummaryListTest, CodesShowAtTheirPositions)
{
    const struct {
        const char* code;
        int position;
    } cases[] = {
        {"0", 0}, {"5", 1}, {"3", 2}, {"1", 3}, {"7", 4}, {"2", 5}, {"4", 6}, {"6", 7},
        {"3*", 2},  // direction and service shows as the service summary
        {"", 0},    // read as no summary, so shown as such
        {"9", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SummaryListPosition(c.code), c.position);
    }
    // Round trip over the eight positions: each position's code leads back to the same position,
    // so the two functions invert each other on 0..7.
    for (int position = 0; position < 8; ++position)
        EXPECT_EQ(SummaryListPosition(SummaryListCode(position)), position);
    // Positions outside 0..7 give "0", the no-summary code, rather than failing.
    EXPECT_EQ(SummaryListCode(8), "0");
    EXPECT_EQ(SummaryListCode(-1), "0");
}

TEST(ActiveFilterTextTest, NamesEveryFieldWithStarsForEmptyOnes)
{
    SessionFilterRecord filter;
    // A fresh record has every text empty. The seven fields always appear in the fixed order D,
    // S/DP, SIP, SP, DIP, IPP, PID, with "*" for each empty one.
    EXPECT_EQ(ActiveFilterText(filter), "D=* S/DP=* SIP=* SP=* DIP=* IPP=* PID=*");

    // Direction code "1" is shown by name as Outbound. The other texts appear verbatim, including
    // the "!" negation and the space inside the port list.
    filter.origIntFlt = "1";
    filter.dstSvcFlt = "80 443";
    filter.srcIPFlt = "!10.0.0.0/8";
    filter.sourcePrtFlt = "1024";
    filter.dstIPFlt = "192.0.2.7";
    filter.ipProtFlt = "6";
    filter.policyIDFlt = "12";
    EXPECT_EQ(ActiveFilterText(filter), "D=Outbound S/DP=80 443 SIP=!10.0.0.0/8 SP=1024 DIP=192.0.2.7 IPP=6 PID=12");

    const struct {
        const char* code;
        const char* shown;
    } directions[] = {{"0", "Inbound"}, {"1", "Outbound"}, {"", "*"}, {"-1", "*"}, {"2", "*"}};
    for (const auto& d : directions) {
        filter.origIntFlt = d.code;
        // Keeps the text up to the first space, which is the D= token. This works because neither
        // direction name contains a space.
        EXPECT_EQ(ActiveFilterText(filter).substr(0, ActiveFilterText(filter).find(' ')), std::string("D=") + d.shown);
    }
}

// Every text field and the sort state are set to non-default values first, so each expectation
// below proves HOME reset that field rather than found it already at its default.
TEST(HomeViewTest, ClearsTheTextsAndSummarisesByDirectionAndService)
{
    SessionFilterRecord filter;
    filter.srcIPFlt = "10.1.1.1";
    filter.dstIPFlt = "10.2.2.2";
    filter.dstSvcFlt = "80";
    filter.ipProtFlt = "6";
    filter.origIntFlt = "1";
    filter.policyIDFlt = "3";
    filter.sourcePrtFlt = "1024";
    filter.summarise = "1";
    filter.sortFields = "7";
    filter.sortColumn = 7;
    filter.sortAscending = false;
    filter.viewMode = kViewAdvanced;
    filter.pauseOnMatch = true;
    ApplyHomeView(filter);
    EXPECT_EQ(ActiveFilterText(filter), "D=* S/DP=* SIP=* SP=* DIP=* IPP=* PID=*");
    EXPECT_EQ(filter.summarise, "3*");
    EXPECT_EQ(filter.sortFields, "01");
    EXPECT_EQ(filter.sortColumn, 1);
    EXPECT_TRUE(filter.sortAscending);
    // Not part of the default view.
    EXPECT_EQ(filter.viewMode, kViewAdvanced);
    EXPECT_TRUE(filter.pauseOnMatch);
}

// Entries differ only in srcIPFlt, so the history tests can tell which entry is current by that
// one field.
SessionFilterRecord Entry(const char* source)
{
    SessionFilterRecord filter;
    filter.srcIPFlt = source;
    return filter;
}

TEST(FilterHistoryTest, BackAndForwardStopAtTheEnds)
{
    FilterHistory history;
    // A new history is empty, and both moves return false without any entry to move to.
    EXPECT_TRUE(history.Empty());
    EXPECT_FALSE(history.Back());
    EXPECT_FALSE(history.Forward());
    history.Start(Entry("1.1.1.1"));
    history.Push(Entry("2.2.2.2"));
    history.Push(Entry("3.3.3.3"));
    // Position counts from 1: Start makes entry 1, and each Push adds one and moves to it, so two
    // pushes leave position 3 at the newest entry.
    EXPECT_EQ(history.Position(), 3u);
    EXPECT_TRUE(history.CanGoBack());
    EXPECT_FALSE(history.CanGoForward());
    // At the newest entry Forward fails and the position stays 3.
    EXPECT_FALSE(history.Forward());
    ASSERT_TRUE(history.Back());
    ASSERT_TRUE(history.Back());
    // Two steps back from 3 reach position 1, the entry given to Start.
    EXPECT_EQ(history.Current().srcIPFlt, "1.1.1.1");
    EXPECT_FALSE(history.CanGoBack());
    EXPECT_FALSE(history.Back());
    EXPECT_EQ(history.Position(), 1u);
    // Forward from 1 goes to the next stored entry, which still exists because nothing was pushed
    // in between.
    ASSERT_TRUE(history.Forward());
    EXPECT_EQ(history.Current().srcIPFlt, "2.2.2.2");
}

TEST(FilterHistoryTest, APushAfterBackDiscardsTheEntriesAfterThePosition)
{
    FilterHistory history;
    history.Start(Entry("1.1.1.1"));
    history.Push(Entry("2.2.2.2"));
    history.Push(Entry("3.3.3.3"));
    // After two Backs the position is 1. The Push below drops entries 2 and 3 and becomes the new
    // entry 2, so Size is 2 and there is nothing ahead.
    history.Back();
    history.Back();
    history.Push(Entry("4.4.4.4"));
    EXPECT_EQ(history.Size(), 2u);
    EXPECT_EQ(history.Position(), 2u);
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_EQ(history.Current().srcIPFlt, "4.4.4.4");
    history.Back();
    EXPECT_EQ(history.Current().srcIPFlt, "1.1.1.1");
}

TEST(FilterHistoryTest, StartForgetsEverything)
{
    FilterHistory history;
    // Push on an empty history acts as Start.
    history.Push(Entry("1.1.1.1"));  // an empty history starts with the first push
    EXPECT_EQ(history.Position(), 1u);
    history.Push(Entry("2.2.2.2"));
    // Start drops both earlier entries, whatever the position, and leaves a single entry.
    history.Start(Entry("9.9.9.9"));
    EXPECT_EQ(history.Size(), 1u);
    EXPECT_EQ(history.Current().srcIPFlt, "9.9.9.9");
}

// ---- Drill-down ------------------------------------------------------------------------

// A row summarised by service port: one port and direction, several sources and
// destinations, several source ports, one protocol and policy.
SessionRecord ServiceSummaryRow()
{
    SessionRecord row = MakeRow(SessionSpec{.dstPort = 443, .sessionCount = 3});
    // The several-value markers replace both addresses and the source port, leaving port,
    // direction, protocol and policy single.
    row.srcAddr = IpAddress::Several();
    row.dstAddr = IpAddress::Several();
    row.srcPort = kSeveralSrcPorts;
    return row;
}

// One drill-down case: the row and column clicked and the filter in force at the click. The name
// is used both for printing and as the generated test name, so it must be unique and a valid
// identifier.
struct DrillCase {
    const char* name;
    SessionRecord row;
    int column;
    SessionFilterRecord before;
    const char* text;      // the active filter text afterwards
    const char* summary;   // the summary code afterwards
};

// Without this overload, gtest would print each parameter as raw bytes of the struct. With it,
// failures name the case.
void PrintTo(const DrillCase& c, std::ostream* os)
{
    *os << c.name;
}

// A filter already narrowed to a destination list and summarised with code "3", used to show that
// drilling on a several-valued field keeps such a list.
SessionFilterRecord WithDestinations(const char* list)
{
    SessionFilterRecord filter;
    filter.dstIPFlt = list;
    filter.summarise = "3";
    return filter;
}

class DrillDownTest : public ::testing::TestWithParam<DrillCase> {};

TEST_P(DrillDownTest, NarrowsTheFilterAndPicksTheSummary)
{
    const DrillCase& c = GetParam();
    // DrillDown takes the filter by value and returns a new one, so c.before is left unchanged for
    // the checks.
    const SessionFilterRecord after = DrillDown(c.before, c.row, c.column);
    EXPECT_EQ(ActiveFilterText(after), c.text);
    EXPECT_EQ(after.summarise, c.summary);
    // The result is a filter the engine accepts, and the clicked row still passes it.
    std::string error;
    // The error text is streamed into the failure message when the record does not parse.
    const auto parsed = ParseSessionFilter(after, &error);
    ASSERT_TRUE(parsed) << error;
    // Rows with several values hold markers rather than real values, so only single-session rows
    // are matched against the narrowed filter.
    if (!RowHoldsSeveralValues(c.row)) {
        EXPECT_TRUE(Matches(*parsed, c.row));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrillDownTest,
    ::testing::Values(
        DrillCase{"LoneSessionServicePort", MakeRow(SessionSpec{.dstPort = 443}), 1, HomeFilter(),
                  "D=* S/DP=443 SIP=* SP=* DIP=* IPP=* PID=*", "0"},
        DrillCase{"LoneSessionSessionsCell", MakeRow(SessionSpec{}), 2, HomeFilter(),
                  "D=Outbound S/DP=443 SIP=10.1.1.1 SP=51000 DIP=192.0.2.7 IPP=6 PID=7", "0"},
        DrillCase{"LoneSessionRateCell", MakeRow(SessionSpec{.direction = kDirectionInbound}), 7, HomeFilter(),
                  "D=Inbound S/DP=443 SIP=10.1.1.1 SP=51000 DIP=192.0.2.7 IPP=6 PID=7", "0"},
        DrillCase{"LoneSessionSourceIP", MakeRow(SessionSpec{}), 3, HomeFilter(),
                  "D=* S/DP=* SIP=10.1.1.1 SP=* DIP=* IPP=* PID=*", "0"},
        DrillCase{"LoneSessionDirection", MakeRow(SessionSpec{.direction = kDirectionInbound}), 0, HomeFilter(),
                  "D=Inbound S/DP=* SIP=* SP=* DIP=* IPP=* PID=*", "0"},
        DrillCase{"LoneSessionPolicy", MakeRow(SessionSpec{.policy = 12}), 11, HomeFilter(),
                  "D=* S/DP=* SIP=* SP=* DIP=* IPP=* PID=12", "0"},
        // Summarised by port, source "...": keep the port and the row's other single values,
        // summarise by source.
        DrillCase{"ServiceRowSourceIP", ServiceSummaryRow(), 3, HomeFilter(),
                  "D=Outbound S/DP=443 SIP=* SP=* DIP=* IPP=6 PID=7", "1"},
        DrillCase{"ServiceRowSourcePort", ServiceSummaryRow(), 4, HomeFilter(),
                  "D=Outbound S/DP=443 SIP=* SP=* DIP=* IPP=6 PID=7", "7"},
        // The port is single in that row: no summary, and (several sessions) every single
        // value stays.
        DrillCase{"ServiceRowServicePort", ServiceSummaryRow(), 1, HomeFilter(),
                  "D=Outbound S/DP=443 SIP=* SP=* DIP=* IPP=6 PID=7", "0"},
        // A field with several values keeps what the filter already said about it.
        DrillCase{"ServiceRowKeepsEarlierList", ServiceSummaryRow(), 5, WithDestinations("192.0.2.0/24"),
                  "D=Outbound S/DP=443 SIP=* SP=* DIP=192.0.2.0/24 IPP=6 PID=7", "2"},
        DrillCase{"SeveralDirections",
                  [] {
                      // Two sessions with several directions: clicking the direction column leaves
                      // D as "*", keeps every single value, and picks "5", the summary at list
                      // position 1.
                      SessionRecord row = MakeRow(SessionSpec{.sessionCount = 2});
                      row.direction = kSeveralDirections;
                      return row;
                  }(),
                  0, HomeFilter(), "D=* S/DP=443 SIP=10.1.1.1 SP=51000 DIP=192.0.2.7 IPP=6 PID=7", "5"},
        DrillCase{"SeveralProtocolsAndPolicies",
                  [] {
                      // Protocol, policy and destination port are all several: clicking the policy
                      // column leaves those three as "*", keeps the address and port values that
                      // are single, and picks summary "6".
                      SessionRecord row = MakeRow(SessionSpec{.sessionCount = 2});
                      row.protocol = kSeveralProtocols;
                      row.policyId = kSeveralPolicies;
                      row.dstPort = kSeveralDstPorts;
                      return row;
                  }(),
                  11, HomeFilter(), "D=Outbound S/DP=* SIP=10.1.1.1 SP=51000 DIP=192.0.2.7 IPP=* PID=*", "6"}),
    [](const ::testing::TestParamInfo<DrillCase>& param) { return std::string(param.param.name); });

TEST(DrillDownMarkersTest, SeveralSessionsCountAsSeveralValues)
{
    // A plain row has no several values. sessionCount 2 alone makes a row count as several, even
    // with no marker in any field.
    EXPECT_FALSE(RowHoldsSeveralValues(MakeRow(SessionSpec{})));
    EXPECT_TRUE(RowHoldsSeveralValues(MakeRow(SessionSpec{.sessionCount = 2})));
    EXPECT_TRUE(RowHoldsSeveralValues(ServiceSummaryRow()));
    // The column check looks at one field: source IP (3) holds a marker in the service row, while
    // the port (1) and the rate column (7) do not.
    EXPECT_TRUE(ColumnHoldsSeveralValues(ServiceSummaryRow(), 3));
    EXPECT_FALSE(ColumnHoldsSeveralValues(ServiceSummaryRow(), 1));
    EXPECT_FALSE(ColumnHoldsSeveralValues(ServiceSummaryRow(), 7));
}

}  // namespace
}  // namespace qm::gui
