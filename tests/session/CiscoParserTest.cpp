// The Cisco parsers: version output, configuration names and both connection formats,
// tracked over polls.

#include "session/AddressNameResolver.h"
#include "session/CiscoConnectionLine.h"
#include "session/CiscoParser.h"
#include "session/PollRecordSink.h"
#include "session/SessionEngineObserver.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/SessionEngineDoubles.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qm {
namespace {

using qm::testing::Address;
using qm::testing::TextOf;
using qm::testing::RecordingObserver;
using qm::testing::RecordingSink;

using ::testing::HasSubstr;
using ::testing::Not;
using qm::testing::LogCapture;
using qm::testing::ReadWholeFile;
using qm::testing::ScratchFolder;
using qm::testing::WriteWholeFile;

// Names the two connection listing shapes. Poll sends Older to ParsePIXSessions, which takes the
// validate flag, and Version8 to ParsePIXSessions8, which does not.
enum class Format { Older, Version8 };

// Gives the labels used in SCOPED_TRACE. PortsOutOfRangeAndUnreadableCountsAreToldOncePerPoll also
// uses them as log subfolder names, so each label has to stay usable as a folder name.
const char* FormatName(Format format)
{
    return format == Format::Older ? "older" : "version 8";
}

// Declared ahead so the fixture can declare ExpectEachLineParses with a span of cases before the
// struct is defined further down.
struct LineCase;

// A data folder for capture files and the debug log at full detail, an observer, a sink
// and a name table, wired into a poll context.
class CiscoParserTest : public ::testing::Test {
protected:
    // Draining the event reports first means a test that counts events sees only its own. The
    // context is wired to this fixture's observer and sink, so every parse in a test reports to
    // objects the test can inspect.
    void SetUp() override
    {
        TakeEventReports();
        context.observer = &observer;
        context.recordSink = &sink;
        // Every poll counts as 5 seconds. Rates are byte deltas over this time: (6000 − 1000) / 5
        // = 1000 in TwoPollsGiveRatesAndDropVanishedConnections. After an unread poll the delta
        // spans two polls, so the divisor is 10.
        context.elapsedSeconds = 5;
        // A fixed clock, so a session's firstSeen can be compared to context.now exactly.
        context.now = 1700000000;
        // Capture files are written and read under the scratch folder, named through
        // location.PathOf with this prefix.
        location.folder = folder_.Path();
        location.prefix = "4242";
    }
    // Drained again so a report raised late in one test does not show up in the next.
    void TearDown() override { TakeEventReports(); }

    // Returns everything logged so far. A test that wants only one poll's lines keeps the earlier
    // length and takes the substring after it.
    std::string DebugLog() const { return log_.DebugText(); }

    // Counts every position where the line starts, stepping one character past each match.
    static int Count(const std::string& text, std::string_view line)
    {
        int count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }

    // The text is read from memory, so a single call parses one poll without touching the capture
    // folder. The validate flag reaches only the older parser.
    PollParseResult Poll(Format format, const std::string& text, bool validate = false)
    {
        CaptureLineReader reader = CaptureLineReader::FromText(text);
        return format == Format::Older ? ParsePIXSessions(data, reader, context, validate)
                                       : ParsePIXSessions8(data, reader, context);
    }

    // Places the capture where the Process functions look for it, under the same location and
    // prefix.
    void WriteCapture(const char* baseName, const std::string& text)
    {
        WriteWholeFile(location.PathOf(baseName), text);
    }

    // Flags any count other than one. On an empty list it returns a static default record, so the
    // expectations that follow still run instead of reading an empty list. With several records it
    // returns the first.
    const SessionRecord& Only() const
    {
        EXPECT_EQ(data.liveList.size(), 1u);
        static const SessionRecord none{};
        return data.liveList.empty() ? none : *data.liveList.begin();
    }

    void ExpectEachLineParses(std::span<const LineCase> cases, bool validate);

    // Linear scan that returns the first session matching both destination address and port, or
    // nullptr. Callers assert non-null before dereferencing.
    const SessionRecord* FindByDestination(const char* address, std::int32_t port) const
    {
        for (const SessionRecord& record : data.liveList)
            if (record.dstAddr == Address(address) && record.dstPort == port) return &record;
        return nullptr;
    }

    // Holds the live list and the format flags. They persist between polls, which is what lets
    // tests that never clear it track sessions over several polls.
    CUnitData data;
    // The firewall name table. Connection parsing consults it only when a test sets context.names
    // to it.
    AddressNameResolver names;
    RecordingObserver observer;
    RecordingSink sink;
    PollContext context;
    CaptureLocation location;

private:
    // Declared before log_ so the folder exists when log_'s initializer asks for its path.
    ScratchFolder folder_;
    // The mask takes every level, so debug lines such as "Possible session corruption" are
    // captured.
    LogCapture log_{folder_.Path(), {.tag = "QM1", .mask = qm::testing::kAllLogLevels}};
};

// ---------------------------------------------------------------- version output

std::string VersionOutput(const std::string& versionLine, const std::string& serialLine)
{
    // Builds a version capture with CRLF line ends. It has two lines containing " up ": the unit's
    // own and the failover line. The serial line comes last.
    return versionLine + "\r\n" +
           "Device Manager Version 6.4(5)\r\n"
           "\r\n"
           "edge-fw1 up 12 days 3 hours\r\n"
           "failover cluster up 2 days\r\n"
           "\r\n"
           "Hardware:   ASA5510, 256 MB RAM, CPU 1600 MHz\r\n" +
           serialLine + "\r\n";
}

// For the first four cases the major version is compared with the decode argument. A major version
// at or above it sets the new-format flag, one below it sets the old-format flag: 7 against 8
// gives old, 8 against 8 new, 8 against 9 old, 9 against 8 new. The last two kinds of version line
// clear both flags.
TEST_F(CiscoParserTest, VersionOutputChoosesTheConnectionFormatByMajorVersion)
{
    struct Case {
        const char* versionLine;
        std::int32_t decode;
        const char* firmware;
        bool oldFormat;
        bool newFormat;
    };
    const Case cases[] = {
        {"Cisco Adaptive Security Appliance Software Version 7.2(4)", 8, "7.2(4)", true, false},
        {"Cisco Adaptive Security Appliance Software Version 8.2(5)", 8, "8.2(5)", false, true},
        {"Cisco Adaptive Security Appliance Software Version 8.2(5)", 9, "8.2(5)", true, false},
        {"Cisco Adaptive Security Appliance Software Version 9.12(4)22 <context>", 8, "9.12(4)22", false, true},
        // PIX and FWSM units never set a flag: their connections use the older listing.
        {"Cisco PIX Firewall Version 6.3(5)", 8, "6.3(5)", false, false},
        {"FWSM Firewall Version 3.2(1) <system>", 8, "3.2(1)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.versionLine) + " decode " + std::to_string(c.decode));
        // Both flags start set, so each case proves the parse resets them rather than leaving a
        // stale value.
        data.ciscoOldFormat = true;  // left over from an earlier unit
        data.ciscoNewFormat = true;
        CaptureLineReader reader = CaptureLineReader::FromText(VersionOutput(c.versionLine, "Serial Number: JMX0001"));
        ParsePIXSystem(data, reader, "192.0.2.10", c.decode);
        // The firmware keeps trailing build digits such as "22" but stops before a bracketed word
        // like "<context>".
        EXPECT_EQ(FixedText(data.unit.liveFirmware), c.firmware);
        EXPECT_EQ(data.ciscoOldFormat, c.oldFormat);
        EXPECT_EQ(data.ciscoNewFormat, c.newFormat);
    }
}

TEST_F(CiscoParserTest, VersionOutputFillsTheLiveIdentity)
{
    WriteCapture(kPixVersionFile,
                 VersionOutput("Cisco Adaptive Security Appliance Software Version 8.2(5)", "Serial Number: JMX0001"));
    // Reads the version capture from the location and returns true once it was read. The
    // configured address is stored exactly as passed.
    ASSERT_TRUE(ProcessPIXSystem(data, location, "fw.example.net", kDefaultPixVersionDecode));

    EXPECT_EQ(FixedText(data.unit.configuredAddress), "fw.example.net");
    EXPECT_EQ(FixedText(data.unit.liveModel), "ASA5510");
    EXPECT_EQ(FixedText(data.unit.liveSerial), "JMX0001");
    // The host name is the first word of the first " up " line, so the failover line that follows
    // does not replace it.
    EXPECT_EQ(FixedText(data.unit.hostName), "edge-fw1");  // the first " up " line wins
    const std::string log = DebugLog();
    EXPECT_THAT(log, HasSubstr("Model line <Hardware:   ASA5510, 256 MB RAM, CPU 1600 MHz>"));
    EXPECT_THAT(log, HasSubstr("Cisco data ASA5510, 8.2(5), JMX0001, edge-fw1"));
}

// The same serial line gives different results by version line. The first kind keeps everything
// after the label, including the bracketed part; the second keeps only the first word.
TEST_F(CiscoParserTest, SerialIsTheWholeRestOnlyForAnAsa)
{
    struct Case {
        const char* versionLine;
        const char* serial;
    };
    const Case cases[] = {
        {"Cisco Adaptive Security Appliance Software Version 8.2(5)", "JMX0001 (chassis A)"},
        {"Cisco PIX Firewall Version 6.3(5)", "JMX0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionLine);
        CaptureLineReader reader =
            CaptureLineReader::FromText(VersionOutput(c.versionLine, "Serial Number: JMX0001 (chassis A)"));
        ParsePIXSystem(data, reader, "", kDefaultPixVersionDecode);
        EXPECT_EQ(FixedText(data.unit.liveSerial), c.serial);
    }
}

// With no capture the serial is overwritten with "Unavailable" and both flags are cleared, so
// later polls use the older listing. The summary line is still logged.
TEST_F(CiscoParserTest, MissingVersionCaptureLeavesTheSerialUnavailableAndTheOlderFormat)
{
    data.ciscoNewFormat = true;
    SetFixedText(data.unit.liveSerial, "JMX0001");
    EXPECT_FALSE(ProcessPIXSystem(data, location, "192.0.2.10", kDefaultPixVersionDecode));

    EXPECT_EQ(FixedText(data.unit.liveSerial), "Unavailable");
    EXPECT_FALSE(data.ciscoOldFormat);
    EXPECT_FALSE(data.ciscoNewFormat);
    const std::string log = DebugLog();
    EXPECT_THAT(log, HasSubstr("Error opening file: " + location.PathOf(kPixVersionFile).string()));
    EXPECT_THAT(log, HasSubstr("Cisco data "));
}

// ---------------------------------------------------------------- configuration names

TEST_F(CiscoParserTest, ConfiguredNamesTurnBackIntoAddresses)
{
    // A name added before the parse must be gone after it. Reading the configuration replaces the
    // table rather than adding to it.
    names.AddFirewallAddressItem("stale", "10.9.9.9");  // from the previous poll
    // Cases cover a plain name, a name with a description, an IPv6 address and a description
    // containing a colon. They also cover an invalid IPv6 text, a line with no name word and an
    // indented line. The last three must add nothing, and the indented one shows only lines that
    // start with "name" count.
    WriteCapture(kPixConfigFile,
                 "names\r\n"
                 "name 10.0.0.1 server1\r\n"
                 "name 10.0.0.2 server3 description mail relay\r\n"
                 "name 2001:db8::80 web6\r\n"
                 "name 10.0.0.3 server4 description at 10:30\r\n"
                 "name fe80::zz bad6\r\n"
                 "name 10.0.0.4\r\n"
                 " name 10.0.0.5 indented\r\n");
    ASSERT_TRUE(ProcessPIXConfig(data, location, names));

    EXPECT_EQ(names.LookupFirewallAddressTable("server1"), Address("10.0.0.1"));
    EXPECT_EQ(names.LookupFirewallAddressTable("server3"), Address("10.0.0.2"));
    EXPECT_EQ(names.LookupFirewallAddressTable("server4"), Address("10.0.0.3"));
    EXPECT_EQ(names.LookupFirewallAddressTable("web6"), Address("2001:db8::80"));
    for (const char* unknown : {"stale", "bad6", "indented", ""})
        EXPECT_EQ(names.LookupFirewallAddressTable(unknown), std::nullopt) << unknown;

    // A word that is neither an address nor a configured name is never made an address: the
    // line is malformed, skipped and counted once per poll.
    context.names = &names;
    for (const Format format : {Format::Older, Format::Version8}) {
        SCOPED_TRACE(FormatName(format));
        // Snapshot of the log, so only the text this format's poll adds is searched below.
        const std::string log = DebugLog();
        data.ClearSessions();
        // The first two lines use known names and become sessions. The last two name "server2",
        // which is not configured, and are skipped. In the long listing the fourth line carries
        // the unknown name only inside the translated part, so translated endpoints are checked as
        // well.
        Poll(format, format == Format::Older
                         ? "TCP out server1:80 in 10.1.1.1:1026 idle 0:00:01 Bytes 10 flags UIO\n"
                           "TCP out web6:443 in 2001:db8:1::10:1027 idle 0:00:01 Bytes 10 flags UIO\n"
                           "TCP out server1:80 in server2:1028 idle 0:00:01 Bytes 10 flags UIO\n"
                           "TCP out server1:80 in server2:1029 idle 0:00:01 Bytes 10 flags UIO\n"
                         : "TCP outside:server1/80 (server1/80) inside:10.1.1.1/1026 (203.0.113.5/1026), "
                           "flags UIO, idle 1s, uptime 1s, timeout 1h0m, bytes 10\n"
                           "TCP outside:web6/443 (web6/443) inside:2001:db8:1::10/1027 (2001:db8:1::10/1027), "
                           "flags UIO, idle 1s, uptime 1s, timeout 1h0m, bytes 10\n"
                           "TCP outside:server1/80 (server1/80) inside:server2/1028 (203.0.113.5/1028), "
                           "flags UIO, idle 1s, uptime 1s, timeout 1h0m, bytes 10\n"
                           "TCP outside:server1/80 (server1/80) inside:10.1.1.1/1029 (server2/1029), "
                           "flags UIO, idle 1s, uptime 1s, timeout 1h0m, bytes 10\n");
        ASSERT_EQ(data.liveList.size(), 2u);
        ASSERT_NE(FindByDestination("10.0.0.1", 80), nullptr);
        EXPECT_EQ(FindByDestination("10.0.0.1", 80)->srcAddr, Address("10.1.1.1"));
        ASSERT_NE(FindByDestination("2001:db8::80", 443), nullptr);
        EXPECT_EQ(FindByDestination("2001:db8::80", 443)->srcAddr, Address("2001:db8:1::10"));
        // Taking the substring after the snapshot proves the skip count is reported for this poll,
        // once, as a total of 2.
        const std::string added = DebugLog().substr(log.size());
        EXPECT_THAT(added, HasSubstr(": 2 connection lines with an address that is no IPv4 or IPv6 address nor a "
                                     "configured name skipped"));
        EXPECT_THAT(added, Not(HasSubstr("111.111.111.111")));
    }
}

// A missing configuration capture returns false and also empties the table, so names from an
// earlier read cannot outlive the file.
TEST_F(CiscoParserTest, MissingConfigCaptureEmptiesTheNameTable)
{
    names.AddFirewallAddressItem("server1", "10.0.0.1");
    EXPECT_FALSE(ProcessPIXConfig(data, location, names));
    EXPECT_EQ(names.LookupFirewallAddressTable("server1"), std::nullopt);
    EXPECT_THAT(DebugLog(), HasSubstr("Error opening file: " + location.PathOf(kPixConfigFile).string()));
}

// ---------------------------------------------------------------- connection lines

struct LineCase {
    // Shown in the trace to tell failing cases apart.
    const char* note;
    Format format;
    const char* line;
    // Expected canonical text of the destination. The parser may swap the listed endpoints, so
    // this is not always the first address on the line.
    const char* dstText;
    std::int32_t dstPort;
    const char* srcText;
    std::int32_t srcPort;
    std::uint64_t bytesOut;
    std::uint64_t bytesIn;
    std::int32_t direction;
    // The cases expect 1 for the lines tied to port 21 or 20: control to port 21, data to port 20
    // with flag E, source port 21 with flag P, and the IPv6 line to port 21. Every other line
    // expects 0.
    std::uint32_t sessionKey;
};

// Each address is checked twice. The text check catches formatting, for example a zero-padded
// group printed as "2001:db8:1::". The Address check catches the value itself.
void ExpectFields(const LineCase& c, const SessionRecord& s)
{
    EXPECT_EQ(TextOf(s.dstAddr), c.dstText);
    EXPECT_EQ(s.dstAddr, Address(c.dstText));
    EXPECT_EQ(s.dstPort, c.dstPort);
    EXPECT_EQ(TextOf(s.srcAddr), c.srcText);
    EXPECT_EQ(s.srcAddr, Address(c.srcText));
    EXPECT_EQ(s.srcPort, c.srcPort);
    EXPECT_EQ(s.bytesOut, c.bytesOut);
    EXPECT_EQ(s.bytesIn, c.bytesIn);
    EXPECT_EQ(s.direction, c.direction);
    // Interfaces follow the direction: 1/0 outbound, 0/1 inbound.
    EXPECT_EQ(s.inIfIndex, c.direction == kDirectionOutbound ? 1 : 0);
    EXPECT_EQ(s.outIfIndex, c.direction == kDirectionOutbound ? 0 : 1);
    EXPECT_EQ(s.sessionKey, c.sessionKey);
}

// Each line alone in a poll of its own gives one session with the case's fields.
void CiscoParserTest::ExpectEachLineParses(std::span<const LineCase> cases, bool validate)
{
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(FormatName(c.format)) + ": " + c.note);
        // Cleared before each case so sessions from earlier lines cannot be updated instead of
        // added.
        data.ClearSessions();
        // A CRLF is appended so every case also proves the line end is stripped before fields are
        // read.
        const PollParseResult result = Poll(c.format, std::string(c.line) + "\r\n", validate);
        EXPECT_TRUE(result.Succeeded());
        EXPECT_EQ(result.sessionsParsed, 1);
        ExpectFields(c, Only());
    }
}

TEST_F(CiscoParserTest, ConnectionLinesGiveAddressesPortsBytesDirectionAndKey)
{
    // Older-format cases. Flag B swaps the endpoints and books the bytes inbound. ICMP's port 0
    // becomes 8. A second " bytes " field overrides the first. A translated address in parentheses
    // is ignored. A "FLAGS - UIOB" tail on the same line counts like a joined continuation.
    const LineCase cases[] = {
        {"outbound", Format::Older, "TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 Bytes 1774 flags UIO",
         "64.101.68.161", 23, "10.1.1.15", 1026, 1774, 0, kDirectionOutbound, 0},
        {"B: opened from outside, numeric addresses swapped too", Format::Older,
         "TCP out 198.51.100.20:80 in 10.1.1.20:2048 idle 0:00:03 Bytes 5120 flags UIOB", "10.1.1.20", 2048,
         "198.51.100.20", 80, 0, 5120, kDirectionInbound, 0},
        {"FTP control to port 21", Format::Older,
         "TCP out 198.51.100.21:21 in 10.1.1.21:3000 idle 0:00:01 Bytes 900 flags UIO",
         "198.51.100.21", 21, "10.1.1.21", 3000, 900, 0, kDirectionOutbound, 1},
        {"FTP data, flag E", Format::Older,
         "TCP out 198.51.100.21:20 in 10.1.1.21:3001 idle 0:00:01 Bytes 80000 flags UIOE",
         "198.51.100.21", 20, "10.1.1.21", 3001, 80000, 0, kDirectionOutbound, 1},
        {"source port 21, flag P", Format::Older,
         "TCP out 198.51.100.22:4000 in 10.1.1.22:21 idle 0:00:01 Bytes 1 flags P",
         "198.51.100.22", 4000, "10.1.1.22", 21, 1, 0, kDirectionOutbound, 1},
        {"ICMP shows port 8", Format::Older, "ICMP out 198.51.100.23:0 in 10.1.1.23:512 idle 0:00:00 bytes 84",
         "198.51.100.23", 8, "10.1.1.23", 512, 84, 0, kDirectionOutbound, 0},
        {"the later \" bytes \" wins", Format::Older,
         "UDP out 198.51.100.24:53 in 10.1.1.24:5353 idle 0:00:02 Bytes 7 bytes 99 flags -", "198.51.100.24", 53,
         "10.1.1.24", 5353, 99, 0, kDirectionOutbound, 0},
        {"translated address in parentheses", Format::Older,
         "TCP out 198.51.100.25(203.0.113.25):8080 in 10.1.1.25:4000 idle 0:00:02 Bytes 3 flags UIO", "198.51.100.25",
         8080, "10.1.1.25", 4000, 3, 0, kDirectionOutbound, 0},
        {"joined continuation", Format::Older,
         "TCP out 198.51.100.26:443 in 10.1.1.26:4001 idle 0:00:02 Bytes 12 FLAGS - UIOB", "10.1.1.26", 4001,
         "198.51.100.26", 443, 0, 12, kDirectionInbound, 0},

        {"outbound", Format::Version8,
         "TCP outside:198.51.100.7/443 (198.51.100.7/443) inside:10.1.1.5/51234 (203.0.113.5/51234), flags UIO, "
         "idle 0s, uptime 3m2s, timeout 1h0m, bytes 12345",
         "198.51.100.7", 443, "10.1.1.5", 51234, 12345, 0, kDirectionOutbound, 0},
        {"B: opened from outside", Format::Version8,
         "TCP outside:198.51.100.8/50000 (198.51.100.8/50000) dmz:10.2.2.8/443 (203.0.113.8/443), flags UIOB, "
         "idle 2s, uptime 10s, timeout 1h0m, bytes 777",
         "10.2.2.8", 443, "198.51.100.8", 50000, 0, 777, kDirectionInbound, 0},
        {"FTP control to port 21", Format::Version8,
         "TCP outside:198.51.100.21/21 (198.51.100.21/21) inside:10.1.1.21/3000 (203.0.113.21/3000), flags UIO, "
         "idle 0s, uptime 1s, timeout 1h0m, bytes 5",
         "198.51.100.21", 21, "10.1.1.21", 3000, 5, 0, kDirectionOutbound, 1},
        {"FTP data, flag E", Format::Version8,
         "TCP outside:198.51.100.21/20 (198.51.100.21/20) inside:10.1.1.21/3001 (203.0.113.21/3001), flags UIOE, "
         "idle 0s, uptime 1s, timeout 1h0m, bytes 6",
         "198.51.100.21", 20, "10.1.1.21", 3001, 6, 0, kDirectionOutbound, 1},
        {"ICMP shows port 8 on both ends", Format::Version8,
         "ICMP outside:198.51.100.9/0 (198.51.100.9/0) inside:10.1.1.9/512 (203.0.113.9/512), flags , idle 0s, "
         "uptime 1s, timeout 2s, bytes 84",
         "198.51.100.9", 8, "10.1.1.9", 8, 84, 0, kDirectionOutbound, 0},
    };
    // Validation is off, so these cases test field extraction only.
    ExpectEachLineParses(cases, false);
}

// IPv6 endpoints in every form the units print: the long listing takes the address up to
// the "/"; the older format splits the address from its port at the last ":", with the
// address bare or in brackets.
TEST_F(CiscoParserTest, IPv6ConnectionLinesInEveryForm)
{
    // An address ending in "::" written as "2001:db8:::21" splits at the last colon, into
    // "2001:db8::" and port 21. The fully written zero groups of the padded case come out in short
    // form. The IPv4-mapped form keeps its dotted tail.
    const LineCase cases[] = {
        {"bare, port after the last colon", Format::Older,
         "TCP out 2001:db8::5:443 in 2001:db8:1::10:51234 idle 0:00:01 Bytes 1774 flags UIO", "2001:db8::5", 443,
         "2001:db8:1::10", 51234, 1774, 0, kDirectionOutbound, 0},
        {"bracketed", Format::Older,
         "TCP out [2001:db8::6]:80 in [2001:db8:1::11]:1026 idle 0:00:01 bytes 10 flags UIOB", "2001:db8:1::11", 1026,
         "2001:db8::6", 80, 0, 10, kDirectionInbound, 0},
        {"padded columns, link-local and a trailing zero group", Format::Older,
         "UDP outside  fe80::2e0:b6ff:fe01:3b7a:53 inside  2001:db8:1:0:0:0:0:0:5353, idle 0:00:04, bytes 7731, "
         "flags -",
         "fe80::2e0:b6ff:fe01:3b7a", 53, "2001:db8:1::", 5353, 7731, 0, kDirectionOutbound, 0},
        {"an address ending in \"::\"", Format::Older,
         "TCP out 2001:db8:::21 in 2001:db8:1::12:3000 idle 0:00:01 Bytes 9 flags UIO", "2001:db8::", 21,
         "2001:db8:1::12", 3000, 9, 0, kDirectionOutbound, 1},
        {"IPv4-mapped form", Format::Older,
         "TCP out ::ffff:198.51.100.7:443 in 2001:db8:1::13:4000 idle 0:00:01 Bytes 5 flags UIO",
         "::ffff:198.51.100.7", 443, "2001:db8:1::13", 4000, 5, 0, kDirectionOutbound, 0},

        {"outbound", Format::Version8,
         "TCP outside:2001:db8::5/443 (2001:db8::5/443) inside:2001:db8:1::10/51234 (2001:db8:1::10/51234), "
         "flags UIO, idle 0s, uptime 3m2s, timeout 1h0m, bytes 12345",
         "2001:db8::5", 443, "2001:db8:1::10", 51234, 12345, 0, kDirectionOutbound, 0},
        {"B: opened from outside, the unit's blank after the interface name", Format::Version8,
         "TCP outside: 2001:db8::8/50000 (2001:db8::8/50000)  dmz: 2001:db8:2::8/443 (2001:db8:2::8/443), "
         "flags UIOB, idle 2s, uptime 10s, timeout 1h0m, bytes 777",
         "2001:db8:2::8", 443, "2001:db8::8", 50000, 0, 777, kDirectionInbound, 0},
        {"bracketed", Format::Version8,
         "UDP outside:[2001:db8::53]/53 ([2001:db8::53]/53) inside:[2001:db8:1::14]/5353 ([2001:db8:1::14]/5353), "
         "flags -, idle 0s, uptime 1s, timeout 2m, bytes 300",
         "2001:db8::53", 53, "2001:db8:1::14", 5353, 300, 0, kDirectionOutbound, 0},
        {"NAT64: IPv4 outside, IPv6 inside", Format::Version8,
         "TCP outside:198.51.100.7/443 (64:ff9b::c633:6407/443) inside:2001:db8:1::15/40000 "
         "(203.0.113.5/40000), flags UIO, idle 0s, uptime 1s, timeout 1h0m, bytes 42",
         "198.51.100.7", 443, "2001:db8:1::15", 40000, 42, 0, kDirectionOutbound, 0},
    };
    // Here validation is on, so every IPv6 shape must also pass the shape check.
    ExpectEachLineParses(cases, true);
    // The translated addresses of the long listing are IPv6 ones too.
    data.ClearSessions();
    // cases[8] is the NAT64 line. One session mixes families: the real destination is IPv4 while
    // its translated form is IPv6, and the real source is IPv6 while its translated form is IPv4.
    Poll(Format::Version8, std::string(cases[8].line) + "\n");
    EXPECT_EQ(Only().mappedDstAddr, Address("64:ff9b::c633:6407"));
    EXPECT_EQ(Only().mappedSrcAddr, Address("203.0.113.5"));
}

TEST_F(CiscoParserTest, Version8KeepsMappedAddresses)
{
    Poll(Format::Version8,
         "UDP outside:198.51.100.7/53 (198.51.100.70/5353) inside:10.1.1.5/40000 (203.0.113.5/61000), flags -, "
         "idle 0s, uptime 1s, timeout 2m, bytes 300\n");
    const SessionRecord& s = Only();
    EXPECT_EQ(s.mappedDstAddr, Address("198.51.100.70"));
    EXPECT_EQ(s.mappedDstPort, 5353);
    EXPECT_EQ(s.mappedSrcAddr, Address("203.0.113.5"));
    EXPECT_EQ(s.mappedSrcPort, 61000);
    EXPECT_EQ(s.protocol, kProtocolUdp);
}

// Translated addresses repeat from line to line (port address translation); each line still
// gets its own, whether it repeats the line before's or not.
TEST_F(CiscoParserTest, Version8MappedAddressesFollowEachLine)
{
    // Lines two and three share a translated destination and lines three and five a translated
    // source. Line four switches the source to IPv6 before line five returns to IPv4. Each session
    // must carry exactly what its own line shows.
    Poll(Format::Version8,
         "TCP outside:198.51.100.1/80 (198.51.100.1/80) inside:10.1.1.1/1001 (203.0.113.5/2001), flags UIO, "
         "idle 0s, uptime 1s, timeout 1h0m, bytes 1\n"
         "TCP outside:198.51.100.2/80 (192.0.2.80/80) inside:10.1.1.2/1002 (203.0.113.5/2002), flags UIO, "
         "idle 0s, uptime 1s, timeout 1h0m, bytes 2\n"
         "TCP outside:198.51.100.3/80 (192.0.2.80/80) inside:10.1.1.3/1003 (203.0.113.9/2003), flags UIO, "
         "idle 0s, uptime 1s, timeout 1h0m, bytes 3\n"
         "TCP outside:198.51.100.4/80 (198.51.100.4/80) inside:10.1.1.4/1004 (2001:db8::5/2004), flags UIO, "
         "idle 0s, uptime 1s, timeout 1h0m, bytes 4\n"
         "TCP outside:198.51.100.5/80 (198.51.100.5/80) inside:10.1.1.5/1005 (203.0.113.9/2005), flags UIO, "
         "idle 0s, uptime 1s, timeout 1h0m, bytes 5\n");
    const struct {
        const char* destination;
        const char* mappedDestination;
        const char* mappedSource;
    } expected[] = {
        {"198.51.100.1", "198.51.100.1", "203.0.113.5"}, {"198.51.100.2", "192.0.2.80", "203.0.113.5"},
        {"198.51.100.3", "192.0.2.80", "203.0.113.9"},   {"198.51.100.4", "198.51.100.4", "2001:db8::5"},
        {"198.51.100.5", "198.51.100.5", "203.0.113.9"},
    };
    // Five sessions: shared translated addresses merge nothing, because the real endpoints differ.
    ASSERT_EQ(data.liveList.size(), std::size(expected));
    for (const auto& row : expected) {
        SCOPED_TRACE(row.destination);
        const SessionRecord* session = FindByDestination(row.destination, 80);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->mappedDstAddr, Address(row.mappedDestination));
        EXPECT_EQ(session->mappedSrcAddr, Address(row.mappedSource));
    }
}

TEST_F(CiscoParserTest, FirewallItselfAsSecondEndpoint)
{
    struct Case {
        Format format;
        const char* line;
        std::uint8_t toFirewall;
    };
    const Case cases[] = {
        {Format::Older, "TCP out 198.51.100.9:51000 NP Identity Ifc 192.0.2.1:22 idle 0:00:09 Bytes 4000 flags UIO", 0},
        {Format::Version8,
         "TCP outside:198.51.100.9/51000 (198.51.100.9/51000) NP Identity Ifc:192.0.2.1/22 (192.0.2.1/22), "
         "flags UIO, idle 1s, uptime 2m, timeout 1h0m, bytes 4000",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.format));
        data.ClearSessions();
        Poll(c.format, std::string(c.line) + "\n", true);
        const SessionRecord& s = Only();
        EXPECT_EQ(s.dstAddr, Address("198.51.100.9"));
        EXPECT_EQ(s.dstPort, 51000);
        EXPECT_EQ(s.srcAddr, Address("192.0.2.1"));
        EXPECT_EQ(s.srcPort, 22);
        EXPECT_EQ(s.bytesOut, 4000u);
        EXPECT_EQ(s.toFirewall, c.toFirewall);
    }
}

TEST_F(CiscoParserTest, EspAndGreAreConnectionsOnlyInTheVersion8Format)
{
    const std::string text =
        "ESP outside:198.51.100.30/0 (198.51.100.30/0) NP Identity Ifc:192.0.2.1/0 (192.0.2.1/0), flags , "
        "idle 0s, uptime 5m, timeout 30s, bytes 9000\n"
        "GRE outside:198.51.100.31/0 (198.51.100.31/0) inside:10.1.1.31/0 (203.0.113.31/0), flags , "
        "idle 0s, uptime 5m, timeout 2m, bytes 500\n";
    // The older parser does not take ESP or GRE lines at all, so none is counted and nothing is
    // added.
    EXPECT_EQ(Poll(Format::Older, text).sessionsParsed, 0);
    EXPECT_TRUE(data.liveList.empty());

    // The long listing keeps them with their port 0 as listed, unlike ICMP, whose port 0 becomes
    // 8.
    EXPECT_EQ(Poll(Format::Version8, text).sessionsParsed, 2);
    ASSERT_NE(FindByDestination("198.51.100.30", 0), nullptr);
    EXPECT_EQ(FindByDestination("198.51.100.30", 0)->protocol, kProtocolEsp);
    ASSERT_NE(FindByDestination("198.51.100.31", 0), nullptr);
    EXPECT_EQ(FindByDestination("198.51.100.31", 0)->protocol, kProtocolGre);
}

TEST_F(CiscoParserTest, ChooserFollowsTheVersionFlag)
{
    // Only the version 8 parser counts this ESP line, so the count shows which parser the chooser
    // picked.
    const std::string espLine =
        "ESP outside:198.51.100.30/0 (198.51.100.30/0) inside:10.1.1.30/0 (203.0.113.30/0), flags , idle 0s, "
        "uptime 5m, timeout 30s, bytes 9000\n";
    for (const bool newFormat : {false, true}) {
        data.ciscoNewFormat = newFormat;
        CaptureLineReader reader = CaptureLineReader::FromText(espLine);
        // Both the in-memory chooser and the file-reading one follow data.ciscoNewFormat alone.
        EXPECT_EQ(ParseCiscoSessions(data, reader, context, true).sessionsParsed, newFormat ? 1 : 0);
        WriteCapture(kPixConnectionFile, espLine);
        EXPECT_EQ(ProcessCiscoSessions(data, location, context, true).sessionsParsed, newFormat ? 1 : 0);
    }
}

// ---------------------------------------------------------------- addresses that are not addresses

TEST_F(CiscoParserTest, AddressWordsThatAreNoAddressesMakeTheLineMalformed)
{
    // A 16-character token must not become the valid address its first 15 characters spell,
    // nor a name or a mangled IPv6 text any address at all; with or without a name table.
    const std::string lines = "TCP out 192.168.100.2001:80 in 10.1.1.1:1026 idle 0:00:01 Bytes 10 flags UIO\n"
                              "TCP out 198.51.100.1:80 in server9:1026 idle 0:00:01 Bytes 10 flags UIO\n"
                              "TCP out 2001:db8::zz:80 in 10.1.1.2:1026 idle 0:00:01 Bytes 10 flags UIO\n"
                              "TCP out 198.51.100.2:80 in 10.1.1.3:1026 idle 0:00:01 Bytes 10 flags UIO\n";
    // The result must not depend on whether a name table is present. Of the four lines only the
    // last holds real addresses. The first has a 16-character token that must not be cut to 15,
    // the second an unknown name, the third an IPv6 text with non-hex digits.
    for (const bool withNames : {false, true}) {
        SCOPED_TRACE(withNames ? "with names" : "without names");
        context.names = withNames ? &names : nullptr;
        data.ClearSessions();
        Poll(Format::Older, lines);
        EXPECT_EQ(Only().dstAddr, Address("198.51.100.2"));
    }
    // Two polls, one summary each, each reporting the same 3 skipped lines.
    EXPECT_EQ(Count(DebugLog(), "ProcessPIXSessions: 3 connection lines with an address that is no IPv4 or IPv6 "
                                "address nor a configured name skipped"),
              2);
}

// ---------------------------------------------------------------- older format: validation and continuation

TEST(CiscoOlderLineShapeTest, ValidationAcceptsOnlyTheListedShape)
{
    // Stands apart from the fixture: it calls the shape check directly, after picking the protocol
    // with CiscoConnectionProtocol.
    struct Case {
        const char* line;
        bool wellFormed;
    };
    // Only ICMP may end after idle, with or without a byte count. Other protocols need a flags
    // field, while a Bytes field before it is optional. Each endpoint needs both address and port,
    // and the idle, in/out and flags keywords must be present. The last case, two lines run
    // together, must fail.
    const Case cases[] = {
        {"TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 Bytes 1774 flags UIO", true},
        {"TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 bytes 1774 FLAGS - UIO", true},
        {"TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 flags UIO", true},
        {"TCP out 64.101.68.161:23 NP Identity Ifc 192.0.2.1:22 idle 0:00:01 Bytes 5 flags UIO", true},
        {"ICMP out 198.51.100.1:0 in 10.1.1.5:512 idle 0:00:00", true},
        {"ICMP out 198.51.100.1:0 in 10.1.1.5:512 idle 0:00:00 bytes 84", true},
        {"TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01", false},          // only ICMP may end here
        {"TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 Bytes 1774", false},
        {"ICMP out 198.51.100.1:0 in 10.1.1.5:512 idle 0:00:00 bytes", false},       // bytes without value
        {"TCP out 64.101.68.161:23 in 10.1.1.15 idle 0:00:01 Bytes 1774 flags UIO", false},
        {"TCP out 64.101.68.161: in 10.1.1.15:1026 idle 0:00:01 Bytes 1774 flags UIO", false},
        {"TCP out :23 in 10.1.1.15:1026 idle 0:00:01 Bytes 1774 flags UIO", false},
        {"TCP out 64.101.68.161:23 in 10.1.1.15:1026 Bytes 1774 flags UIO", false},  // no idle
        {"TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 Bytes 1774 UIO", false},
        {"TCP 64.101.68.161:23 10.1.1.15:1026 idle 0:00:01 Bytes 1774 flags UIO", false},
        {"TCP out 64.101.68.161:23 in 10.1.1.15:10TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01", false},
    };
    for (const Case& c : cases) {
        const std::string_view line = c.line;
        EXPECT_EQ(IsWellFormedOlderConnectionLine(line, CiscoConnectionProtocol(line, false)), c.wellFormed) << line;
    }
}

TEST_F(CiscoParserTest, CorruptOlderLineIsSkippedOnlyWhenValidating)
{
    // The first line has no source port.
    const std::string text =
        "TCP out 198.51.100.40:80 in 10.1.1.40 idle 0:00:03 Bytes 5120 flags UIO\n"
        "TCP out 198.51.100.41:80 in 10.1.1.41:2041 idle 0:00:03 Bytes 10 flags UIO\n";

    // With validation the broken line is skipped and logged with its text, and only the second
    // session is kept.
    const PollParseResult checked = Poll(Format::Older, text, true);
    EXPECT_EQ(checked.sessionsParsed, 1);
    EXPECT_EQ(data.liveList.size(), 1u);
    EXPECT_NE(FindByDestination("198.51.100.41", 80), nullptr);
    EXPECT_THAT(DebugLog(), HasSubstr("Possible session corruption:TCP out 198.51.100.40:80 in 10.1.1.40 idle"));

    // Without validation the same line still becomes a session, with source port 0 and its byte
    // count. The list is not cleared first, so the second poll updates the earlier session.
    const PollParseResult unchecked = Poll(Format::Older, text, false);
    EXPECT_EQ(unchecked.sessionsParsed, 2);
    const SessionRecord* corrupt = FindByDestination("198.51.100.40", 80);
    ASSERT_NE(corrupt, nullptr);
    EXPECT_EQ(corrupt->srcAddr, Address("10.1.1.40"));
    EXPECT_EQ(corrupt->srcPort, 0);
    EXPECT_EQ(corrupt->bytesOut, 5120u);
}

TEST_F(CiscoParserTest, FlagsContinuationLineJoinsTheConnectionAbove)
{
    // A line starting " FLAGS - " completes the connection above it. Only the first such line
    // after a connection joins; a second one is ignored. The lowercase " flags - B" is not a
    // continuation, so the third connection stays outbound. No corruption is logged, so lines
    // without flags are checked only after joining.
    const std::string text =
        "TCP out 198.51.100.50:80 in 10.1.1.50:2050 idle 0:00:03 Bytes 5120 \r\n"
        " FLAGS - UIOB\r\n"
        "TCP out 198.51.100.51:443 in 10.1.1.51:2051 idle 0:00:03 Bytes 100\r\n"
        " FLAGS - UIOB\r\n"
        " FLAGS - UIO\r\n"  // a second continuation belongs to nothing
        "TCP out 198.51.100.52:443 in 10.1.1.52:2052 idle 0:00:03 Bytes 7 flags UIO\r\n"
        " flags - B\r\n";   // not a continuation
    EXPECT_EQ(Poll(Format::Older, text, true).sessionsParsed, 3);
    EXPECT_THAT(DebugLog(), Not(HasSubstr("Possible session corruption")));

    // B arrives through the continuation, so the endpoints are swapped: the listed outside address
    // is found as the source and the bytes are counted in.
    for (const char* inbound : {"198.51.100.50", "198.51.100.51"}) {
        SCOPED_TRACE(inbound);
        const SessionRecord* s = nullptr;
        for (const SessionRecord& record : data.liveList)
            if (record.srcAddr == Address(inbound)) s = &record;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->direction, kDirectionInbound);
        EXPECT_GT(s->bytesIn, 0u);
        EXPECT_EQ(s->bytesOut, 0u);
    }
    const SessionRecord* outbound = FindByDestination("198.51.100.52", 443);
    ASSERT_NE(outbound, nullptr);
    EXPECT_EQ(outbound->direction, kDirectionOutbound);
}

TEST_F(CiscoParserTest, LinesLongerThanTheOld500ByteBufferAreReadWhole)
{
    // Each field that matters stands well past character 500 of its line, and would have
    // been lost or misread had the line been cut into 499-character reads.
    const std::string padding(700, ' ');
    // The count sits past character 700 of the first line, and the B of the continuation past
    // character 600 of the second.
    const std::string older = "TCP out 198.51.100.60:80 in 10.1.1.60:2060 idle 0:00:03" + padding + "Bytes 5120 \n" +
                              " FLAGS - " + std::string(600, 'U') + "B\n";
    EXPECT_EQ(Poll(Format::Older, older, true).sessionsParsed, 1);
    const SessionRecord& joined = Only();
    EXPECT_EQ(joined.direction, kDirectionInbound);
    EXPECT_EQ(joined.srcAddr, Address("198.51.100.60"));
    EXPECT_EQ(joined.bytesIn, 5120u);

    data.ClearSessions();
    const std::string version8 =
        "TCP outside:198.51.100.61/443 (198.51.100.61/443) inside:10.1.1.61/2061 (203.0.113.61/2061), flags UIO," +
        padding + "idle 0s, uptime 1s, timeout 1h0m, bytes 98765\n";
    EXPECT_EQ(Poll(Format::Version8, version8).sessionsParsed, 1);
    EXPECT_EQ(Only().bytesOut, 98765u);
    EXPECT_THAT(DebugLog(), Not(HasSubstr("Parsing problem")));

    // A 600-character name is stored whole, and the lookup by that whole name finds the address.
    const std::string longName(600, 'n');
    CaptureLineReader config = CaptureLineReader::FromText("name 10.1.1.77 " + longName + "\n");
    ParsePIXConfig(data, config, names);
    EXPECT_EQ(names.LookupFirewallAddressTable(longName), Address("10.1.1.77"));

    // The version text is padded on both sides and still yields the firmware and the format flag.
    CaptureLineReader version = CaptureLineReader::FromText(
        padding + "Cisco Adaptive Security Appliance Software Version 8.2(5)" + padding + "\n");
    ParsePIXSystem(data, version, "", kDefaultPixVersionDecode);
    EXPECT_EQ(FixedText(data.unit.liveFirmware), "8.2(5)");
    EXPECT_TRUE(data.ciscoNewFormat);
}

// ---------------------------------------------------------------- version 8 problems

TEST_F(CiscoParserTest, Version8LineWithoutMappedAddressesIsLoggedAndNotAdded)
{
    // Three lines: a complete one, one lacking the parenthesised translated endpoints, and one
    // lacking the byte count.
    const std::string good =
        "TCP outside:198.51.100.7/443 (198.51.100.7/443) inside:10.1.1.5/51234 (203.0.113.5/51234), flags UIO, "
        "idle 0s, uptime 3m2s, timeout 1h0m, bytes 12345\n";
    const std::string unmapped =
        "TCP outside:198.51.100.8/443 inside:10.1.1.8/51000, flags UIO, idle 0s, uptime 1s, timeout 1h0m, "
        "bytes 10\n";
    const std::string noBytes =
        "UDP outside:198.51.100.9/53 (198.51.100.9/53) inside:10.1.1.9/5300 (203.0.113.9/5300), flags -, idle 0s\n";

    const PollParseResult result = Poll(Format::Version8, good + unmapped + noBytes);
    // The count includes the two problem lines even though neither becomes a session. A line
    // without a count is added only if its session is already tracked; compare
    // LineWithoutAReadableCountKeepsItsSessionAndItsCounter.
    EXPECT_EQ(result.sessionsParsed, 3);
    EXPECT_EQ(data.liveList.size(), 1u);
    const std::string log = DebugLog();
    EXPECT_THAT(log,
                HasSubstr("Parsing problem with version 8+ session, ref[14]: TCP outside:198.51.100.8/443 inside"));
    EXPECT_THAT(log, HasSubstr("Parsing problem with version 8+ session, ref[14]: UDP outside:198.51.100.9/53"));
    const std::vector<std::string> events = TakeEventReports();
    // Two problem lines, one event: the event is raised at most once per poll.
    EXPECT_EQ(std::count(events.begin(), events.end(), "ParsingProblemWithVersion8Session"), 1);

    // A clean file reports nothing.
    Poll(Format::Version8, good);
    // TakeEventReports just above drained the earlier event, so this checks that the clean poll
    // adds none.
    EXPECT_TRUE(TakeEventReports().empty());
}

// ---------------------------------------------------------------- counts, ports, blanks, junk

TEST_F(CiscoParserTest, LineWithoutAReadableCountKeepsItsSessionAndItsCounter)
{
    const std::string v8Endpoints =
        "TCP outside:198.51.100.7/443 (198.51.100.7/443) inside:10.1.1.5/51234 (203.0.113.5/51234), flags ";
    struct Case {
        const char* note;
        Format format;
        std::string before;  // count 1,000,000
        std::string unread;
        std::string after;   // count 1,010,000, ten seconds after the first
        bool inbound;
    };
    // Builds an older-format line from a count field, which may be empty, and a flag set.
    const auto older = [](const char* count, const char* flags) {
        return std::string("TCP out 198.51.100.7:443 in 10.1.1.5:51234 idle 0:00:01 ") + count + " flags " + flags;
    };
    // Each case reads 1,000,000 bytes, then a line without a readable count (missing, too large
    // for 64 bits, or not a number), then 1,010,000. Cases with flag B count inbound.
    const Case cases[] = {
        {"older, no count", Format::Older, older("Bytes 1000000", "UIO"), older("", "UIO"), older("Bytes 1010000", "UIO"),
         false},
        {"older, count beyond 64 bits", Format::Older, older("bytes 1000000", "UIO"),
         older("bytes 99999999999999999999", "UIO"), older("bytes 1010000", "UIO"), false},
        {"older, count no number", Format::Older, older("Bytes 1000000", "UIOB"), older("Bytes n/a", "UIOB"),
         older("Bytes 1010000", "UIOB"), true},
        {"version 8, no count (problem 14)", Format::Version8, v8Endpoints + "UIO, idle 0s, bytes 1000000",
         v8Endpoints + "UIO, idle 0s", v8Endpoints + "UIO, idle 0s, bytes 1010000", false},
        {"version 8 inbound, no count: still found", Format::Version8, v8Endpoints + "UIOB, idle 0s, bytes 1000000",
         v8Endpoints + "UIOB, idle 0s", v8Endpoints + "UIOB, idle 0s, bytes 1010000", true},
        {"version 8, count beyond 64 bits", Format::Version8, v8Endpoints + "UIO, idle 0s, bytes 1000000",
         v8Endpoints + "UIO, idle 0s, bytes 18446744073709551616", v8Endpoints + "UIO, idle 0s, bytes 1010000",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        data.ClearSessions();
        // The three polls run on the same data without clearing, so the middle poll has to update
        // an existing session.
        for (const std::string* line : {&c.before, &c.unread, &c.after}) {
            ASSERT_TRUE(Poll(c.format, *line + "\n", true).Succeeded());
            ASSERT_EQ(data.liveList.size(), 1u) << "the session stays through the unread poll";
            if (line == &c.unread) {
                // The unread poll leaves the counter at the earlier reading and reports no rate,
                // rather than treating the missing count as zero.
                EXPECT_EQ(Only().bytesIn + Only().bytesOut, 1000000u) << "the unread poll moves no counter";
                EXPECT_EQ(Only().rateIn + Only().rateOut, 0u);
            }
        }
        const SessionRecord& s = Only();
        // The unread poll still counts as a sighting, so three polls give 3.
        EXPECT_EQ(s.pollsSeen, 3);
        // Each poll adds 5 seconds. The unread poll's time carries over, so the last poll divides
        // (1,010,000 − 1,000,000) by 10: 10,000 / 10 = 1000.
        EXPECT_EQ(c.inbound ? s.rateIn : s.rateOut, 1000u) << "10,000 bytes over the 10 seconds since the reading";
        EXPECT_EQ(c.inbound ? CumulativeIn(s) : CumulativeOut(s), 10000u);
    }
}

TEST_F(CiscoParserTest, PortsOutOfRangeAndUnreadableCountsAreToldOncePerPoll)
{
    // The ports are 70000 and -1, which are out of range, and 65535 and 0, which are the valid
    // edges. The last two lines have a 20-digit count and a count of "x".
    const std::string older =
        "TCP out 198.51.100.1:70000 in 10.1.1.1:1000 idle 0:00:01 Bytes 5 flags UIO\n"
        "TCP out 198.51.100.2:80 in 10.1.1.2:-1 idle 0:00:01 Bytes 5 flags UIO\n"
        "TCP out 198.51.100.3:65535 in 10.1.1.3:0 idle 0:00:01 Bytes 5 flags UIO\n"
        "TCP out 198.51.100.4:80 in 10.1.1.4:1004 idle 0:00:01 Bytes 99999999999999999999 flags UIO\n"
        "TCP out 198.51.100.5:80 in 10.1.1.5:1005 idle 0:00:01 Bytes x flags UIO\n";
    const std::string version8 =
        "TCP outside:198.51.100.1/65536 (198.51.100.1/80) inside:10.1.1.1/1000 (203.0.113.1/1000), flags UIO, "
        "bytes 5\n"
        "TCP outside:198.51.100.2/80 (198.51.100.2/80) inside:10.1.1.2/1002 (203.0.113.2/99999), flags UIO, "
        "bytes 5\n"
        "TCP outside:198.51.100.3/65535 (198.51.100.3/65535) inside:10.1.1.3/0 (203.0.113.3/0), flags UIO, "
        "bytes 5\n"
        "TCP outside:198.51.100.4/80 (198.51.100.4/80) inside:10.1.1.4/1004 (203.0.113.4/1004), flags UIO, "
        "bytes 99999999999999999999\n"
        "TCP outside:198.51.100.5/80 (198.51.100.5/80) inside:10.1.1.5/1005 (203.0.113.5/1005), flags UIO, "
        "bytes -\n";
    for (const Format format : {Format::Older, Format::Version8}) {
        SCOPED_TRACE(FormatName(format));
        data.ClearSessions();
        // A separate capture per format, taking only general-level lines, so just the per-poll
        // summaries are counted.
        const LogCapture log(location.folder / FormatName(format), {.tag = "QMP", .mask = LOG_GENERAL});
        const PollParseResult result = Poll(format, format == Format::Older ? older : version8, true);
        // 5 lines less the 2 with out-of-range ports gives 3. Lines with unreadable counts are
        // still kept.
        EXPECT_EQ(result.sessionsParsed, 3) << "malformed lines are skipped";
        EXPECT_NE(FindByDestination("198.51.100.3", 65535), nullptr);
        const SessionRecord* unread = FindByDestination("198.51.100.4", 80);
        ASSERT_NE(unread, nullptr);
        // A count that cannot be read gives 0, not the largest value, and countsUnread marks which
        // count was missed.
        EXPECT_EQ(unread->bytesOut, 0u) << "no saturated count";
        EXPECT_EQ(unread->countsUnread, kOutCountUnread);
        const std::string text = log.DebugText();
        const char* parser = format == Format::Older ? "ProcessPIXSessions: " : "ProcessPIXSessions8: ";
        const std::string ports = std::string(parser) + "2 connection lines with a port outside 0-65535 skipped";
        const std::string counts = std::string(parser) + "2 connection lines with a byte count that is no number";
        // Exactly two lines, one summary per kind of problem, however many lines had it.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
        EXPECT_THAT(text, HasSubstr(ports));
        EXPECT_THAT(text, HasSubstr(counts));
    }
}

TEST_F(CiscoParserTest, RunsOfBlanksAndTabsAreOneSeparator)
{
    // Cases with padded columns, tabs and doubled blanks, including between a trailing comma and
    // the next field and after "inside:" in the long listing.
    const LineCase cases[] = {
        {"padded interface names", Format::Older,
         "TCP outside  198.51.100.7:443 inside  10.20.30.40:51515, idle 0:00:04, bytes 7731, flags UIO",
         "198.51.100.7", 443, "10.20.30.40", 51515, 7731, 0, kDirectionOutbound, 0},
        {"tabs and padding everywhere", Format::Older,
         "UDP\toutside \t198.51.100.8:53\t\tinside   10.20.30.41:5353   idle  0:00:01   Bytes\t640   flags\t  -",
         "198.51.100.8", 53, "10.20.30.41", 5353, 640, 0, kDirectionOutbound, 0},
        {"padded, opened from outside", Format::Older,
         "TCP outside  198.51.100.9:50000 dmz  10.20.30.42:443, idle 0:00:04, bytes 99, flags UIOB", "10.20.30.42",
         443, "198.51.100.9", 50000, 0, 99, kDirectionInbound, 0},
        {"padded long listing", Format::Version8,
         "TCP  outside:  198.51.100.7/443   (198.51.100.7/443)  inside:\t10.1.1.5/51234  (203.0.113.5/51234),  "
         "flags  UIOB,  idle 0s,  uptime 3m2s,  timeout 1h0m,  bytes  12345",
         "10.1.1.5", 51234, "198.51.100.7", 443, 0, 12345, kDirectionInbound, 0},
    };
    ExpectEachLineParses(cases, true);
    // Validation is on here, so padding must neither trip the shape check nor be reported as a
    // version 8 problem.
    EXPECT_THAT(DebugLog(), Not(HasSubstr("Possible session corruption")));
    EXPECT_THAT(DebugLog(), Not(HasSubstr("Parsing problem")));
}

TEST_F(CiscoParserTest, CaptureWithoutAListingFailsThePollAndKeepsTheSessions)
{
    const std::string connection = "TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 Bytes 1774 flags UIO\n";
    const struct Case {
        const char* note;
        std::string text;
        PollOutcome outcome;
    } cases[] = {
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20), PollOutcome::NoListing},
        {"NUL bytes", std::string(4096, '\0'), PollOutcome::NoListing},
        {"empty", "", PollOutcome::NoListing},
        {"an error instead of the table", "show conn all\n        ^\nERROR: % Invalid input detected\n",
         PollOutcome::Parsed},  // the echo: a listing of nothing
        {"an idle firewall", "fw01# show conn\n0 in use, 12 most used\nfw01# ", PollOutcome::Parsed},
    };
    for (const bool newFormat : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(newFormat ? "version 8: " : "older: ") + c.note);
            data.ClearSessions();
            // Puts one session in place, so each case shows whether a failed poll kept it.
            ASSERT_TRUE(Poll(Format::Older, connection).Succeeded());
            const int pollsBefore = sink.polls;
            const PollParseResult result = Poll(newFormat ? Format::Version8 : Format::Older, c.text);
            EXPECT_EQ(result.outcome, c.outcome);
            // Only a failed poll leaves the earlier session in place and skips the sink. A parsed
            // empty listing drops the session and is reported to the sink like any poll.
            const bool failed = c.outcome != PollOutcome::Parsed;
            EXPECT_EQ(data.liveList.size(), failed ? 1u : 0u);
            EXPECT_EQ(sink.polls, pollsBefore + (failed ? 0 : 1));
        }
    }
    EXPECT_THAT(DebugLog(), HasSubstr("Capture file PIXConnection.txt holds no connection listing: the poll failed"));

    // A folder in the capture's place is no capture either.
    std::filesystem::create_directory(location.PathOf(kPixConnectionFile));
    EXPECT_EQ(ProcessCiscoSessions(data, location, context, true).outcome, PollOutcome::CaptureUnreadable);
}

// ---------------------------------------------------------------- tracking over polls

TEST_F(CiscoParserTest, IncompleteConnectionIsNeverAddedButStillUpdated)
{
    struct Case {
        Format format;
        std::function<std::string(const std::string& flags, const std::string& bytes)> line;
    };
    const Case cases[] = {
        {Format::Older,
         [](const std::string& flags, const std::string& bytes) {
             // The flags come first in the older line and after the endpoints in the long one, so
             // the lambdas put flags and count wherever each format expects them.
             return "TCP out 198.51.100.70:80 in 10.1.1.70:2070 idle 0:00:01 Bytes " + bytes + " flags " + flags + "\n";
         }},
        {Format::Version8,
         [](const std::string& flags, const std::string& bytes) {
             return "TCP outside:198.51.100.70/80 (198.51.100.70/80) inside:10.1.1.70/2070 (203.0.113.70/2070), "
                    "flags " +
                    flags + ", idle 0s, uptime 1s, timeout 1h0m, bytes " + bytes + "\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.format));
        data.ClearSessions();
        // Flags "Ui" mark the connection as incomplete at its first sighting, so it is not added.
        Poll(c.format, c.line("Ui", "100"));
        EXPECT_TRUE(data.liveList.empty());  // first seen incomplete

        Poll(c.format, c.line("UIO", "1000"));
        ASSERT_EQ(data.liveList.size(), 1u);

        // A lowercase i added later does not remove a tracked session: it is still updated, with
        // rate (6000 − 1000) / 5 = 1000. The first incomplete sighting does not count, so
        // pollsSeen is 2.
        Poll(c.format, c.line("UIOi", "6000"));
        ASSERT_EQ(data.liveList.size(), 1u);
        EXPECT_EQ(Only().bytesOut, 6000u);
        EXPECT_EQ(Only().rateOut, 1000u);
        EXPECT_EQ(Only().pollsSeen, 2);
    }
}

TEST_F(CiscoParserTest, TwoPollsGiveRatesAndDropVanishedConnections)
{
    struct Case {
        Format format;
        const char* poll1;
        const char* poll2;
    };
    const Case cases[] = {
        {Format::Older,
         "TCP out 198.51.100.80:443 in 10.1.1.80:2080 idle 0:00:01 Bytes 1000 flags UIO\n"
         "TCP out 198.51.100.81:22 in 10.1.1.81:2081 idle 0:00:01 Bytes 2000 flags UIOB\n"
         "UDP out 198.51.100.82:53 in 10.1.1.82:2082 idle 0:00:01 Bytes 64 flags -\n",
         "TCP out 198.51.100.80:443 in 10.1.1.80:2080 idle 0:00:01 Bytes 6000 flags UIO\n"
         "TCP out 198.51.100.81:22 in 10.1.1.81:2081 idle 0:00:01 Bytes 2500 flags UIOB\n"},
        {Format::Version8,
         "TCP outside:198.51.100.80/443 (198.51.100.80/443) inside:10.1.1.80/2080 (203.0.113.80/2080), flags UIO, "
         "idle 0s, uptime 1s, timeout 1h0m, bytes 1000\n"
         "TCP outside:198.51.100.81/22 (198.51.100.81/22) inside:10.1.1.81/2081 (203.0.113.81/2081), flags UIOB, "
         "idle 0s, uptime 1s, timeout 1h0m, bytes 2000\n"
         "UDP outside:198.51.100.82/53 (198.51.100.82/53) inside:10.1.1.82/2082 (203.0.113.82/2082), flags -, "
         "idle 0s, uptime 1s, timeout 2m, bytes 64\n",
         "TCP outside:198.51.100.80/443 (198.51.100.80/443) inside:10.1.1.80/2080 (203.0.113.80/2080), flags UIO, "
         "idle 0s, uptime 6s, timeout 1h0m, bytes 6000\n"
         "TCP outside:198.51.100.81/22 (198.51.100.81/22) inside:10.1.1.81/2081 (203.0.113.81/2081), flags UIOB, "
         "idle 0s, uptime 6s, timeout 1h0m, bytes 2500\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.format));
        data.ClearSessions();
        // The first poll must clear this flag.
        data.suppressRates = true;  // as after a Connect
        sink.polls = 0;
        observer.pane2.clear();

        Poll(c.format, c.poll1);
        EXPECT_FALSE(data.suppressRates);
        // All three sessions of the first poll reach the sink.
        EXPECT_EQ(sink.written.size(), 3u);
        for (const SessionRecord& record : data.liveList) {
            EXPECT_EQ(record.pollsSeen, 1);
            // New sessions take the poll's fixed time as their first sighting.
            EXPECT_EQ(record.firstSeen, context.now);
        }

        Poll(c.format, c.poll2);
        EXPECT_EQ(sink.polls, 2);
        ASSERT_EQ(data.liveList.size(), 2u);  // the UDP connection vanished
        const SessionRecord* outbound = FindByDestination("198.51.100.80", 443);
        ASSERT_NE(outbound, nullptr);
        EXPECT_EQ(outbound->rateOut, 1000u);  // (6000 - 1000) / 5 s
        EXPECT_EQ(outbound->rateIn, 0u);
        EXPECT_EQ(CumulativeOut(*outbound), 5000u);
        const SessionRecord* inbound = FindByDestination("10.1.1.81", 2081);
        ASSERT_NE(inbound, nullptr);
        EXPECT_EQ(inbound->rateIn, 100u);  // (2500 - 2000) / 5 s
        EXPECT_EQ(inbound->rateOut, 0u);
        EXPECT_EQ(inbound->pollsSeen, 2);
        ASSERT_FALSE(observer.pane2.empty());
        // A successful poll leaves an empty status in the second pane; a missing capture leaves "
        // Capture file missing" instead.
        EXPECT_EQ(observer.pane2.back(), "");
    }
    EXPECT_FALSE(observer.pane1.empty());  // progress was shown
}

// A table of thousands of connections is parsed and tracked side by side, in batches and
// blocks of the file: every connection is tracked once per poll, with its own rate, and one
// listed twice keeps what its first sighting gave it.
TEST_F(CiscoParserTest, LargeTableIsTrackedWholeAcrossBatches)
{
    // 5000 connections: n / 250 and n % 250 + 1 give distinct addresses (third octet 0 to 19,
    // fourth 1 to 250), and 2000 + n gives each its own port. The long listing shares one
    // translated source address across all of them.
    constexpr int kConnections = 5000;
    const auto line = [](Format format, int n, std::uint64_t bytes) {
        const std::string outside = "198.51." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
        const std::string inside = "10.2." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
        const std::string port = std::to_string(2000 + n);
        if (format == Format::Older)
            return "TCP out " + outside + ":443 in " + inside + ":" + port + " idle 0:00:01 Bytes " +
                   std::to_string(bytes) + " flags UIO\n";
        return "TCP outside:" + outside + "/443 (" + outside + "/443) inside:" + inside + "/" + port +
               " (203.0.113.9/" + port + "), flags UIO, idle 0s, uptime 1s, timeout 1h0m, bytes " +
               std::to_string(bytes) + "\n";
    };
    for (const Format format : {Format::Older, Format::Version8}) {
        SCOPED_TRACE(FormatName(format));
        data.ClearSessions();
        // Makes ProcessCiscoSessions pick the parser for the format being written.
        data.ciscoNewFormat = format == Format::Version8;
        std::string poll1;
        std::string poll2;
        for (int n = 0; n < kConnections; ++n) {
            poll1 += line(format, n, 1000);
            // The second poll adds 5(n + 1) bytes over 5 seconds, so connection n should show rate
            // n + 1. For n = 7 that is 40 bytes and a rate of 8. The check recovers n from the
            // source port.
            poll2 += line(format, n, 1000 + 5 * static_cast<std::uint64_t>(n + 1));
        }
        // Connection 7 is listed again at the end with a far larger count. It adds to
        // sessionsParsed (5001) but not to the list, and its rate stays at 8 from its first line.
        poll2 += line(format, 7, 999999);  // listed again further on

        WriteCapture(kPixConnectionFile, poll1);
        ASSERT_TRUE(ProcessCiscoSessions(data, location, context, true).Succeeded());
        ASSERT_EQ(data.liveList.size(), static_cast<std::size_t>(kConnections));
        WriteCapture(kPixConnectionFile, poll2);
        const PollParseResult result = ProcessCiscoSessions(data, location, context, true);
        ASSERT_TRUE(result.Succeeded());
        EXPECT_EQ(result.sessionsParsed, kConnections + 1);
        ASSERT_EQ(data.liveList.size(), static_cast<std::size_t>(kConnections));
        int wrong = 0;
        for (const SessionRecord& record : data.liveList) {
            const int n = record.srcPort - 2000;
            if (record.pollsSeen != 2 || record.rateOut != static_cast<std::uint64_t>(n + 1)) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(CiscoParserTest, MissingConnectionCaptureFailsThePollAndKeepsTheSessions)
{
    for (const bool newFormat : {false, true}) {
        SCOPED_TRACE(newFormat ? "version 8" : "older");
        data.ClearSessions();
        data.ciscoNewFormat = newFormat;
        WriteCapture(kPixConnectionFile,
                     newFormat ? "TCP outside:198.51.100.7/443 (198.51.100.7/443) inside:10.1.1.5/51234 "
                                 "(203.0.113.5/51234), flags UIO, idle 0s, uptime 3m2s, timeout 1h0m, bytes 12345\n"
                               : "TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 Bytes 1774 flags UIO\n");
        ASSERT_TRUE(ProcessCiscoSessions(data, location, context, true).Succeeded());
        ASSERT_EQ(data.liveList.size(), 1u);
        const int pollsBefore = sink.polls;
        // Set so the test can prove a failed poll leaves the flag untouched.
        data.suppressRates = true;

        std::filesystem::remove(location.PathOf(kPixConnectionFile));
        // The capture removed just above makes this poll unreadable. Sessions, per-poll flags, the
        // sink and rate suppression must all stay as they were, and only the status and the log
        // change.
        const PollParseResult result = ProcessCiscoSessions(data, location, context, true);
        EXPECT_EQ(result.outcome, PollOutcome::CaptureUnreadable);
        EXPECT_EQ(data.liveList.size(), 1u);
        EXPECT_EQ(Only().seenThisPoll, 1);  // not even the per-poll flags were touched
        EXPECT_EQ(sink.polls, pollsBefore);
        EXPECT_TRUE(data.suppressRates);
        EXPECT_EQ(observer.pane2.back(), " Capture file missing");
        EXPECT_THAT(DebugLog(), HasSubstr("Error opening file: " + location.PathOf(kPixConnectionFile).string()));
    }
}

}  // namespace
}  // namespace qm
