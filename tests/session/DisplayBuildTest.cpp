/*
 * Checks that BuildDisplayTable picks, groups, sorts and labels rows from a session snapshot. Most
 * tests start from Plain, change one part of DisplayBuildInput, and compare the sessionKey values
 * of the resulting rows in order through Shown. Covered: the per-service hide switches and the
 * catch-all switch for sessions to the firewall, hiding the monitor's own connection, the parsed
 * session filter, basic view limited to graphed and top ports, summary with sort and count text,
 * an empty snapshot, abort during filtering, and a snapshot left unchanged.
 */
#include "session/DisplayBuild.h"

#include "config/DisplayTables.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::KeysInOrder;
using testing::MakeSession;
using testing::MakeSessions;
using testing::Row;

ParsedSessionFilter Filter(const SessionFilterRecord& record)
{
    std::string error;
    // A parse failure is reported with its error text and the default filter is returned, so the
    // test carries on.
    const auto parsed = ParseSessionFilter(record, &error);
    EXPECT_TRUE(parsed.has_value()) << error;
    return parsed.value_or(ParsedSessionFilter{});
}

// Advanced view, no summary, no sort: only hiding and filtering decide.
DisplayBuildInput Plain()
{
    DisplayBuildInput input;
    input.viewMode = kViewAdvanced;
    input.hide = HideSwitches{};
    // With Plain, none of the sessions in the hide cases is hidden, while the monitor test shows
    // monitorConnection still hides by default here.
    input.hide.ciscoEsp = false;
    return input;
}

std::vector<std::uint32_t> Shown(const std::vector<SessionRecord>& sessions, const DisplayBuildInput& input)
{
    // Only the keys matter, so tests can compare row order and membership as plain number lists.
    return KeysInOrder(BuildDisplayTable(sessions, input).rows);
}

// ---- Hidden connections --------------------------------------------------------------

struct HideCase {
    const char* name;
    // Pointer to the HideSwitches member that the case turns on.
    bool HideSwitches::*hideSwitch;
    Row session;  // to the firewall itself
    Row lookalike;  // the same service, but not to the firewall itself, or another service
};

class HideSwitchCases : public ::testing::TestWithParam<HideCase> {};

TEST_P(HideSwitchCases, HideOnlyTheirServiceToTheFirewallItself)
{
    const HideCase& c = GetParam();
    Row toFirewall = c.session;
    // Three sessions: key 1 is the service to the firewall, key 2 the same service elsewhere, key
    // 3 the lookalike to the firewall.
    toFirewall.toFirewall = 1;
    toFirewall.sessionKey = 1;
    Row notToFirewall = c.session;
    notToFirewall.sessionKey = 2;
    Row other = c.lookalike;
    other.toFirewall = 1;
    other.sessionKey = 3;
    const auto sessions = MakeSessions({toFirewall, notToFirewall, other});

    DisplayBuildInput input = Plain();
    EXPECT_EQ(Shown(sessions, input), (std::vector<std::uint32_t>{1, 2, 3})) << "switch off";
    // Sets only this case's switch; only key 1 must disappear, showing both the service and the
    // to-firewall flag are needed.
    input.hide.*c.hideSwitch = true;
    EXPECT_EQ(Shown(sessions, input), (std::vector<std::uint32_t>{2, 3})) << "switch on";
    // Fresh input so only ciscoAny is set: it hides every session to the firewall (keys 1 and 3)
    // and keeps key 2.
    input = Plain();
    input.hide.ciscoAny = true;
    EXPECT_EQ(Shown(sessions, input), (std::vector<std::uint32_t>{2})) << "any";
}

INSTANTIATE_TEST_SUITE_P(
    EverySwitch, HideSwitchCases,
    ::testing::Values(HideCase{"esp", &HideSwitches::ciscoEsp, {.srcPort = 0, .protocol = 50}, {.srcPort = 22}},
                      HideCase{"ike", &HideSwitches::ciscoEsp, {.srcPort = 500, .protocol = 17}, {.srcPort = 501, .protocol = 17}},
                      HideCase{"natt", &HideSwitches::ciscoEsp, {.srcPort = 4500, .protocol = 17}, {.srcPort = 4501, .protocol = 17}},
                      HideCase{"syslog", &HideSwitches::ciscoSysLog, {.srcPort = 514, .protocol = 17}, {.srcPort = 513}},
                      HideCase{"ssh", &HideSwitches::ciscoSsh, {.srcPort = 22}, {.srcPort = 23}},
                      HideCase{"telnet", &HideSwitches::ciscoTelnet, {.srcPort = 23}, {.srcPort = 22}},
                      HideCase{"http", &HideSwitches::ciscoHttp, {.srcPort = 80}, {.srcPort = 443}},
                      HideCase{"https", &HideSwitches::ciscoHttps, {.srcPort = 443}, {.srcPort = 80}},
                      HideCase{"ping", &HideSwitches::ciscoPing, {.srcPort = 8, .protocol = 1}, {.srcPort = 8, .protocol = 6}},
                      HideCase{"snmp", &HideSwitches::ciscoSnmp, {.srcPort = 161, .protocol = 17}, {.srcPort = 162, .protocol = 17}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DisplayBuild, TheMonitorConnectionIsRecognisedByExactAddressAndPort)
{
    const auto sessions = MakeSessions({
        {.dst = "10.0.0.1", .dstPort = 22, .sessionKey = 1},   // the monitor's own
        {.dst = "10.0.0.10", .dstPort = 22, .sessionKey = 2},  // its address text contains the monitor's
        {.dst = "110.0.0.1", .dstPort = 22, .sessionKey = 3},
        {.dst = "10.0.0.1", .dstPort = 23, .sessionKey = 4},   // another port
    });
    DisplayBuildInput input = Plain();
    input.monitor = MonitorEndpoint("10.0.0.1", 22);
    EXPECT_EQ(Shown(sessions, input), (std::vector<std::uint32_t>{2, 3, 4}));
    input.hide.monitorConnection = false;
    EXPECT_EQ(Shown(sessions, input), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    input.hide.monitorConnection = true;
    // With an empty monitor address nothing is hidden, even with the switch on.
    input.monitor = MonitorEndpoint("", 22);  // unknown monitor address: nothing is the monitor's
    EXPECT_EQ(Shown(sessions, input), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

// ---- Filter ----------------------------------------------------------------------------

TEST(DisplayBuild, AppliesTheSessionFilter)
{
    const auto sessions = MakeSessions({
        {.src = "192.168.1.1", .dst = "10.1.1.1", .dstPort = 80, .sessionKey = 1},
        {.src = "10.1.1.1", .dst = "172.16.0.1", .dstPort = 443, .sessionKey = 2},
        {.src = "172.16.0.2", .dst = "172.16.0.1", .dstPort = 53, .protocol = 17, .direction = 0, .sessionKey = 3},
    });
    struct Case {
        SessionFilterRecord filter;
        std::vector<std::uint32_t> shown;
    };
    // Expected rows: source and destination filters together match either end (keys 1 and 2); "!"
    // negates a whole address or service list; services are space-separated; "0" in origIntFlt
    // matches direction 0 (key 3), while keys 1 and 2 use the Row default that "1" matches; an
    // empty filter keeps all.
    const Case cases[] = {
        {{.srcIPFlt = "10.0.0.0/255.0.0.0", .dstIPFlt = "10.0.0.0/255.0.0.0"}, {1, 2}},  // either end
        {{.srcIPFlt = "10.0.0.0/255.0.0.0"}, {2}},
        {{.srcIPFlt = "!10.1.1.1"}, {1, 3}},
        {{.dstSvcFlt = "80 53"}, {1, 3}},
        {{.dstSvcFlt = "!80 53"}, {2}},
        {{.ipProtFlt = "17"}, {3}},
        {{.origIntFlt = "0"}, {3}},
        {{.origIntFlt = "1"}, {1, 2}},
        {{}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const ParsedSessionFilter parsed = Filter(c.filter);
        DisplayBuildInput input = Plain();
        // Points at parsed, which lives for the rest of this loop pass.
        input.filter = &parsed;
        EXPECT_EQ(Shown(sessions, input), c.shown) << c.filter.srcIPFlt << "|" << c.filter.dstIPFlt << "|"
                                                   << c.filter.dstSvcFlt << "|" << c.filter.origIntFlt;
    }
}

// ---- Basic view --------------------------------------------------------------------------

TEST(DisplayBuild, BasicViewShowsOnlyPlottedPortsAndTheTopPorts)
{
    const auto sessions = MakeSessions({
        {.dstPort = 80, .protocol = 6, .sessionKey = 1},    // has a line
        {.dstPort = 80, .protocol = 17, .sessionKey = 2},   // the port's line is for TCP
        {.dstPort = 8080, .protocol = 6, .sessionKey = 3},  // inbound top port
        {.dstPort = 9000, .protocol = 6, .sessionKey = 4},  // outbound top port of several protocols
        {.dstPort = 9999, .protocol = 6, .sessionKey = 5},  // neither
    });
    const GraphLineSet lines({{80, 6, 1}, {kTopPortLine, 0, 2}});
    const GraphLineSet linesWithoutLineZero({{80, 6, 1}});
    DisplayBuildInput input = Plain();
    input.topPorts.in = {8080, 6, 100};
    input.topPorts.out = {9000, kSeveralProtocols, 100};
    input.lines = &lines;
    EXPECT_EQ(Shown(sessions, input), (std::vector<std::uint32_t>{1, 2, 3, 4, 5})) << "advanced";
    input.viewMode = kViewBasic;
    // In basic view a session needs a line for its port and protocol (80/TCP, not 80/UDP) or must
    // match a top port; kSeveralProtocols on the outbound top port matches the TCP session 4.
    EXPECT_EQ(Shown(sessions, input), (std::vector<std::uint32_t>{1, 3, 4})) << "basic";
    input.lines = &linesWithoutLineZero;
    // Without the kTopPortLine entry the top ports are no longer shown, only the graphed port 80.
    EXPECT_EQ(Shown(sessions, input), (std::vector<std::uint32_t>{1})) << "basic without line 0";
}

// ---- Summary, sort, texts ----------------------------------------------------------------

TEST(DisplayBuild, SummarisesSortsAndCountsSessions)
{
    const DisplayTables tables({{80, "http", "HTTP Web"}, {kOtherPortsMarker, kOtherName, kOtherName}},
                               {{6, "TCP"}, {kOtherProtocolsMarker, kOtherName}}, {});
    auto sessions = MakeSessions({
        {.dstPort = 443, .direction = 1, .rateIn = 10},
        {.dstPort = 80, .direction = 1, .rateIn = 20},
        {.dstPort = 80, .direction = 0, .rateIn = 30},
        {.dstPort = 80, .direction = 1, .rateIn = 40},
        {.dst = "10.9.9.9", .dstPort = 80, .direction = 1, .rateIn = 50, .toFirewall = 1},  // hidden by "any"
    });
    for (SessionRecord& session : sessions) session.sessionCount = 7;  // recorded counts are not the table's
    DisplayBuildInput input = Plain();
    input.hide.ciscoAny = true;
    input.summary = SummaryMode::DirectionAndService;
    input.sortKeys = "01";
    input.tables = std::make_shared<const DisplayTables>(tables);
    // Visible sessions group into (Inbound, 80), (Outbound, 80) with rates 20+40=60 from two
    // sessions, and (Outbound, 443) at 10; ascending on keys "01" orders them Inbound first, then
    // 80 before 443.
    DisplayTable table = BuildDisplayTable(sessions, input);
    ASSERT_EQ(table.rows.size(), 3u);
    ASSERT_EQ(table.colours.size(), 3u);
    // The rows carry values; their texts are written as the build's names and view say.
    std::vector<RowTexts> texts;
    for (const SessionRecord& row : table.rows) texts.push_back(DisplayColumnTexts(row, table.CellContext()));
    EXPECT_EQ(texts[0].Cell(0), "Inbound");
    EXPECT_EQ(texts[1].Cell(0), "Outbound");
    // Short name in advanced view; 443 is not in these tables, so its row shows the number.
    EXPECT_EQ(texts[1].Cell(1), "http");
    EXPECT_EQ(texts[1].Cell(2), "2");
    EXPECT_EQ(texts[1].Cell(7), "60");
    EXPECT_EQ(texts[2].Cell(1), "443");
    EXPECT_EQ(table.colours[0], kWhite);
    EXPECT_EQ(table.sessionsShown, 4);
    EXPECT_EQ(table.viewTotal, 5);  // hidden sessions count in the total
    EXPECT_EQ(table.sessionsText, "4/5");

    input.ascending = false;
    table = BuildDisplayTable(sessions, input);
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0].dstPort, 443);
    EXPECT_EQ(table.rows[2].direction, kDirectionInbound);

    input.sessionAlertRaised = true;
    // A raised alert appends "*"; offline data replaces the count text with " Offline data",
    // leading space included.
    EXPECT_EQ(BuildDisplayTable(sessions, input).sessionsText, "4/5*");
    input.offlineData = true;
    EXPECT_EQ(BuildDisplayTable(sessions, input).sessionsText, " Offline data");
}

TEST(DisplayBuild, EmptySnapshotGivesAnEmptyTable)
{
    const DisplayTable table = BuildDisplayTable({}, Plain());
    EXPECT_TRUE(table.rows.empty());
    EXPECT_EQ(table.sessionsText, "0/0");
}

// ---- Abort ------------------------------------------------------------------------------

TEST(DisplayBuild, AnAbortStopsFilteringAndSkipsEverythingAfter)
{
    // 5000 identical sessions, so a completed ServicePort summary would fold them into one row.
    std::vector<SessionRecord> sessions(5000, MakeSession({}));
    std::atomic<bool> abort{false};
    int filteringTexts = 0;
    DisplayBuildControl control;
    control.abort = &abort;
    control.progress = [&](const std::string& text) {
        // rfind at position 0 is a prefix test; the abort is raised on the first filtering
        // progress text.
        if (text.rfind("Filtering", 0) == 0 && ++filteringTexts == 1) abort = true;
    };
    DisplayBuildInput input = Plain();
    input.summary = SummaryMode::ServicePort;
    const DisplayTable table = BuildDisplayTable(sessions, input, control);
    EXPECT_TRUE(table.aborted);
    EXPECT_LT(table.viewTotal, 5000);
    EXPECT_TRUE(table.colours.empty());
    EXPECT_TRUE(table.sessionsText.empty());
    // viewTotal under 5000 shows filtering stopped partway; empty colours and count text and many
    // rows show the summary and later steps were skipped.
    EXPECT_GT(table.rows.size(), 1u);  // not summarised
}

TEST(DisplayBuild, TheSnapshotIsReadOnlyAndTheMonitorsOwnConnectionIsHidden)
{
    const std::vector<SessionRecord> snapshot = MakeSessions({{.dst = "10.0.0.1", .dstPort = 22, .sessionKey = 1},
                                                              {.dst = "10.0.0.10", .dstPort = 22, .sessionKey = 2}});
    const std::vector<SessionRecord> before = snapshot;
    DisplayBuildInput input = Plain();
    input.monitor = MonitorEndpoint("10.0.0.1", 22);
    const DisplayTable table = BuildDisplayTable(snapshot, input);
    EXPECT_EQ(KeysInOrder(table.rows), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(table.sessionsText, "1/2");
    ASSERT_EQ(snapshot.size(), before.size());
    // The build takes the snapshot by const reference, and a byte-for-byte compare shows each
    // record is unchanged after the monitor's row is dropped.
    for (std::size_t i = 0; i < snapshot.size(); ++i)
        EXPECT_EQ(std::memcmp(&snapshot[i], &before[i], sizeof(SessionRecord)), 0) << i;
}

}  // namespace
}  // namespace qm
