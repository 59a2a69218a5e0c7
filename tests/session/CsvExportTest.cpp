/*
 * Checks that WriteSessionsCsv and ExportSessionsCsv turn session records into quoted,
 * comma-separated lines under a fixed header. Each record comes from Session, is written to a
 * string by Csv, and is split back into fields by FieldsOf so single columns can be compared by
 * their Field index. The CsvExportTest fixture holds the port and protocol tables and a context
 * with view mode 0 and no name resolver. CsvExportFileTest adds a scratch folder and a log capture
 * so file creation, truncation and the logged error line can be checked.
 */
#include "session/CsvExport.h"

#include "config/DisplayTables.h"
#include "session/AddressNameResolver.h"
#include "support/HarrowUtils.h"
#include "testsupport/AddressText.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// The output must begin with exactly these bytes: eighteen quoted column titles and a single line
// feed, which the Field enum indexes in the same order.
constexpr const char* kExpectedHeader =
    "\"Direction\",\"Service/Desintation Port Number\",\"Service/Desintation Port Name\",\"Sessions\",\"Source IP "
    "Raw\",\"Source IP Name\",\"Source Port Number\",\"Source Port Name\",\"Destination IP Raw\",\"Destination IP "
    "Name\",\"IP Protocol Number\",\"IP Protocol Name\",\"In Bytes/s\",\"Out Bytes/s\",\"Cum. In Bytes\",\"Cum. Out "
    "Bytes\",\"Policy ID (FortiNet Only)\",\"First Seen\"\n";

// Field indexes of a line.
enum Field {
    // Order mirrors the header columns, so kFieldCount (18) is the number of fields every record
    // line must have.
    kDirection, kDstPort, kDstPortName, kSessions, kSrcRaw, kSrcName, kSrcPort, kSrcPortName, kDstRaw, kDstName,
    kProtocol, kProtocolName, kRateIn, kRateOut, kCumIn, kCumOut, kPolicy, kFirstSeen, kFieldCount
};

DisplayTables Tables()
{
    // Ports 80, 443 and 1024 have a short and a long name, and 6 and 17 have protocol names; 8080,
    // 51000 and protocol 99 are absent, so the tests expect them written as bare numbers.
    return DisplayTables({{80, "http", "HTTP Web"}, {443, "https", "HTTPS Secure"}, {1024, "low", "Low"},
                          {kOtherPortsMarker, kOtherName, kOtherName}},
                         {{6, "TCP"}, {17, "UDP"}, {kOtherProtocolsMarker, kOtherName}}, {});
}

SessionRecord Session(const char* src, std::int32_t srcPort, const char* dst, std::int32_t dstPort,
                      std::int32_t protocol = 6)
{
    // Value-initialised, so rates, byte counts, direction, policy and first-seen are zero unless a
    // test sets them; sessionCount 1 and TCP (6) are the defaults.
    SessionRecord record{};
    record.srcAddr = testing::IpOf(src);
    record.srcPort = srcPort;
    record.dstAddr = testing::IpOf(dst);
    record.dstPort = dstPort;
    record.protocol = protocol;
    record.sessionCount = 1;
    return record;
}

std::string Csv(const std::vector<SessionRecord>& list, const CsvExportContext& context)
{
    std::ostringstream out;
    WriteSessionsCsv(out, list, context);
    return out.str();
}

// Splits one CSV line (without its line feed) into its unquoted fields; every field must
// be quoted and quotes inside must be doubled.
std::vector<std::string> FieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        EXPECT_EQ(line[i], '"') << line;
        std::string field;
        for (++i; i < line.size(); ++i) {
            if (line[i] != '"') {
                field.push_back(line[i]);
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else {
                // A lone quote closes the field.
                break;
            }
        }
        ++i;  // closing quote
        fields.push_back(field);
        // Fields are separated by one comma; the last field has none after it.
        if (i < line.size()) {
            EXPECT_EQ(line[i], ',') << line;
            ++i;
        }
    }
    return fields;
}

// The fields of the only record line of a one-session export.
std::vector<std::string> FieldsOfOnlySession(const SessionRecord& record, const CsvExportContext& context)
{
    const std::string text = Csv({record}, context);
    const std::size_t headerEnd = text.find('\n');
    EXPECT_EQ(text.back(), '\n');
    // Cuts out the single record line without its line feed: with the header newline at index h
    // and text length n, the line spans h+1 to n-2, so its length is n-h-2.
    const std::vector<std::string> fields = FieldsOf(text.substr(headerEnd + 1, text.size() - headerEnd - 2));
    EXPECT_EQ(fields.size(), static_cast<std::size_t>(kFieldCount)) << text;
    return fields;
}

class CsvExportTest : public ::testing::Test {
protected:
    // Declared before context_ so it is constructed first, ahead of the context built from it.
    DisplayTables tables_ = Tables();
    CsvExportContext context_{tables_, 0, nullptr};
};

TEST_F(CsvExportTest, WritesExactHeaderAndOneLineFeedEndedLinePerSessionInOrder)
{
    const std::string text =
        Csv({Session("10.0.0.1", 51000, "192.0.2.7", 80), Session("10.0.0.2", 51001, "192.0.2.8", 443)}, context_);
    // The remainder after the header is split on line feeds; no line may hold a carriage return,
    // and the source addresses must come out in input order.
    ASSERT_EQ(text.substr(0, std::string(kExpectedHeader).size()), kExpectedHeader);
    std::istringstream lines(text.substr(std::string(kExpectedHeader).size()));
    std::string line;
    std::vector<std::string> sources;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.find('\r'), std::string::npos);
        sources.push_back(FieldsOf(line).at(kSrcRaw));
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST_F(CsvExportTest, WritesEveryFieldOfASession)
{
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    // -1 lets mktime decide daylight saving, so firstSeen prints back as the same local wall time;
    // tm_mon 2 is March.
    local.tm_isdst = -1;

    SessionRecord record = Session("10.0.0.1", 51000, "192.0.2.7", 80);
    record.direction = kDirectionOutbound;
    record.sessionCount = 3;
    record.rateIn = 1200000;
    record.rateOut = 999;
    record.bytesIn = 5000000;
    record.baseIn = 1000000;
    record.bytesOut = 123456789012;
    record.baseOut = 12;
    record.policyId = 12345;
    record.firstSeen = static_cast<std::int64_t>(std::mktime(&local));

    const std::string text = Csv({record}, context_);
    // Expected values: rates grouped by thousands (1200000 as "1,200,000", 999 unchanged),
    // cumulative bytes as total minus base (5000000-1000000 gives "4,000,000", 123456789012-12
    // gives "123,456,789,000"), policy without grouping, and name columns repeating the number
    // when no name applies.
    EXPECT_EQ(text.substr(std::string(kExpectedHeader).size()),
              "\"Outbound\",\"80\",\"HTTP Web\",\"3\",\"10.0.0.1\",\"10.0.0.1\",\"51000\",\"51000\",\"192.0.2.7\","
              "\"192.0.2.7\",\"6\",\"TCP\",\"1,200,000\",\"999\",\"4,000,000\",\"123,456,789,000\",\"12345\","
              "\"2024-03-05 07:08:09\"\n");
}

TEST_F(CsvExportTest, NamesPortsProtocolsAndMarkersByTheRules)
{
    const struct Case {
        const char* what;
        int viewMode;
        std::int32_t srcPort;
        std::int32_t dstPort;
        std::int32_t protocol;
        // Each expected vector is the pair of number field and name field for one column group.
        std::vector<std::string> srcPortFields, dstPortFields, protocolFields;
    } cases[] = {
        {"no table name", 0, 51000, 8080, 6, {"51000", "51000"}, {"8080", "8080"}, {"6", "TCP"}},
        {"Advanced view short name", 1, 51000, 443, 17, {"51000", "51000"}, {"443", "https"}, {"17", "UDP"}},
        {"server source port", 1, 80, 8080, 6, {"80", "http"}, {"8080", "8080"}, {"6", "TCP"}},
        {"high source port to 80", 0, 8080, 80, 6, {"8080", "8080"}, {"80", "HTTP Web"}, {"6", "TCP"}},
        {"destination not above 1024", 0, 80, 1024, 6, {"80", "80"}, {"1024", "Low"}, {"6", "TCP"}},
        {"named source port not below 1024", 0, 1024, 8080, 6, {"1024", "1024"}, {"8080", "8080"}, {"6", "TCP"}},
        {"no protocol name", 0, 51000, 80, 99, {"51000", "51000"}, {"80", "HTTP Web"}, {"99", "99"}},
        {"markers", 0, kSeveralSrcPorts, kSeveralDstPorts, kSeveralProtocols, {"...", "..."}, {"...", "..."},
         {"...", "..."}},
    };
    // Mode 0 writes the long port name, mode 1 the short one. A source port is named only in the
    // listed case (80 to unnamed 8080), not when it is 1024 or when the destination is 1024, and
    // the several-value markers write "..." in both fields.
    for (const Case& c : cases) {
        const CsvExportContext context{tables_, c.viewMode, nullptr};
        const auto fields =
            FieldsOfOnlySession(Session("10.0.0.1", c.srcPort, "192.0.2.7", c.dstPort, c.protocol), context);
        ASSERT_EQ(fields.size(), static_cast<std::size_t>(kFieldCount)) << c.what;
        EXPECT_EQ((std::vector<std::string>{fields[kSrcPort], fields[kSrcPortName]}), c.srcPortFields) << c.what;
        EXPECT_EQ((std::vector<std::string>{fields[kDstPort], fields[kDstPortName]}), c.dstPortFields) << c.what;
        EXPECT_EQ((std::vector<std::string>{fields[kProtocol], fields[kProtocolName]}), c.protocolFields) << c.what;
    }
}

TEST_F(CsvExportTest, WritesDirectionAndPolicyMarkers)
{
    const struct Case {
        std::int32_t direction;
        std::uint32_t policyId;
        const char* directionText;
        const char* policyText;
    } cases[] = {
        {kDirectionInbound, 0, "Inbound", "0"},
        {kDirectionOutbound, 99999, "Outbound", "99999"},
        {kSeveralDirections, kSeveralPolicies, "...", "..."},
        {2, 100001, "Inbound", "100001"},
    };
    for (const Case& c : cases) {
        SessionRecord record = Session("10.0.0.1", 51000, "192.0.2.7", 80);
        record.direction = c.direction;
        record.policyId = c.policyId;
        const auto fields = FieldsOfOnlySession(record, context_);
        ASSERT_EQ(fields.size(), static_cast<std::size_t>(kFieldCount));
        EXPECT_EQ(fields[kDirection], c.directionText) << c.direction;
        EXPECT_EQ(fields[kPolicy], c.policyText) << c.policyId;
    }
}

TEST_F(CsvExportTest, NameColumnsComeFromTheResolverWithQuotesDoubled)
{
    AddressNameResolver names(MakeSystemReverseLookup());  // no pass runs: no look-up happens
    names.AddFirewallAddressItem("say \"hi\"", "10.0.0.1");
    names.SetAddressToName(kNameByFirewallConfig);
    for (int load = 0; load < 2; ++load) {
        names.AddAddress("10.0.0.1");
        names.AddAddress("192.0.2.7");
    }
    names.ResetCurrentlyActive();  // keeps 192.0.2.7 unresolved ...
    names.AddAddress("10.0.0.1");  // ... and only this one is resolved
    names.CovertIPTable();

    const CsvExportContext context{tables_, 0, &names};
    const std::string text = Csv({Session("10.0.0.1", 51000, "192.0.2.7", 80)}, context);
    // In the raw text the quotes inside the name are doubled within a quoted field.
    EXPECT_NE(text.find(",\"10.0.0.1 say \"\"hi\"\"\","), std::string::npos) << text;
    const auto fields = FieldsOfOnlySession(Session("10.0.0.1", 51000, "192.0.2.7", 80), context);
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(kFieldCount));
    EXPECT_EQ(fields[kSrcName], "10.0.0.1 say \"hi\"");
    // A resolved address is written as the address and its name; a known but unresolved address is
    // written in parentheses.
    EXPECT_EQ(fields[kDstName], "(192.0.2.7)");

    const auto unknown = FieldsOfOnlySession(Session("10.9.9.9", 51000, "192.0.2.9", 80), context);
    ASSERT_EQ(unknown.size(), static_cast<std::size_t>(kFieldCount));
    // An address the resolver has never seen is written as the bare address.
    EXPECT_EQ(unknown[kSrcName], "10.9.9.9");
}

// ---- Files

class CsvExportFileTest : public CsvExportTest {
protected:
    std::string Log() const { return log_.DebugText(); }

    ScratchFolder folder_;
    // Declared after folder_ so the folder exists when the capture is built from its path.
    testing::LogCapture log_{folder_.Path()};
};

TEST_F(CsvExportFileTest, EmptyListTruncatesToAnEmptyFile)
{
    const auto path = folder_ / "export.csv";
    WriteWholeFile(path, "older export\n");
    // The previous contents must be replaced: an empty list gives a zero-length file with not even
    // the header.
    EXPECT_TRUE(ExportSessionsCsv(SessionList{}, path, context_));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadWholeFile(path), "");
}

TEST_F(CsvExportFileTest, LiveListIsWrittenInIdentityOrderLikeTheStream)
{
    // Inserted in reverse address order, so matching the stream output of the iterated records
    // shows the file follows iteration order rather than insertion order.
    LiveSessionList live;
    for (const SessionRecord& record :
         {Session("10.0.0.2", 51001, "192.0.2.8", 443), Session("10.0.0.1", 51000, "192.0.2.7", 80)})
        live.Insert(record);
    std::vector<SessionRecord> inOrder;
    for (const SessionRecord& record : live) inOrder.push_back(record);

    const auto path = folder_ / "live.csv";
    ASSERT_TRUE(ExportSessionsCsv(live, path, context_));
    EXPECT_EQ(ReadWholeFile(path), Csv(inOrder, context_));
    EXPECT_NE(ReadWholeFile(path).find("\"192.0.2.8\""), std::string::npos);
}

TEST_F(CsvExportFileTest, UncreatableFileFailsWithTheErrorLine)
{
    const auto path = folder_ / "missing-folder" / "export.csv";
    // The parent folder is missing, so creation fails, false is returned and no file appears; the
    // logged line carries the path, errno 2 and its system message.
    EXPECT_FALSE(ExportSessionsCsv(SessionList{Session("10.0.0.1", 51000, "192.0.2.7", 80)}, path, context_));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_NE(Log().find("Error exporting to CSV (" + path.string() + "), 2, No such file or directory\n"),
              std::string::npos)
        << Log();
}

}  // namespace
}  // namespace qm
