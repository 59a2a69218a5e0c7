/*
 * Tests the Cisco text renderers against what the monitor parses from them: show version, the name
 * entries of the running configuration, and the connection table in each Cisco personality's
 * format. Each test builds a simulated unit with MakeSimulatedUnit, renders into a string through
 * RenderToString, splits it with Lines and reads it back. ReadConnections turns each connection
 * line into a SessionTuple in the same way the monitor forms a session's identity. That lets the
 * connection test match each line to one simulated session and compare its byte total and flags.
 */
#include "FwsimTestSupport.h"
#include "model/CiscoRenderer.h"
#include "model/SessionFactory.h"
#include "model/TextWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace qm::fwsim {
namespace {

using testing::AddressText;
using testing::Contains;
using testing::Lines;
using testing::MakeSimulatedUnit;

// The four Cisco personalities that the configuration and connection tests loop over.
const Personality kCisco[] = {Personality::Asa8, Personality::Asa7, Personality::Pix, Personality::Fwsm};

// One expected show version result per personality; hardware is only a prefix because the rest of
// that line is not checked.
struct VersionCase {
    Personality personality;
    const char* versionLine;  // the line the monitor takes the firmware from
    const char* hardware;
};

TEST(CiscoRendererTest, VersionOutputNamesFirmwareHardwareSerialAndHost)
{
    const VersionCase cases[] = {
        {Personality::Asa8, "Cisco Adaptive Security Appliance Software Version 8.2(5)", "Hardware:   ASA5510, "},
        {Personality::Asa7, "Cisco Adaptive Security Appliance Software Version 7.2(4)", "Hardware:   ASA5510, "},
        {Personality::Pix, "Cisco PIX Firewall Version 6.3(5)", "Hardware:   PIX-515E, "},
        {Personality::Fwsm, "FWSM Firewall Version 3.2(4)", "Hardware:   WS-SVC-FWM-1, "},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::string(PersonalityName(c.personality)));
        auto simulated = MakeSimulatedUnit(c.personality, 0, 31);
        simulated.unit.hostname = "edge-fw2";
        const std::string text = RenderToString([&](TextWriter& out) {
            // Rendering at bootTime plus 10 days, 2 hours and 59 seconds must print "10 days 2
            // hours": neither the zero minutes nor the 59 seconds appear.
            RenderCiscoVersion(simulated.unit, simulated.unit.bootTime + 10 * 86400 + 2 * 3600 + 59, out);
        });
        const auto lines = Lines(text);
        // The firmware text must be a whole line of its own, not just a substring of some line.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.versionLine), lines.end());
        std::vector<std::string_view> upLines;
        std::vector<std::string_view> serialLines;
        std::vector<std::string_view> hardwareLines;
        for (const std::string_view line : lines) {
            if (Contains(line, " up ")) upLines.push_back(line);
            if (Contains(line, "Serial Number: ")) serialLines.push_back(line);
            if (Contains(line, "Hardware:   ")) hardwareLines.push_back(line);
        }
        // The first " up " line names the host; the others would be taken for it.
        ASSERT_EQ(upLines.size(), 1U);
        EXPECT_EQ(upLines[0], "edge-fw2 up 10 days 2 hours");
        ASSERT_EQ(serialLines.size(), 1U);
        // Only the prefix through the serial is compared; 15 is the length of "Serial Number: ".
        EXPECT_EQ(serialLines[0].substr(0, 15 + simulated.unit.serial.size()), "Serial Number: " + simulated.unit.serial);
        ASSERT_EQ(hardwareLines.size(), 1U);
        EXPECT_EQ(hardwareLines[0].substr(0, std::string_view(c.hardware).size()), c.hardware);
    }
}

TEST(CiscoRendererTest, ConfigurationNamesEveryNamedHost)
{
    for (const Personality personality : kCisco) {
        auto simulated = MakeSimulatedUnit(personality, 0);
        const std::string text = RenderToString([&](TextWriter& out) { RenderCiscoRunningConfig(simulated.unit, out); });
        // Maps the address in each name line, which is the text up to the first blank, to the name
        // that follows it.
        std::map<std::string, std::string> names;
        for (const std::string_view line : Lines(text)) {
            if (line.substr(0, 5) != "name ") continue;
            // A name line must contain no colon at all.
            EXPECT_FALSE(Contains(line, ":"));
            const std::string_view rest = line.substr(5);
            const std::size_t blank = rest.find(' ');
            names.emplace(std::string(rest.substr(0, blank)), std::string(rest.substr(blank + 1)));
        }
        // Equal counts plus a match for each host mean every configured name appears; two name
        // lines for the same address would collapse into one map entry and fail the count.
        ASSERT_EQ(names.size(), simulated.unit.network.hostNames.size());
        for (const HostName& host : simulated.unit.network.hostNames)
            EXPECT_EQ(names[AddressText(host.address)], host.name);
    }
}

// One connection line read back: its identity as the monitor forms it, byte total, flags.
struct ParsedConnection {
    SessionTuple tuple;
    std::uint64_t bytes = 0;
    std::string flags;
    // Set when either endpoint was written as a configured name in place of a dotted address.
    bool usedName = false;
};

// Resolves one endpoint: a configured name maps back to its address and sets usedName, and any
// other text must scan as four dotted numbers. usedName is only ever set here, never cleared, so
// after the calls for both endpoints it is true if either was named.
std::uint32_t ParseAddress(const std::string& text, const std::map<std::string, std::uint32_t>& names, bool& usedName)
{
    const auto named = names.find(text);
    if (named != names.end()) {
        usedName = true;
        return named->second;
    }
    unsigned a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4) << text;
    return Ipv4(a, b, c, d);
}

// Reads a rendered connection table: header lines are counted into header, and each connection
// line becomes one ParsedConnection. A line that fits neither the header nor the personality's
// connection pattern records a failed expectation and is skipped.
std::vector<ParsedConnection> ReadConnections(const std::string& text, const UnitProfile& unit, std::size_t& header)
{
    // The long listing sets each address off its interface name and the second endpoint
    // off the first; ASA 7 and FWSM units pad their interface names and separate the fields
    // with commas, the PIX with single blanks.
    static const std::regex longLine(
        R"(^(TCP|UDP|ICMP|ESP|GRE) (outside|inside|dmz): ([0-9.]+)/(\d+) \(([0-9.]+)/(\d+)\)  (outside|inside|dmz): ([0-9.]+)/(\d+) \(([0-9.]+)/(\d+)\), flags (\S+), idle \S+, uptime \S+, timeout \S+, bytes (\d+)$)");
    // The short format: protocol, outside endpoint behind its interface label, inside endpoint,
    // idle time, byte count, then an optional flags clause; the Pix variants are "out ", "in ",
    // "Bytes" and no commas.
    static const std::regex oldLine(
        R"(^(TCP|UDP|ICMP) (out |outside  |inside  |dmz  )(\S+):(\d+) (in |inside  |dmz  )(\S+):(\d+),? idle \d+:\d\d:\d\d,? (bytes|Bytes) (\d+)(,? flags (\S+))?$)");
    // The table header, such as "1500 in use, 1500 most used".
    static const std::regex headerLine(R"(^\d+ in use, \d+ most used$)");
    std::map<std::string, std::uint32_t> names;
    // Reverse map from name to address, so that named endpoints can be resolved back to addresses.
    for (const HostName& host : unit.network.hostNames) names[host.name] = host.address;

    std::vector<ParsedConnection> connections;
    header = 0;
    for (const std::string_view view : Lines(text)) {
        const std::string line(view);
        if (std::regex_match(line, headerLine)) {
            ++header;
            continue;
        }
        std::smatch m;
        ParsedConnection c;
        std::string firstAddr;
        std::string secondAddr;
        std::uint16_t firstPort = 0;
        std::uint16_t secondPort = 0;
        if (UsesLongConnectionFormat(unit.personality)) {
            EXPECT_TRUE(std::regex_match(line, m, longLine)) << line;
            // A failed match leaves m empty; the failure is already recorded, so the line is just
            // skipped.
            if (m.empty()) continue;
            firstAddr = m[3];
            firstPort = static_cast<std::uint16_t>(std::stoul(m[4]));
            secondAddr = m[8];
            secondPort = static_cast<std::uint16_t>(std::stoul(m[9]));
            c.flags = m[12];
            c.bytes = std::stoull(m[13]);
        } else {
            EXPECT_TRUE(std::regex_match(line, m, oldLine)) << line;
            if (m.empty()) continue;
            firstAddr = m[3];
            firstPort = static_cast<std::uint16_t>(std::stoul(m[4]));
            secondAddr = m[6];
            secondPort = static_cast<std::uint16_t>(std::stoul(m[7]));
            c.bytes = std::stoull(m[9]);
            c.flags = m[11];
            // Each Pix detail is checked both ways: it must appear on Pix and must be absent on
            // every other unit that uses the short format.
            EXPECT_EQ(m[8] == "Bytes", unit.personality == Personality::Pix);
            EXPECT_EQ(m[2] == "out ", unit.personality == Personality::Pix);
            EXPECT_EQ(line.find(',') == std::string::npos, unit.personality == Personality::Pix) << line;
            // Group 10 is the optional flags clause, so only ICMP lines may end right after their
            // byte count.
            EXPECT_EQ(m[1] == "ICMP", !m[10].matched) << "only ICMP entries end at their byte count";
        }
        // ICMP, ESP and GRE carry no real ports, so their tuple ports are zeroed whatever the line
        // printed.
        const bool portless = line.rfind("ICMP", 0) == 0 || line.rfind("ESP", 0) == 0 || line.rfind("GRE", 0) == 0;
        // With the B flag the first endpoint is the source and the second the destination; without
        // it the first endpoint is the destination.
        const bool fromOutside = c.flags.find('B') != std::string::npos;
        const std::uint32_t first = ParseAddress(firstAddr, names, c.usedName);
        const std::uint32_t second = ParseAddress(secondAddr, names, c.usedName);
        // The ftp bit is set when either port is 21 or when the E flag marks FTP data.
        c.tuple.ftp = firstPort == 21 || secondPort == 21 || c.flags.find('E') != std::string::npos;
        c.tuple.dstAddr = fromOutside ? second : first;
        c.tuple.srcAddr = fromOutside ? first : second;
        c.tuple.dstPort = portless ? 0 : (fromOutside ? secondPort : firstPort);
        c.tuple.srcPort = portless ? 0 : (fromOutside ? firstPort : secondPort);
        connections.push_back(c);
    }
    return connections;
}

TEST(CiscoRendererTest, ConnectionTablesListEverySessionInTheUnitsFormat)
{
    for (const Personality personality : kCisco) {
        SCOPED_TRACE(std::string(PersonalityName(personality)));
        auto simulated = MakeSimulatedUnit(personality, 1500, 19);
        const std::string text = RenderToString(
            [&](TextWriter& out) { RenderCiscoConnectionTable(simulated.unit, *simulated.traffic, out); });
        const auto lines = Lines(text);
        ASSERT_FALSE(lines.empty());
        // The header gives the current count, then the peak, and the peak may never be below the
        // current 1500.
        EXPECT_EQ(lines[0], "1500 in use, " + std::to_string(simulated.traffic->PeakSessions()) + " most used");
        EXPECT_GE(simulated.traffic->PeakSessions(), 1500U);

        std::size_t headers = 0;
        const auto connections = ReadConnections(text, simulated.unit, headers);
        EXPECT_EQ(headers, 1U);
        ASSERT_EQ(connections.size(), 1500U);

        // Indexing the simulated sessions by tuple lets each parsed line find its session; erasing
        // it on a match proves that no two lines name the same session.
        std::map<SessionTuple, const SimSession*> sessions;
        for (const SimSession& s : simulated.traffic->Sessions()) sessions[TupleOf(s)] = &s;
        std::size_t named = 0;
        std::size_t inbound = 0;
        std::size_t ftpData = 0;
        for (const ParsedConnection& c : connections) {
            const auto found = sessions.find(c.tuple);
            ASSERT_NE(found, sessions.end()) << AddressText(c.tuple.dstAddr) << " " << AddressText(c.tuple.srcAddr);
            const SimSession& s = *found->second;
            sessions.erase(found);  // each session listed once
            EXPECT_EQ(c.bytes, s.bytesOrg + s.bytesReply);
            // B must appear exactly on TCP sessions from WAN to DMZ, E exactly on FTP data, and no
            // line may carry i.
            const bool inboundTcp = s.path == SimPath::WanToDmz && s.protocol == SimProtocol::Tcp;
            EXPECT_EQ(c.flags.find('B') != std::string::npos, inboundTcp);
            EXPECT_EQ(c.flags.find('E') != std::string::npos, s.service == SimService::FtpData);
            EXPECT_EQ(c.flags.find('i'), std::string::npos);
            named += c.usedName ? 1 : 0;
            inbound += inboundTcp ? 1 : 0;
            ftpData += s.service == SimService::FtpData ? 1 : 0;
        }
        // Units before version 8 show configured names in place of addresses.
        EXPECT_EQ(named > 0, ShowsNamesInConnections(personality));
        // The traffic must hold at least one inbound TCP session and one FTP data session, or the
        // flag checks above would prove nothing.
        EXPECT_GT(inbound, 0U);
        EXPECT_GT(ftpData, 0U);
    }
}

TEST(CiscoRendererTest, ConnectionCommandFollowsTheUnitsVersion)
{
    const std::pair<Personality, const char*> cases[] = {{Personality::Asa8, "show conn all detail long"},
                                                         {Personality::Asa7, "show conn all"},
                                                         {Personality::Pix, "show conn"},
                                                         {Personality::Fwsm, "show conn"}};
    // Each unit is built with no sessions; only the command text it yields is compared.
    for (const auto& [personality, command] : cases)
        EXPECT_EQ(CiscoConnectionCommand(MakeSimulatedUnit(personality, 0).unit), command);
}

}  // namespace
}  // namespace qm::fwsim
