/*
 * These tests check the reader of poll record files against files of three kinds: files from
 * RecordFileWriter, files hand-built byte by byte at fixed offsets in the older layouts 2 and 210,
 * and valid files altered in place. FieldsOf and HeaderFieldsOf turn records and headers into
 * tuples, so one EXPECT_EQ compares every field and prints any mismatch. A table of refusals is
 * run through both the file reader and the in-memory reader and must give the same status and
 * message. Further cases cover short or oversized records, text fields without terminators,
 * escaping of control bytes, a bound on file size, and the version 212 blocks for IPv6 addresses.
 */
#include "recording/RecordFileReader.h"

#include "recording/RecordFileWriter.h"
#include "RecordFileSamples.h"
#include "support/HarrowUtils.h"
#include "testsupport/AddressText.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qm {
namespace {

using testing::IpOf;
using testing::LogCapture;
using testing::TextOf;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// Every field of a session as comparable values.
auto FieldsOf(const SessionRecord& r)
{
    // Each address is compared both as its text and as its value. The flag fields go through
    // int{}, so they compare and print as numbers.
    return std::make_tuple(TextOf(r.srcAddr), r.srcAddr, r.srcPort, TextOf(r.dstAddr), r.dstAddr, r.dstPort,
                           r.protocol, r.expire, r.timeout, r.bytesOut, r.bytesIn, r.rateOut, r.rateIn, r.baseOut,
                           r.baseIn, r.inIfIndex, r.outIfIndex, r.direction, r.sessionKey, r.sessionCount,
                           int{r.seenThisPoll}, int{r.expiring}, r.pollsSeen, r.firstSeen, r.policyId,
                           TextOf(r.mappedSrcAddr), r.mappedSrcAddr, r.mappedSrcPort, TextOf(r.mappedDstAddr),
                           r.mappedDstAddr, r.mappedDstPort, int{r.toFirewall}, int{r.plainFortiGate});
}

auto HeaderFieldsOf(const RecordHeader& h)
{
    // version and recordSize are filled in by the reader, so round trips set them in the expected
    // header.
    return std::make_tuple(h.version, h.build, h.firmware, h.model, h.serial, h.configuredAddress, h.hostName,
                           h.pollTime, h.downloadFilter, h.monitorAddress, h.monitorPort, h.recordSize);
}

// Every field at the top of its type, so any field stored narrower than its type, or with a sign,
// would come back changed.
SessionRecord LargestSession()
{
    constexpr auto u32 = std::numeric_limits<std::uint32_t>::max();
    constexpr auto i32 = std::numeric_limits<std::int32_t>::max();
    constexpr auto u64 = std::numeric_limits<std::uint64_t>::max();
    SessionRecord s{};
    s.srcAddr = IpOf("255.255.255.255");
    s.dstAddr = IpOf("255.255.255.254");
    s.mappedSrcAddr = IpOf("255.255.255.253");
    s.mappedDstAddr = IpOf("255.255.255.252");
    s.sessionKey = s.policyId = u32;
    s.srcPort = s.dstPort = s.protocol = s.expire = s.timeout = s.inIfIndex = s.outIfIndex = s.direction =
        s.sessionCount = s.pollsSeen = s.mappedSrcPort = s.mappedDstPort = i32;
    s.bytesOut = s.bytesIn = s.rateOut = s.rateIn = s.baseOut = s.baseIn = u64;
    s.seenThisPoll = s.expiring = s.toFirewall = s.plainFortiGate = 255;
    s.firstSeen = std::numeric_limits<std::int64_t>::max();
    return s;
}

// Signed fields at their minimum to catch a sign or width lost on the way; addresses stay empty.
SessionRecord SmallestSession()
{
    constexpr auto i32 = std::numeric_limits<std::int32_t>::min();
    SessionRecord s{};
    s.srcPort = s.dstPort = s.protocol = s.expire = s.timeout = s.inIfIndex = s.outIfIndex = s.direction =
        s.sessionCount = s.pollsSeen = s.mappedSrcPort = s.mappedDstPort = i32;
    s.firstSeen = std::numeric_limits<std::int64_t>::min();
    return s;
}

SessionRecord OrdinarySession(std::uint32_t key)
{
    SessionRecord s{};
    s.srcAddr = IpOf("10.0.0.1");
    s.srcPort = 51515;
    s.dstAddr = IpOf("192.0.2.80");
    s.dstPort = 80;
    s.protocol = 6;
    // bytesOut has a bit above the low 32, so a counter stored in 32 bits would lose the 5. The
    // short-record test relies on baseIn having different high and low halves.
    s.bytesOut = 0x0000000500000001;
    s.bytesIn = 0x1111222233334444;
    s.rateOut = 100;
    s.rateIn = 200;
    s.baseIn = 0x1111222233334444;
    s.inIfIndex = 3;
    s.direction = kDirectionOutbound;
    s.sessionKey = key;
    s.seenThisPoll = 1;
    s.pollsSeen = 2;
    s.firstSeen = 1700000000;
    s.policyId = 7;
    s.mappedSrcAddr = IpOf("198.51.100.1");
    s.mappedSrcPort = 1024;
    return s;
}

// A session of a poll with IPv6: IPv6 ends, an IPv4 translation, a translation not read.
SessionRecord IPv6Session(std::uint32_t key)
{
    SessionRecord s = OrdinarySession(key);
    s.srcAddr = IpOf("2001:db8:1::10");
    s.dstAddr = IpOf("ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe");
    s.mappedSrcAddr = IpOf("203.0.113.5");
    // Several stands for a translation that was not read. In the version 212 layout its block has
    // kind 255, a zero address and the text "...".
    s.mappedDstAddr = IpAddress::Several();
    return s;
}

RecordHeader SampleHeader()
{
    return testing::SampleHeader(1765500000);
}

// Bytes of a file assembled field by field at the documented offsets.
class HandBuiltFile {
public:
    // The buffer starts as zeros, so any text shorter than its field is followed by a zero
    // terminator.
    explicit HandBuiltFile(std::size_t size) : bytes_(size, '\0') {}
    void Text(std::size_t offset, const std::string& text) { bytes_.replace(offset, text.size(), text); }
    void Number(std::size_t offset, std::size_t width, std::uint64_t value)
    {
        // Little-endian: byte i holds bits 8i to 8i+7. at() throws on an offset past the buffer
        // rather than growing it.
        for (std::size_t i = 0; i < width; ++i) bytes_.at(offset + i) = static_cast<char>(value >> (8 * i));
    }
    void Fill(std::size_t offset, std::size_t size, char value) { bytes_.replace(offset, size, size, value); }
    void Append(const std::string& more) { bytes_ += more; }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// The header of an older version: version 210 has the current fields, version 2 one spare block.
HandBuiltFile OlderHeader(const char* magic, bool version2)
{
    // The header is 5370 bytes, as in the current version. Known offsets and widths: magic at 0,
    // build at 10 (5), firmware at 15 (10), model at 25 (20), serial at 45 (128), short address at
    // 173 (16), host name at 189 (40), poll time at 242 (8 bytes), filter at 250 (1024). The bytes
    // at 229 are filled with nonzero values, so the reader must take the poll time only from 242.
    HandBuiltFile file(5370);
    file.Text(0, magic);
    file.Text(10, "0123");
    file.Text(15, "v4.0");
    file.Text(25, "FGT100A");
    file.Text(45, "SN-OLD");
    file.Text(173, "old.example.net");
    file.Text(189, "OLDFW");
    file.Fill(229, 13, 'r');
    file.Number(242, 8, 1234567890);
    file.Text(250, "filter-old");
    // Version 2 has one spare 1024-byte block at 1274 and no record-size field, so the reader
    // takes 136 itself. Version 210 has the record size at 1274, the long address at 1278 (256),
    // the monitor address at 1534 (16) and the monitor port at 1550.
    if (version2) {
        file.Fill(1274, 1024, 'B');
    } else {
        file.Number(1274, 4, 184);
        file.Text(1278, "old.example.net.long-name");
        file.Text(1534, "192.0.2.210");
        file.Number(1550, 4, 23);
        file.Fill(1554, 744, 'B');
    }
    // Filler blocks up to byte 5370; their contents must not show up in any field read.
    file.Fill(2298, 1024, 'C');
    file.Fill(3322, 1024, 'D');
    file.Fill(4346, 1024, 'E');
    return file;
}

// One session in the version 210 layout, with 32-bit counters at their highest values.
std::string Version210Image()
{
    // Each address text is 16 bytes, followed by a 4-byte number.
    HandBuiltFile image(184);
    image.Fill(0, 8, 'L');  // the writer's list links
    image.Text(8, "10.0.0.1");
    image.Number(24, 4, 0x0100000A);
    image.Number(28, 4, 1025);
    image.Text(32, "10.0.0.2");
    image.Number(48, 4, 0x0200000A);
    image.Number(52, 4, 80);
    image.Number(56, 4, 17);
    image.Number(60, 4, 30);
    image.Number(64, 4, 60);
    // The 32-bit counters at 68 and 72 hold 0xFFFFFFFF and 0x80000000. They must read as
    // 4294967295 and 2147483648, not as negative numbers.
    image.Number(68, 4, 0xFFFFFFFF);
    image.Number(72, 4, 0x80000000);
    image.Number(76, 4, 3);
    image.Number(80, 4, 4);
    image.Number(84, 4, 5);
    image.Number(88, 4, 6);
    image.Number(92, 4, 2);
    // outIfIndex is signed, so 0xFFFFFFFF reads as -1.
    image.Number(96, 4, 0xFFFFFFFF);
    image.Number(100, 4, 1);
    image.Number(104, 4, 0xABCDEF01);
    image.Number(108, 4, 1);
    // Two one-byte flags at 112 and 113; bytes 114 and 115 stay zero before the 4-byte value at
    // 116.
    image.Number(112, 1, 1);
    image.Number(113, 1, 1);
    image.Number(116, 4, 9);
    image.Number(120, 8, 1600000000);
    // policyId at 128 is the last field that version 2 reads; the mapped addresses and ports start
    // at 132.
    image.Number(128, 4, 77);
    image.Text(132, "172.16.0.1");
    image.Number(148, 4, 0x010010AC);
    image.Number(152, 4, 5000);
    image.Text(156, "172.16.0.2");
    image.Number(172, 4, 0x020010AC);
    image.Number(176, 4, 6000);
    // Two more one-byte flags close the 184-byte record.
    image.Number(180, 1, 1);
    image.Number(181, 1, 1);
    return image.Bytes();
}

// What Version210Image reads as; version 2 stops after policyId.
SessionRecord Version210Session(bool version2)
{
    SessionRecord s{};
    s.srcAddr = IpOf("10.0.0.1");
    s.srcPort = 1025;
    s.dstAddr = IpOf("10.0.0.2");
    s.dstPort = 80;
    s.protocol = 17;
    s.expire = 30;
    s.timeout = 60;
    s.bytesOut = 4294967295u;  // widened, not sign-extended
    s.bytesIn = 2147483648u;
    s.rateOut = 3;
    s.rateIn = 4;
    s.baseOut = 5;
    s.baseIn = 6;
    s.inIfIndex = 2;
    s.outIfIndex = -1;
    s.direction = 1;
    s.sessionKey = 0xABCDEF01;
    s.sessionCount = 1;
    s.seenThisPoll = 1;
    s.expiring = 1;
    s.pollsSeen = 9;
    s.firstSeen = 1600000000;
    s.policyId = 77;
    // A version 2 record ends after policyId, so the mapped addresses, their ports and the two
    // last flags stay at zero.
    if (version2) return s;
    s.mappedSrcAddr = IpOf("172.16.0.1");
    s.mappedSrcPort = 5000;
    s.mappedDstAddr = IpOf("172.16.0.2");
    s.mappedDstPort = 6000;
    s.toFirewall = 1;
    s.plainFortiGate = 1;
    return s;
}

class RecordFileReaderTest : public ::testing::Test {
protected:
    std::string Log() const { return log_.DebugText(); }

    // Writes a real file through RecordFileWriter; Open and Close must both succeed.
    std::filesystem::path Write(const RecordHeader& header, const std::vector<SessionRecord>& sessions,
                                const std::string& name = "poll.qmr")
    {
        const auto path = folder_ / name;
        RecordFileWriter writer;
        EXPECT_TRUE(writer.Open(path, header));
        for (const auto& session : sessions) writer.Add(session);
        EXPECT_TRUE(writer.Close()) << writer.ErrorText();
        return path;
    }

    // Stores raw bytes unchanged, for hand-built or altered files.
    std::filesystem::path Store(const std::string& bytes, const std::string& name = "hand.qmr")
    {
        const auto path = folder_ / name;
        WriteWholeFile(path, bytes);
        return path;
    }

    ScratchFolder folder_;
    LogCapture log_{folder_.Path()};
};

TEST_F(RecordFileReaderTest, EveryFieldSurvivesARoundTrip)
{
    RecordHeader header;
    header.build = "9999";
    header.firmware = std::string(9, 'f');
    header.model = std::string(19, 'm');
    header.serial = std::string(127, 's');
    header.configuredAddress = std::string(255, 'a');
    header.hostName = std::string(39, 'h');
    header.pollTime = std::numeric_limits<std::int64_t>::max();
    header.downloadFilter = std::string(1023, 'x');
    header.monitorAddress = "255.255.255.255";
    header.monitorPort = std::numeric_limits<std::int32_t>::min();
    const std::vector<SessionRecord> sessions{LargestSession(), SmallestSession(), OrdinarySession(1)};

    const RecordFileContents read = ReadRecordFile(Write(header, sessions));
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.status, RecordReadStatus::Read);
    RecordHeader expected = header;
    // Version 211 and the 216-byte record are what the writer puts in a header that sets no
    // version.
    expected.version = 211;
    expected.recordSize = 216;
    EXPECT_EQ(HeaderFieldsOf(read.header), HeaderFieldsOf(expected));
    ASSERT_EQ(read.sessions.size(), sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i)
        EXPECT_EQ(FieldsOf(read.sessions[i]), FieldsOf(sessions[i])) << "session " << i;
    EXPECT_FALSE(read.sessionsCutShort);
}

TEST_F(RecordFileReaderTest, ManySessionsComeBackInFileOrder)
{
    std::vector<SessionRecord> sessions;
    for (std::uint32_t key = 0; key < 50000; ++key) sessions.push_back(OrdinarySession(key));
    const RecordFileContents read = ReadRecordFile(Write(SampleHeader(), sessions));
    ASSERT_TRUE(read.ok) << read.message;
    ASSERT_EQ(read.sessions.size(), sessions.size());
    for (std::uint32_t key = 0; key < 50000; ++key) ASSERT_EQ(read.sessions[key].sessionKey, key);
}

TEST_F(RecordFileReaderTest, ReadsAHandBuiltVersion210File)
{
    HandBuiltFile file = OlderHeader("QMR:00210", false);
    file.Append(Version210Image());
    file.Append(Version210Image());
    const RecordFileContents read = ReadRecordFile(Store(file.Bytes()));
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.header.version, 210);
    EXPECT_EQ(read.header.build, "0123");
    EXPECT_EQ(read.header.firmware, "v4.0");
    EXPECT_EQ(read.header.model, "FGT100A");
    EXPECT_EQ(read.header.serial, "SN-OLD");
    EXPECT_EQ(read.header.configuredAddress, "old.example.net.long-name") << "the long address replaces the short";
    EXPECT_EQ(read.header.hostName, "OLDFW");
    EXPECT_EQ(read.header.pollTime, 1234567890);
    EXPECT_EQ(read.header.downloadFilter, "filter-old");
    EXPECT_EQ(read.header.recordSize, 184u);
    EXPECT_EQ(read.header.monitorAddress, "192.0.2.210");
    EXPECT_EQ(read.header.monitorPort, 23);
    ASSERT_EQ(read.sessions.size(), 2u);
    for (const auto& session : read.sessions) EXPECT_EQ(FieldsOf(session), FieldsOf(Version210Session(false)));
}

TEST_F(RecordFileReaderTest, ReadsAHandBuiltVersion2File)
{
    HandBuiltFile file = OlderHeader("QMR:00002", true);
    // Version 2 records are the first 136 bytes of the 210 layout; the bytes at 132 to 135
    // (the start of a mapped address in 210) are not a field of version 2.
    const std::string image = Version210Image().substr(0, 136);
    file.Append(image);
    file.Append(image);
    file.Append(image);
    const RecordFileContents read = ReadRecordFile(Store(file.Bytes()));
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.header.version, 2);
    EXPECT_EQ(read.header.recordSize, 136u);
    EXPECT_EQ(read.header.configuredAddress, "old.example.net") << "version 2 has only the short address";
    EXPECT_EQ(read.header.monitorAddress, "");
    EXPECT_EQ(read.header.monitorPort, 0);
    EXPECT_EQ(read.header.downloadFilter, "filter-old");
    EXPECT_EQ(read.header.pollTime, 1234567890);
    ASSERT_EQ(read.sessions.size(), 3u);
    for (const auto& session : read.sessions) EXPECT_EQ(FieldsOf(session), FieldsOf(Version210Session(true)));
}

// content builds a case's bytes from a valid file, or gives nullopt to leave no file. logLine null
// means the log is not checked.
struct Refusal {
    const char* name;
    std::optional<std::string> (*content)(const std::string& valid);  // nullopt: no file at all
    RecordReadStatus status;
    const char* message;  // %s stands for the path
    const char* logLine;
};

// Replaces the five digits after "QMR:", which sit at offsets 4 to 8.
std::string WithVersion(std::string bytes, const char* digits)
{
    bytes.replace(4, 5, digits);
    return bytes;
}

// Writes the 4-byte little-endian record size at offset 1274.
std::string WithRecordSize(std::string bytes, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i) bytes[1274 + i] = static_cast<char>(size >> (8 * i));
    return bytes;
}

constexpr const char* kFormatMessage = "Data format error in %s - open cancelled";

// Bounds shown by the table: versions 209 and 213 are refused, and the message names 212 as
// current. Sizes 0 and 135 are too small, and 65537 is too large, while 65536 is read elsewhere. A
// size below its version's layout is also refused: 183 in 210, 184 in 211, 487 in 212. Cutting the
// file to 12 bytes stops in the build, 100 stops in the serial, and 5369 stops one byte before the
// end of the header. Magic that is not plain text comes back escaped in the message.
const Refusal kRefusals[] = {
    {"missing", [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
     RecordReadStatus::OpenFailed, "Error opening file %s.\nError number: 2, Error message: No such file or directory",
     "File open read error:%s 2 No such file or directory"},
    {"empty", [](const std::string&) -> std::optional<std::string> { return std::string(); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error QMR version 0 end of file"},
    {"version213", [](const std::string& v) -> std::optional<std::string> { return WithVersion(v, "00213"); },
     RecordReadStatus::VersionMismatch,
     "Data format error: QMR file (%s) is version QMR:00213 which is not compatible with current version QMR:00212 "
     "- open cancelled",
     nullptr},
    {"version209", [](const std::string& v) -> std::optional<std::string> { return WithVersion(v, "00209"); },
     RecordReadStatus::VersionMismatch,
     "Data format error: QMR file (%s) is version QMR:00209 which is not compatible with current version QMR:00212 "
     "- open cancelled",
     nullptr},
    {"notARecordFile",
     [](const std::string&) -> std::optional<std::string> { return std::string("hello world, not a record\n"); },
     RecordReadStatus::VersionMismatch,
     "Data format error: QMR file (%s) is version hello worl which is not compatible with current version "
     "QMR:00212 - open cancelled",
     nullptr},
    {"recordSize135", [](const std::string& v) -> std::optional<std::string> { return WithRecordSize(v, 135); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error firewall Session Record Size 135 out of range"},
    {"recordSize0", [](const std::string& v) -> std::optional<std::string> { return WithRecordSize(v, 0); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error firewall Session Record Size 0 out of range"},
    {"recordSize65537", [](const std::string& v) -> std::optional<std::string> { return WithRecordSize(v, 65537); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error firewall Session Record Size 65537 out of range"},
    {"headerCutInSerial", [](const std::string& v) -> std::optional<std::string> { return v.substr(0, 100); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error firewall s/n 0 end of file"},
    {"headerCutAtItsLastByte", [](const std::string& v) -> std::optional<std::string> { return v.substr(0, 5369); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error firewall Spare5 0 end of file"},
    {"headerCutInBuild", [](const std::string& v) -> std::optional<std::string> { return v.substr(0, 12); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error firewall build 0 end of file"},
    {"magicWithoutTerminator", [](const std::string& v) -> std::optional<std::string> { return v.substr(0, 9); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error QMR version 0 end of file"},
    // The whole magic is compared, not only the number in it.
    {"otherMagicSameNumber", [](const std::string& v) -> std::optional<std::string> { return "XMR:" + v.substr(4); },
     RecordReadStatus::VersionMismatch,
     "Data format error: QMR file (%s) is version XMR:00211 which is not compatible with current version "
     "QMR:00212 - open cancelled",
     nullptr},
    {"magicNotEndedByNul",
     [](const std::string& v) -> std::optional<std::string> { return v.substr(0, 9) + "7" + v.substr(10); },
     RecordReadStatus::VersionMismatch,
     "Data format error: QMR file (%s) is version QMR:002117 which is not compatible with current version "
     "QMR:00212 - open cancelled",
     nullptr},
    {"magicWithEscapes",
     [](const std::string& v) -> std::optional<std::string> { return "\x1b[2J\x1b[1;1H" + v.substr(9); },
     RecordReadStatus::VersionMismatch,
     "Data format error: QMR file (%s) is version \\x1b[2J\\x1b[1;1H which is not compatible with current version "
     "QMR:00212 - open cancelled",
     nullptr},
    // A record shorter than the version's layout would cut its fields.
    {"recordSize184In211", [](const std::string& v) -> std::optional<std::string> { return WithRecordSize(v, 184); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error firewall Session Record Size 184 out of range"},
    {"recordSize487In212",
     [](const std::string& v) -> std::optional<std::string> { return WithRecordSize(WithVersion(v, "00212"), 487); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error firewall Session Record Size 487 out of range"},
    {"recordSize183In210",
     [](const std::string& v) -> std::optional<std::string> { return WithRecordSize(WithVersion(v, "00210"), 183); },
     RecordReadStatus::FormatError, kFormatMessage, "File read error firewall Session Record Size 183 out of range"},
};

// Only the first %s is replaced by the path.
std::string WithPath(const char* format, const std::string& path)
{
    std::string text = format;
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

TEST_F(RecordFileReaderTest, RefusesWhatItCannotTrust)
{
    const std::string valid = ReadWholeFile(Write(SampleHeader(), {OrdinarySession(1)}, "valid.qmr"));
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        const auto path = folder_ / (std::string(refusal.name) + ".qmr");
        const std::optional<std::string> content = refusal.content(valid);
        // For "missing" nothing is written, so the open fails with error number 2.
        if (content) WriteWholeFile(path, *content);
        const RecordFileContents read = ReadRecordFile(path);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.status, refusal.status);
        EXPECT_EQ(read.message, WithPath(refusal.message, path.string()));
        // No refusal passes on any session.
        EXPECT_TRUE(read.sessions.empty());
        if (refusal.logLine != nullptr) {
            EXPECT_NE(Log().find(WithPath(refusal.logLine, path.string())), std::string::npos) << Log();
        }
        // The in-memory reader refuses the same bytes the same way.
        if (content) {
            // The file's path is the name given to the memory reader, so the two messages must
            // match word for word.
            const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content->data()), content->size());
            const RecordFileContents fromMemory = ReadRecordBytes(bytes, path.string());
            EXPECT_EQ(fromMemory.status, refusal.status);
            EXPECT_EQ(fromMemory.message, read.message);
        }
    }
}

TEST_F(RecordFileReaderTest, AFolderIsRefusedAsUnopenable)
{
    // A folder opens as no file and reports EISDIR.
    const RecordFileContents read = ReadRecordFile(folder_.Path());
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.status, RecordReadStatus::OpenFailed);
    EXPECT_EQ(read.errorNumber, EISDIR);
}

TEST_F(RecordFileReaderTest, AcceptedVersionsAndTheirNeighbours)
{
    // A file without sessions, so the version 2 reading of a current header still succeeds.
    const std::string valid = ReadWholeFile(Write(SampleHeader(), {}, "valid.qmr"));
    // A version is accepted only as one of the exact five-digit forms 00002, 00210 or 00211 here.
    // A space, a sign or a letter in the digits gives a version mismatch, never a format error.
    for (const auto& [digits, accepted] : {std::pair{"00211", true}, {"00210", true}, {"00002", true},
                                           {"00001", false}, {"00003", false}, {"00209", false}, {"00213", false},
                                           {"  211", false}, {"-0211", false}, {"0021x", false}}) {
        const std::string bytes = WithVersion(valid, digits);
        const RecordFileContents read =
            ReadRecordBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), digits);
        EXPECT_EQ(read.ok, accepted) << digits;
        EXPECT_EQ(read.status, accepted ? RecordReadStatus::Read : RecordReadStatus::VersionMismatch) << digits;
    }
}

TEST_F(RecordFileReaderTest, AShortLastRecordKeepsZerosInItsMissingBytes)
{
    SessionRecord session = OrdinarySession(42);
    const std::string full = ReadWholeFile(Write(SampleHeader(), {session, session}));
    // Taking 100 bytes off the end leaves 216 − 100 = 116 bytes of the second record. It still
    // counts as a session, and its missing bytes read as zero.
    const RecordFileContents read = ReadRecordFile(Store(full.substr(0, full.size() - 100)));
    ASSERT_TRUE(read.ok) << read.message;
    ASSERT_EQ(read.sessions.size(), 2u);
    EXPECT_EQ(FieldsOf(read.sessions[0]), FieldsOf(session));
    // 116 bytes are left of the second record: up to half of baseIn (offset 112).
    SessionRecord expected = session;
    // baseIn occupies bytes 112 to 119, so only bytes 112 to 115 remain. In little-endian order
    // those are its low 32 bits.
    expected.baseIn &= 0xFFFFFFFF;
    expected.inIfIndex = expected.outIfIndex = expected.direction = 0;
    expected.sessionKey = 0;
    expected.seenThisPoll = expected.expiring = 0;
    expected.pollsSeen = 0;
    expected.firstSeen = 0;
    expected.policyId = 0;
    expected.mappedSrcAddr = {};
    expected.mappedSrcPort = 0;
    EXPECT_EQ(FieldsOf(read.sessions[1]), FieldsOf(expected));
}

TEST_F(RecordFileReaderTest, RecordsLargerThanTheCurrentLayoutAreReadAsTheirFirst216Bytes)
{
    const std::vector<SessionRecord> sessions{OrdinarySession(1), LargestSession(), OrdinarySession(3)};
    const std::string written = ReadWholeFile(Write(SampleHeader(), sessions));
    for (std::uint32_t size : {217u, 300u, 65536u}) {
        // Keeps the 5370-byte header with a larger record size, then pads each written 216-byte
        // record with 0xEE bytes up to that size. The padding must be skipped, not read into the
        // next record.
        std::string bytes = WithRecordSize(written.substr(0, 5370), size);
        for (std::size_t i = 0; i < sessions.size(); ++i)
            bytes += written.substr(5370 + 216 * i, 216) + std::string(size - 216, '\xEE');
        const RecordFileContents read = ReadRecordFile(Store(bytes));
        ASSERT_TRUE(read.ok) << read.message;
        EXPECT_EQ(read.header.recordSize, size);
        ASSERT_EQ(read.sessions.size(), sessions.size()) << size;
        for (std::size_t i = 0; i < sessions.size(); ++i)
            EXPECT_EQ(FieldsOf(read.sessions[i]), FieldsOf(sessions[i])) << "size " << size << " session " << i;
    }
}

TEST_F(RecordFileReaderTest, TextsWithoutTerminatorStayWithinTheirField)
{
    std::string bytes = ReadWholeFile(Write(SampleHeader(), {OrdinarySession(1)}));
    // Offset and width of each header text. Every one is filled to its full width with no
    // terminator, so the reader must keep each within its field.
    const std::pair<std::size_t, std::size_t> headerTexts[] = {{10, 5},    {15, 10},  {25, 20},   {45, 128},
                                                               {173, 16},  {189, 40}, {250, 1024}, {1278, 256},
                                                               {1534, 16}};
    for (const auto& [offset, width] : headerTexts) bytes.replace(offset, width, width, 'A');
    // The four address texts of the first record, at offsets 8, 32, 164 and 188, each 16 bytes.
    for (std::size_t offset : {8u, 32u, 164u, 188u}) bytes.replace(5370 + offset, 16, 16, 'B');
    const RecordFileContents read = ReadRecordFile(Store(bytes));
    ASSERT_TRUE(read.ok) << read.message;
    // A field that fills its full width reads one character shorter than the field: 5 bytes of
    // build give 4 characters, 1024 of filter give 1023.
    EXPECT_EQ(read.header.build, std::string(4, 'A'));
    EXPECT_EQ(read.header.firmware, std::string(9, 'A'));
    EXPECT_EQ(read.header.model, std::string(19, 'A'));
    EXPECT_EQ(read.header.serial, std::string(127, 'A'));
    EXPECT_EQ(read.header.hostName, std::string(39, 'A'));
    EXPECT_EQ(read.header.downloadFilter, std::string(1023, 'A'));
    EXPECT_EQ(read.header.configuredAddress, std::string(255, 'A'));
    EXPECT_EQ(read.header.monitorAddress, std::string(15, 'A'));
    ASSERT_EQ(read.sessions.size(), 1u);
    // An address text that is no address is no address, and one without its terminator
    // is never read past its field.
    const SessionRecord& session = read.sessions[0];
    for (const IpAddress* address : {&session.srcAddr, &session.dstAddr, &session.mappedSrcAddr, &session.mappedDstAddr})
        EXPECT_TRUE(address->IsNone());
    // srcPort follows the source text in the record, so the correct port shows that the text was
    // read only within its 16 bytes.
    EXPECT_EQ(session.srcPort, OrdinarySession(1).srcPort) << "the field after the text is read where it belongs";
    EXPECT_NE(Log().find("4 address texts that are no IPv4 address read as no address"), std::string::npos) << Log();
}

TEST_F(RecordFileReaderTest, AFileWithoutSessionsIsReadAndLogged)
{
    const auto path = Write(SampleHeader(), {});
    // A file without sessions is exactly the 5370-byte header.
    ASSERT_EQ(std::filesystem::file_size(path), 5370u);
    const RecordFileContents read = ReadRecordFile(path);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_TRUE(read.sessions.empty());
    EXPECT_EQ(read.header.hostName, "FW1");
    EXPECT_NE(Log().find("No session data, could be normal."), std::string::npos) << Log();
}

TEST_F(RecordFileReaderTest, TheMemoryReaderReadsWhatTheFileReaderReads)
{
    const std::vector<SessionRecord> sessions{OrdinarySession(5), LargestSession()};
    const auto path = Write(SampleHeader(), sessions);
    const std::string bytes = ReadWholeFile(path);
    const RecordFileContents fromFile = ReadRecordFile(path);
    const RecordFileContents fromMemory = ReadRecordBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "memory");
    ASSERT_TRUE(fromMemory.ok) << fromMemory.message;
    EXPECT_EQ(HeaderFieldsOf(fromMemory.header), HeaderFieldsOf(fromFile.header));
    ASSERT_EQ(fromMemory.sessions.size(), fromFile.sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i)
        EXPECT_EQ(FieldsOf(fromMemory.sessions[i]), FieldsOf(fromFile.sessions[i]));
}

TEST_F(RecordFileReaderTest, ViewingProgressStartsWithLoadingAndEndsEmpty)
{
    // Three thousand sessions give the read enough to report along the way; only the first and
    // last texts are fixed.
    std::vector<SessionRecord> sessions(3000, OrdinarySession(1));
    const auto path = Write(SampleHeader(), sessions);
    for (const bool refused : {false, true}) {
        // The refused case overwrites the file with the magic alone. Progress still starts with
        // "Loading" and still ends with an empty text.
        if (refused) WriteWholeFile(path, "QMR:00213");
        std::vector<std::string> texts;
        RecordReadOptions options;
        options.viewingProgress = [&](const std::string& text) { texts.push_back(text); };
        ReadRecordFile(path, options);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts.front(), "Loading");
        EXPECT_EQ(texts.back(), "");
        for (std::size_t i = 1; i + 1 < texts.size(); ++i) EXPECT_EQ(texts[i].rfind("Loading ", 0), 0u) << texts[i];
    }
}

// A file far larger than any poll (a sparse file costs no disk) is refused before anything
// is allocated for its sessions; the header alone is read without the sessions.
TEST_F(RecordFileReaderTest, SizeBoundsTheReadingAndTheHeaderAloneIsReadWithoutTheSessions)
{
    const auto path = Write(SampleHeader(), {OrdinarySession(1)});
    // The file is extended with zeros to the length of a header plus one million records. The
    // header-only read gives the count from the file size without reading any session.
    const std::uint64_t oneMillion = kHeaderSize + 1'000'000ull * kSessionRecordSize;
    std::filesystem::resize_file(path, oneMillion);
    RecordReadOptions headerOnly;
    headerOnly.headerOnly = true;
    const RecordFileContents header = ReadRecordFile(path, headerOnly);
    ASSERT_TRUE(header.ok) << header.message;
    EXPECT_EQ(header.sessionCount, 1'000'000u);
    EXPECT_TRUE(header.sessions.empty());
    EXPECT_EQ(header.header.hostName, SampleHeader().hostName);

    // Traced: (20,000,000,000 − 5370) / 216 gives 92,592,567 whole records with 158 bytes left
    // over. The leftover counts as one more session, giving 92,592,568, far over the limit of
    // 4,194,304. Both modes refuse the file.
    std::filesystem::resize_file(path, 20'000'000'000ull);
    for (const bool onlyTheHeader : {false, true}) {
        RecordReadOptions options;
        options.headerOnly = onlyTheHeader;
        const RecordFileContents read = ReadRecordFile(path, options);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.status, RecordReadStatus::FormatError);
        EXPECT_EQ(read.message, "Data format error in " + path.string() +
                                    " - open cancelled (it would hold 92592568 sessions, more than any real poll: at "
                                    "most 4194304)");
    }
}

TEST_F(RecordFileReaderTest, TextsOfTheFileComeBackWithControlBytesEscaped)
{
    RecordHeader header = SampleHeader();
    header.model = "FGT\x1b[2J";
    header.hostName = "fw\x1b]0;owned\x07";
    header.downloadFilter = "filter\r\nforged line";
    std::string bytes = ReadWholeFile(Write(header, {OrdinarySession(1)}));
    // Control bytes inside the source address text, padded with zeros to its 16-byte field at
    // record offset 8.
    std::string escaped = "10.\x1b[5m0.0.1";
    escaped.resize(16, '\0');
    bytes.replace(5370 + 8, 16, escaped);
    const RecordFileContents read = ReadRecordFile(Store(bytes));
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.header.model, "FGT\\x1b[2J");
    EXPECT_EQ(read.header.hostName, "fw\\x1b]0;owned\\x07");
    // Control bytes come back as \x and two hex digits: the carriage return and line feed become
    // \x0d\x0a.
    EXPECT_EQ(read.header.downloadFilter, "filter\\x0d\\x0aforged line");
    // An address text with control bytes in it is no address: nothing of it reaches the screen.
    ASSERT_EQ(read.sessions.size(), 1u);
    EXPECT_TRUE(read.sessions[0].srcAddr.IsNone());
    // Only the altered address is lost; the destination next to it reads as usual.
    EXPECT_EQ(read.sessions[0].dstAddr, OrdinarySession(1).dstAddr);
}

// ---- Version 212: polls with IPv6 addresses

TEST_F(RecordFileReaderTest, Version212CarriesIPv6AddressesAndTheirTexts)
{
    RecordHeader header = SampleHeader();
    // Setting the header's version makes the writer use the 212 layout.
    header.version = kRecordVersion212;
    const std::vector<SessionRecord> sessions{IPv6Session(1), OrdinarySession(2), LargestSession()};
    const auto path = Write(header, sessions);
    const std::string bytes = ReadWholeFile(path);
    // Three records of 488 bytes after the 5370-byte header.
    ASSERT_EQ(bytes.size(), 5370u + 3 * 488u);
    EXPECT_EQ(bytes.substr(0, 10), std::string("QMR:00212\0", 10));
    // The low two bytes of the record-size field at 1274, read little-endian, give 488.
    EXPECT_EQ(static_cast<unsigned char>(bytes[1274]) + (static_cast<unsigned char>(bytes[1275]) << 8), 488);

    // The version 211 part of an IPv6 address is empty; its blocks follow the 216 bytes.
    const std::string first = bytes.substr(5370, 488);
    // An IPv6 source leaves its 16-byte text and 4-byte number in the 216-byte part empty. An IPv4
    // mapped source still has its text there at 164.
    EXPECT_EQ(first.substr(8, 20), std::string(20, '\0')) << "source text and number";
    EXPECT_EQ(first.substr(164, 16), std::string("203.0.113.5").append(5, '\0'));
    // Each block holds a kind byte, three zero bytes, 16 address bytes and a 48-byte text padded
    // with zeros: 68 bytes in all. Four blocks at 216, 284, 352 and 420 end at 488.
    struct Block {
        std::size_t at;
        int kind;
        std::string address;  // the 16 bytes
        std::string text;
    };
    const std::string none(16, '\0');
    // Kinds 6, 4 and 255 mark IPv6, IPv4 and Several. An IPv4 address fills the first 4 of its 16
    // bytes and leaves the rest zero.
    const Block blocks[] = {
        {216, 6, std::string("\x20\x01\x0d\xb8\0\x01\0\0\0\0\0\0\0\0\0\x10", 16), "2001:db8:1::10"},
        {284, 6, std::string(14, '\xff') + "\xff\xfe", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"},
        {352, 4, std::string("\xcb\0\x71\x05", 4) + std::string(12, '\0'), "203.0.113.5"},
        {420, 255, none, "..."},
    };
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.text);
        EXPECT_EQ(static_cast<unsigned char>(first[block.at]), block.kind);
        EXPECT_EQ(first.substr(block.at + 1, 3), std::string(3, '\0'));
        EXPECT_EQ(first.substr(block.at + 4, 16), block.address);
        EXPECT_EQ(first.substr(block.at + 20, 48), block.text + std::string(48 - block.text.size(), '\0'));
    }

    // The whole round trip must restore every field, including the IPv4-only LargestSession in the
    // 212 layout.
    const RecordFileContents read = ReadRecordFile(path);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.header.version, 212);
    EXPECT_EQ(read.header.recordSize, 488u);
    ASSERT_EQ(read.sessions.size(), 3u);
    for (std::size_t i = 0; i < sessions.size(); ++i)
        EXPECT_EQ(FieldsOf(read.sessions[i]), FieldsOf(sessions[i])) << "session " << i;
}

TEST_F(RecordFileReaderTest, Version212RefusesShortRecordsAndReadsUnknownKindsAsNoAddress)
{
    RecordHeader header = SampleHeader();
    header.version = kRecordVersion212;
    std::string bytes = ReadWholeFile(Write(header, {IPv6Session(1)}));
    // Byte 216 of the record is the kind of the source address block. An unknown kind makes only
    // that address read as none.
    bytes[5370 + 216] = 9;  // no kind of address
    RecordFileContents read = ReadRecordFile(Store(bytes));
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_TRUE(read.sessions[0].srcAddr.IsNone());
    EXPECT_EQ(read.sessions[0].dstAddr, IPv6Session(1).dstAddr);

    // A record size of version 211 cannot hold the address blocks.
    read = ReadRecordFile(Store(WithRecordSize(bytes, 216)));
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.status, RecordReadStatus::FormatError);
}

}  // namespace
}  // namespace qm
