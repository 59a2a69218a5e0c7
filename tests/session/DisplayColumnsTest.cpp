/*
 * Checks the text cells and the row colour that the display builds for one session record. Tables
 * supplies a small port and protocol table. Cells renders a row through DisplayColumnTexts with
 * that table and collects the cells as strings. Each test compares those strings for the basic
 * view (mode 0), the advanced view (mode 1), the "several" markers and the diagnostic columns,
 * then checks how RowColour picks a colour from graph lines and the top port.
 */
#include "session/DisplayColumns.h"

#include "config/DisplayTables.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using testing::MakeSession;
using testing::Row;

DisplayTables Tables()
{
    // Ports 80 and 53 have a short and a long name, and 1500 has an entry with empty names, so it
    // shows as its number. The marker entries give the "other" names, and the protocol table names
    // 6 and 17.
    return DisplayTables({{80, "http", "HTTP Web"}, {53, "dns", "Domain Names"}, {1500, "", ""},
                          {kOtherPortsMarker, kOtherName, kOtherName}},
                         {{6, "TCP"}, {17, "UDP"}, {kOtherProtocolsMarker, kOtherName}}, {});
}

std::vector<std::string> Cells(const SessionRecord& row, std::int32_t viewMode, bool diagnostics = false)
{
    // Built on the first call and shared by every later call, since each call only passes a
    // pointer to it.
    static const DisplayTables tables = Tables();
    // The options are the table pointer, the view mode, a null third member and the diagnostics
    // flag.
    const RowTexts texts = DisplayColumnTexts(row, {&tables, viewMode, nullptr, diagnostics});
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < texts.Count(); ++i) cells.emplace_back(texts.Cell(i));
    return cells;
}

TEST(DisplayColumns, ASessionInBasicAndAdvancedView)
{
    // Row order is source, source port, destination, destination port, protocol, direction, in
    // rate, out rate and policy. The cells come out as direction, destination port, sessions,
    // source, source port, destination, protocol, the two rates, the two cumulative counts and
    // policy.
    SessionRecord row = MakeSession({"10.0.0.1", 53, "192.168.1.1", 1500, 17, kDirectionInbound, 1200000, 3, 1234567});
    row.bytesIn = 5000000;
    // Cumulative in is bytesIn minus baseIn: 5,000,000 − 1,000 = 4,999,000, shown with thousands
    // separators. Cumulative out is 7 − 0 = 7.
    row.baseIn = 1000;
    row.bytesOut = 7;
    row.sessionCount = 1;
    // The source port is named only as a well-known port answering a high port; a port whose
    // table entry has no name shows its number.
    const std::vector<std::string> basic{"Inbound",   "1500",      "1",         "10.0.0.1",  "Domain Names", "192.168.1.1",
                                         "UDP",       "1,200,000", "3",         "4,999,000", "7",            "1,234,567"};
    EXPECT_EQ(Cells(row, 0), basic);
    std::vector<std::string> advanced = basic;
    // The advanced view gives the short port name, so only the source port cell differs from the
    // basic row.
    advanced[4] = "dns";
    EXPECT_EQ(Cells(row, 1), advanced);

    // Port 80 is a named well-known port, so the destination takes its name, and source port 53 no
    // longer answers a high port.
    row.dstPort = 80;
    EXPECT_EQ(Cells(row, 0)[1], "HTTP Web");
    EXPECT_EQ(Cells(row, 1)[1], "http");
    EXPECT_EQ(Cells(row, 0)[4], "53");  // towards port 80 the source port stays a number
}

TEST(DisplayColumns, SourcePortNamedOnlyBelow1024TowardsAbove1024)
{
    struct Case {
        std::int32_t srcPort;
        std::int32_t dstPort;
        const char* text;
    };
    // Source 53 is named towards 1025 but not towards 1024. Port 1023 has no table entry, 8080 is
    // not below 1024, and the several marker shows as "...".
    const Case cases[] = {{53, 1025, "Domain Names"}, {53, 1024, "53"}, {1023, 2000, "1023"}, {80, 5000, "HTTP Web"},
                          {8080, 80, "8080"}, {kSeveralSrcPorts, 80, "..."}};
    for (const Case& c : cases) {
        const SessionRecord row = MakeSession({.srcPort = c.srcPort, .dstPort = c.dstPort});
        EXPECT_EQ(Cells(row, 0)[4], c.text) << c.srcPort << " -> " << c.dstPort;
    }
}

TEST(DisplayColumns, SummaryMarkersShowAsSeveral)
{
    SessionRecord row = MakeSession({});
    // Every summarisable field is given its several marker, while the session count stays an
    // ordinary number.
    row.srcAddr = IpAddress::Several();
    row.dstAddr = IpAddress::Several();
    row.dstPort = kSeveralDstPorts;
    row.srcPort = kSeveralSrcPorts;
    row.protocol = kSeveralProtocols;
    row.direction = kSeveralDirections;
    row.policyId = kSeveralPolicies;
    row.sessionCount = 12;
    const auto cells = Cells(row, 0);
    EXPECT_EQ(cells[0], "...");
    EXPECT_EQ(cells[1], "...");
    EXPECT_EQ(cells[2], "12");
    EXPECT_EQ(cells[3], "...");
    EXPECT_EQ(cells[4], "...");
    EXPECT_EQ(cells[5], "...");
    EXPECT_EQ(cells[6], "...");
    // Cell 11 is the policy column; cells 7 to 10 are numbers and keep no marker here.
    EXPECT_EQ(cells[11], "...");
}

TEST(DisplayColumns, DiagnosticColumnsGiveDurationStatusAndSessionId)
{
    struct Case {
        std::int32_t pollsSeen;
        std::uint8_t expiring;
        const char* status;
    };
    // A row seen on one poll reads "New" even when it is expiring. After four polls the expiring
    // flag chooses between "Expiring" and "Active".
    const Case cases[] = {{1, 1, "New"}, {4, 1, "Expiring"}, {4, 0, "Active"}};
    for (const Case& c : cases) {
        SessionRecord row = MakeSession({.direction = kDirectionOutbound, .sessionKey = 0xBEEF01});
        row.pollsSeen = c.pollsSeen;
        row.expiring = c.expiring;
        const auto cells = Cells(row, 1, true);
        // Diagnostics add cells 12 to 14: polls seen, status, and the session key in lower-case
        // hex (0xBEEF01 gives "beef01").
        ASSERT_EQ(cells.size(), kDiagnosticColumnCount);
        EXPECT_EQ(cells[0], "Outbound");
        EXPECT_EQ(cells[12], std::to_string(c.pollsSeen));
        EXPECT_EQ(cells[13], c.status);
        EXPECT_EQ(cells[14], "beef01");
    }
    // Without diagnostics the row has only the display columns.
    EXPECT_EQ(Cells(MakeSession({}), 1, false).size(), kDisplayColumnCount);
    EXPECT_STREQ(DisplayColumnTitles(true)[11], "Policy ID (FortiGate only)");
    EXPECT_EQ(DisplayColumnTitles(false).size(), kDisplayColumnCount);
}

TEST(DisplayColumns, RowColourFromTheLineOfItsPortElseTheTopPortLineElseWhite)
{
    // Each line is port, protocol and colour. The kTopPortLine entry carries the colour used for
    // the top port.
    const GraphLineSet lines({{80, 6, 0x0000FF}, {53, 17, 0x00FF00}, {53, 6, 0xFF0000}, {kTopPortLine, 0, 0x123456}});
    TopPorts top;
    top.in = {8080, 6, 1000};
    struct Case {
        std::int32_t port;
        std::int32_t protocol;
        std::uint32_t colour;
    };
    // The lookup takes the line for the exact port and protocol, then any line of that port, then
    // the top-port line when both port and protocol match top.in, and otherwise white.
    const Case cases[] = {
        {80, 6, 0x0000FF},
        {80, 17, 0x0000FF},    // no line for the pair: the port's line
        {53, 6, 0xFF0000},     // each protocol of a port its own line's colour
        {53, 17, 0x00FF00},
        {8080, 6, 0x123456},   // top port
        {8080, 17, kWhite},    // top port's port, other protocol
        {9999, 6, kWhite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowColour(MakeSession({.dstPort = c.port, .protocol = c.protocol}), lines, top), c.colour)
            << c.port << "/" << c.protocol;
    const GraphLineSet withoutLineZero({{80, 6, 0x0000FF}});
    // With no top-port line in the set, even the top port falls back to white.
    EXPECT_EQ(RowColour(MakeSession({.dstPort = 8080}), withoutLineZero, top), kWhite);
}

}  // namespace
}  // namespace qm
