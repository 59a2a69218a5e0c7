// The written file is checked byte by byte at the documented offsets, decoded here without
// the format code, so a layout mistake shared by writer and reader still shows.

#include "recording/RecordFileWriter.h"

#include "RecordFileSamples.h"
#include "support/HarrowUtils.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/SessionEngineDoubles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::LogCapture;
using testing::ReadWholeFile;
using testing::RecordingObserver;
using testing::ScratchFolder;

// Builds the value from width bytes starting at offset, the first byte lowest, so the bytes 08 07
// 06 05 04 03 02 01 give 0x0102030405060708; widths above 8 would shift past 64 bits, and at()
// throws if the range runs off the file.
std::uint64_t LittleEndianAt(const std::string& bytes, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    return value;
}

// The field's bytes up to the first NUL; fails the test when the field has none.
std::string TextAt(const std::string& bytes, std::size_t offset, std::size_t width)
{
    const std::string field = bytes.substr(offset, width);
    const auto nul = field.find('\0');
    EXPECT_NE(nul, std::string::npos) << "no NUL in the field at " << offset;
    // When no NUL was found, find gave npos and substr(0, npos) returns the whole field, so the
    // test fails on the EXPECT above rather than on a throw.
    return field.substr(0, nul);
}

// Reports whether a run of padding or filler holds one byte value; a zero size gives true, and
// at() throws if the run passes the end.
bool AllBytesAre(const std::string& bytes, std::size_t offset, std::size_t size, unsigned char value)
{
    for (std::size_t i = offset; i < offset + size; ++i)
        if (static_cast<unsigned char>(bytes.at(i)) != value) return false;
    return true;
}

// Every byte of the poll time differs, so a swapped or misplaced byte shows.
RecordHeader SampleHeader()
{
    return testing::SampleHeader(0x0102030405060708);
}

// The values sit at edges a wrong width or sign would break: srcPort -2 must come out as
// 0xFFFFFFFE in 4 bytes, bytesIn is all ones, rateIn needs more than 32 bits, and firstSeen -1
// must fill 8 bytes with 0xFF.
SessionRecord SampleSession()
{
    SessionRecord s{};
    s.srcAddr = *ParseIpAddress("10.1.2.3");
    s.srcPort = -2;
    s.dstAddr = *ParseIpAddress("203.0.113.200");
    s.dstPort = 443;
    s.protocol = 6;
    s.expire = 3599;
    s.timeout = 3600;
    s.bytesOut = 0x1122334455667788;
    s.bytesIn = std::numeric_limits<std::uint64_t>::max();
    s.rateOut = 1;
    s.rateIn = 0x100000000;
    s.baseOut = 5;
    s.baseIn = 6;
    s.inIfIndex = 7;
    s.outIfIndex = 8;
    s.direction = kDirectionOutbound;
    s.sessionKey = 0xDEADBEEF;
    s.sessionCount = 1;
    s.seenThisPoll = 1;
    s.expiring = 1;
    s.pollsSeen = 12;
    s.firstSeen = -1;
    s.policyId = 100000;
    s.mappedSrcAddr = *ParseIpAddress("198.51.100.7");
    s.mappedSrcPort = 40000;
    s.mappedDstAddr = *ParseIpAddress("198.51.100.8");
    s.mappedDstPort = 8443;
    s.toFirewall = 1;
    s.plainFortiGate = 1;
    return s;
}

class RecordFileWriterTest : public ::testing::Test {
protected:
    std::string Log() const { return log_.DebugText(); }

    // Writes a file with the sample header and count copies of the sample session.
    std::string WriteSample(std::size_t count, RecordHeader header = SampleHeader())
    {
        const auto path = folder_ / "poll.tmp";
        RecordFileWriter writer;
        EXPECT_TRUE(writer.Open(path, header));
        for (std::size_t i = 0; i < count; ++i) writer.Add(SampleSession());
        EXPECT_EQ(writer.RecordCount(), static_cast<std::int32_t>(count));
        // The header takes 5370 bytes and each session 216, so three sessions give 5370 + 648 =
        // 6018 bytes; the writer's own size must agree before Close.
        EXPECT_EQ(writer.FileSize(), 5370u + 216u * count);
        EXPECT_TRUE(writer.Close()) << writer.ErrorText();
        return ReadWholeFile(path);
    }

    ScratchFolder folder_;
    // Declared after folder_ because members are built in declaration order and the capture needs
    // the folder's path.
    LogCapture log_{folder_.Path()};
};

TEST_F(RecordFileWriterTest, FileIsTheHeaderAndOneImagePerSession)
{
    // Zero sessions checks a header-only file; 20000 sessions give 5370 + 4,320,000 = 4,325,370
    // bytes.
    for (std::size_t count : {0u, 1u, 3u, 20000u}) {
        const std::string bytes = WriteSample(count);
        EXPECT_EQ(bytes.size(), 5370u + 216u * count) << count << " sessions";
    }
}

TEST_F(RecordFileWriterTest, HeaderFieldsSitAtTheirOffsets)
{
    const std::string bytes = WriteSample(0);
    ASSERT_EQ(bytes.size(), 5370u);
    // The length 10 keeps the trailing NUL of the magic, which a plain string literal would drop.
    EXPECT_EQ(bytes.substr(0, 10), std::string("QMR:00211\0", 10));
    EXPECT_EQ(TextAt(bytes, 10, 5), "0789");
    EXPECT_EQ(TextAt(bytes, 15, 10), "v5.6.3");
    EXPECT_EQ(TextAt(bytes, 25, 20), "FGT60E");
    EXPECT_EQ(TextAt(bytes, 45, 128), "FGT60E4Q16000001");
    // The 16-byte field keeps 15 characters and a NUL; the full 20-character address shows again
    // in the 256-byte field at 1278.
    EXPECT_EQ(TextAt(bytes, 173, 16), "firewall.exampl");  // the configured address cut to fit
    EXPECT_EQ(TextAt(bytes, 189, 40), "FW1");
    EXPECT_TRUE(AllBytesAre(bytes, 229, 13, 0));
    EXPECT_EQ(LittleEndianAt(bytes, 242, 8), 0x0102030405060708u);
    EXPECT_EQ(TextAt(bytes, 250, 1024), "diagnose sys session filter dport 443");
    EXPECT_TRUE(AllBytesAre(bytes, 250 + 37, 1024 - 37, 0)) << "the filter is padded with NULs";
    // The stored 216 equals the size of one session image.
    EXPECT_EQ(LittleEndianAt(bytes, 1274, 4), 216u);
    EXPECT_EQ(TextAt(bytes, 1278, 256), "firewall.example.net");
    EXPECT_EQ(TextAt(bytes, 1534, 16), "192.0.2.1");
    EXPECT_EQ(LittleEndianAt(bytes, 1550, 4), 22u);
    // The four filler runs, 744 + 3 × 1024 bytes, end at 4346 + 1024 = 5370, the exact header
    // size, so nothing follows them in a file with no sessions.
    EXPECT_TRUE(AllBytesAre(bytes, 1554, 744, 0x42));
    EXPECT_TRUE(AllBytesAre(bytes, 2298, 1024, 0x43));
    EXPECT_TRUE(AllBytesAre(bytes, 3322, 1024, 0x44));
    EXPECT_TRUE(AllBytesAre(bytes, 4346, 1024, 0x45));
}

// Each text is cut to its field width less one so the NUL still fits, as in the 6-character build
// kept as 4 in 5 bytes; monitorPort -1 is stored as 0xFFFFFFFF and the lowest pollTime as
// 0x8000000000000000.
TEST_F(RecordFileWriterTest, HeaderTextsAreCutToLeaveTheirTerminator)
{
    RecordHeader header = SampleHeader();
    header.build = "123456";
    header.firmware = std::string(30, 'f');
    header.model = std::string(30, 'm');
    header.serial = std::string(200, 's');
    header.configuredAddress = std::string(300, 'a');
    header.hostName = std::string(50, 'h');
    header.downloadFilter = std::string(2000, 'x');
    header.monitorAddress = "255.255.255.255.255";
    header.monitorPort = -1;
    header.pollTime = std::numeric_limits<std::int64_t>::min();
    const std::string bytes = WriteSample(1, header);
    ASSERT_EQ(bytes.size(), 5370u + 216u);
    EXPECT_EQ(TextAt(bytes, 10, 5), "1234");
    EXPECT_EQ(TextAt(bytes, 15, 10), std::string(9, 'f'));
    EXPECT_EQ(TextAt(bytes, 25, 20), std::string(19, 'm'));
    EXPECT_EQ(TextAt(bytes, 45, 128), std::string(127, 's'));
    EXPECT_EQ(TextAt(bytes, 173, 16), std::string(15, 'a'));
    EXPECT_EQ(TextAt(bytes, 189, 40), std::string(39, 'h'));
    EXPECT_EQ(TextAt(bytes, 250, 1024), std::string(1023, 'x'));
    EXPECT_EQ(TextAt(bytes, 1278, 256), std::string(255, 'a'));
    // The 19-character text keeps its first 15 characters in the 16-byte field.
    EXPECT_EQ(TextAt(bytes, 1534, 16), "255.255.255.255");
    EXPECT_EQ(LittleEndianAt(bytes, 1550, 4), 0xFFFFFFFFu);
    EXPECT_EQ(LittleEndianAt(bytes, 242, 8), 0x8000000000000000u);
    // Fields after the long texts are untouched by them.
    EXPECT_EQ(LittleEndianAt(bytes, 1274, 4), 216u);
    EXPECT_TRUE(AllBytesAre(bytes, 1554, 744, 0x42));
}

TEST_F(RecordFileWriterTest, SessionImageFieldsSitAtTheirOffsets)
{
    const std::string file = WriteSample(2);
    ASSERT_EQ(file.size(), 5370u + 2 * 216u);
    // The second image starts at 5370 + 216 = 5586; reading it also checks that the first image
    // ends where it should.
    const std::string image = file.substr(5370 + 216, 216);  // the second record

    struct Field {
        std::size_t offset;
        std::size_t width;
        std::uint64_t expected;
    };
    const Field fields[] = {
        {24, 4, 0x0302010A},  {28, 4, 0xFFFFFFFE},         {48, 4, 0xC87100CB},       {52, 4, 443},
        {56, 4, 6},           {60, 4, 3599},               {64, 4, 3600},             {72, 8, 0x1122334455667788},
        {80, 8, ~0ull},       {88, 8, 1},                  {96, 8, 0x100000000},      {104, 8, 5},
        {112, 8, 6},          {120, 4, 7},                 {124, 4, 8},               {128, 4, 1},
        {132, 4, 0xDEADBEEF}, {136, 4, 1},                 {140, 1, 1},               {141, 1, 1},
        {144, 4, 12},         {152, 8, ~0ull},             {160, 4, 100000},          {180, 4, 0x076433C6},
        {184, 4, 40000},      {204, 4, 0x086433C6},        {208, 4, 8443},            {212, 1, 1},
        {213, 1, 1},
    };
    for (const Field& field : fields)
        EXPECT_EQ(LittleEndianAt(image, field.offset, field.width), field.expected) << "offset " << field.offset;
    EXPECT_EQ(TextAt(image, 8, 16), "10.1.2.3");
    EXPECT_EQ(TextAt(image, 32, 16), "203.0.113.200");
    EXPECT_EQ(TextAt(image, 164, 16), "198.51.100.7");
    EXPECT_EQ(TextAt(image, 188, 16), "198.51.100.8");
    // The list links and the padding carry nothing.
    for (const auto& [offset, size] : {std::pair{0, 8}, {68, 4}, {142, 2}, {148, 4}, {214, 2}})
        EXPECT_TRUE(AllBytesAre(image, offset, size, 0)) << "offset " << offset;
}

TEST_F(RecordFileWriterTest, LiveHeaderTakesTheLiveIdentity)
{
    UnitInfo unit{};
    SetFixedText(unit.liveBuild, "1234");
    SetFixedText(unit.liveFirmware, "9.1(3)");
    SetFixedText(unit.liveModel, "ASA5510");
    SetFixedText(unit.liveSerial, "JMX123");
    SetFixedText(unit.hostName, "edge");
    SetFixedText(unit.configuredAddress, "edge.example.net");
    SetFixedText(unit.monitorAddress, "192.0.2.9");
    unit.monitorPort = 2222;
    // The header takes the unit's live build, firmware, model and serial, plus its name and
    // addresses, and adds the poll time and filter given here.
    const RecordHeader header = LiveRecordHeader(unit, 1700000000, "filter");
    EXPECT_EQ(header.build, "1234");
    EXPECT_EQ(header.firmware, "9.1(3)");
    EXPECT_EQ(header.model, "ASA5510");
    EXPECT_EQ(header.serial, "JMX123");
    EXPECT_EQ(header.hostName, "edge");
    EXPECT_EQ(header.configuredAddress, "edge.example.net");
    EXPECT_EQ(header.monitorAddress, "192.0.2.9");
    EXPECT_EQ(header.monitorPort, 2222);
    EXPECT_EQ(header.pollTime, 1700000000);
    EXPECT_EQ(header.downloadFilter, "filter");
}

TEST_F(RecordFileWriterTest, CloseReportsAWriteFailure)
{
    // /dev/full opens but every write fails with ENOSPC, errno 28, which the log line below
    // expects.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
    RecordFileWriter writer;
    ASSERT_TRUE(writer.Open("/dev/full", SampleHeader()));
    // 30000 × 216 = 6,480,000 bytes; the writer must have tried a write and failed before Close is
    // called.
    for (int i = 0; i < 30000; ++i) writer.Add(SampleSession());  // more than one buffer
    EXPECT_TRUE(writer.Failed()) << "a full buffer was flushed and failed";
    EXPECT_FALSE(writer.Close());
    EXPECT_NE(writer.ErrorText().find("No space left on device"), std::string::npos) << writer.ErrorText();
    EXPECT_NE(Log().find("RecordedDataAccess write error2: /dev/full 28"), std::string::npos) << Log();
}

TEST_F(RecordFileWriterTest, CloseReportsAFailureOfTheLastFlush)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
    RecordFileWriter writer;
    ASSERT_TRUE(writer.Open("/dev/full", SampleHeader()));
    writer.Add(SampleSession());
    // One 216-byte image is still buffered, so the failure first shows in the final flush that
    // Close makes.
    EXPECT_FALSE(writer.Failed()) << "nothing has reached the disk yet";
    EXPECT_FALSE(writer.Close());
    EXPECT_NE(writer.ErrorText().find("No space left on device"), std::string::npos) << writer.ErrorText();
}

TEST_F(RecordFileWriterTest, OpenFailureIsLoggedAndReportedAgainByClose)
{
    // The parent folder does not exist, so the open fails with ENOENT, errno 2. Add is then
    // ignored, RecordCount stays 0, Close again returns false with the same error, and no file
    // appears.
    const auto path = folder_ / "missing-folder" / "poll.tmp";
    RecordFileWriter writer;
    EXPECT_FALSE(writer.Open(path, SampleHeader()));
    writer.Add(SampleSession());
    EXPECT_EQ(writer.RecordCount(), 0);
    EXPECT_FALSE(writer.Close());
    EXPECT_NE(writer.ErrorText().find("No such file or directory"), std::string::npos) << writer.ErrorText();
    EXPECT_NE(Log().find("File open write error:" + path.string() + " 2 No such file or directory"),
              std::string::npos)
        << Log();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecordFileWriterTest, ReopeningTruncatesAnOlderFile)
{
    const auto path = folder_ / "poll.tmp";
    {
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(path, SampleHeader()));
        for (int i = 0; i < 5; ++i) writer.Add(SampleSession());
        ASSERT_TRUE(writer.Close());
    }
    RecordFileWriter writer;
    ASSERT_TRUE(writer.Open(path, SampleHeader()));
    writer.Add(SampleSession());
    ASSERT_TRUE(writer.Close());
    // The second open replaced the five-session file, which leaves a header and one image.
    EXPECT_EQ(std::filesystem::file_size(path), 5370u + 216u);
}

// With a previous count of 4 the first post is 0%, and later posts are skipped once the percentage
// would pass 100, so 100000 adds leave one text. A previous count of 0 shows a running count
// instead. Fewer than 1000 posts for 100000 adds shows the posting is paced by time.
TEST_F(RecordFileWriterTest, ProgressIsAPercentageOfThePreviousFileOrACount)
{
    struct Case {
        std::int32_t previous;
        const char* first;
        bool onlyFirst;  // every later percentage would be above 100, so the first text stays
    };
    for (const Case& c : {Case{4, " QMR write: 0%", true}, Case{0, " QMR write:  0", false}}) {
        RecordingObserver observer;
        RecordWriteOptions options;
        options.observer = &observer;
        options.previousRecordCount = c.previous;
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(folder_ / "poll.tmp", SampleHeader(), options));
        for (int i = 0; i < 100000; ++i) writer.Add(SampleSession());
        ASSERT_TRUE(writer.Close());
        ASSERT_FALSE(observer.pane1.empty());
        EXPECT_EQ(observer.pane1.front(), c.first);
        if (c.onlyFirst) {
            EXPECT_EQ(observer.pane1.size(), 1u);
        }
        EXPECT_LT(observer.pane1.size(), 1000u) << "progress is posted a few times a second, not per session";
    }
}

}  // namespace
}  // namespace qm
