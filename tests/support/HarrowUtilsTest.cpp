/*
 * Exercises CHarrowUtils, a logger with a debug channel and an alert channel, each writing to its
 * own file. Each test builds a fresh object on a scratch folder and opens a channel with a path,
 * tag, enable flag and level mask. It then writes through printf-style WriteDebug or WriteAlert
 * and reads the file back through ReadLog. ReadLog parses every line into time stamp, tag,
 * per-channel line number and message, and fails the test on any line that does not fit. A write
 * returns 0 when the line reached the file and 1 when it was suppressed or lost, and only written
 * lines advance the counter. Further groups cover size-based rotation to a single ".1" file,
 * concurrent writers, the process-wide instance and the time-stamp format.
 */
#include "support/HarrowUtils.h"

#include "support/LogTime.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/TimeMoments.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

using testing::FileMode;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::UtcMoment;

// Holds the parsed parts of one log line; number is the channel's running line count, printed
// after the tag.
struct LogLine {
    std::string stamp;
    std::string tag;
    std::uint32_t number = 0;
    std::string message;
};

// One whole log line, or no value when the text does not have the log's line format.
std::optional<LogLine> ParseLogLine(const std::string& text)
{
    // The stamp must be dd-Mon-yy hh:mm:ss with an English month, and the tag may not contain ':'
    // or ']'. regex_match needs the whole text to fit, so stray bytes before or after make the
    // parse fail. The regex is static, so it is built only once.
    static const std::regex kLine(
        R"(^\[(\d{2}-(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{2} \d{2}:\d{2}:\d{2})\] )"
        R"(\[([^:\]]+):(\d+)\] (.*)$)");
    std::smatch match;
    if (!std::regex_match(text, match, kLine)) return std::nullopt;
    return LogLine{match[1], match[2], static_cast<std::uint32_t>(std::stoul(match[3])), match[4]};
}

// The file's lines; a line that does not match the format fails the test.
std::vector<LogLine> ReadLog(const std::filesystem::path& file)
{
    const std::string text = ReadWholeFile(file);
    std::vector<LogLine> lines;
    // An empty file means no lines; without this return, the line-feed check below would call
    // back() on an empty string.
    if (text.empty()) return lines;
    EXPECT_EQ(text.back(), '\n') << "the last line is not complete in " << file;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // For "a\nb\n", the first pass takes "a" and moves start to 2, and the second takes "b"
        // and moves start to 4. That equals the size and ends the loop. A final line without '\n'
        // is taken up to npos.
        const std::string raw = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto line = ParseLogLine(raw);
        EXPECT_TRUE(line.has_value()) << "not a log line: [" << raw << "]";
        if (line) lines.push_back(*line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::uint32_t> Numbers(const std::vector<LogLine>& lines)
{
    std::vector<std::uint32_t> numbers;
    for (const LogLine& line : lines) numbers.push_back(line.number);
    return numbers;
}

std::vector<std::string> Messages(const std::vector<LogLine>& lines)
{
    std::vector<std::string> messages;
    for (const LogLine& line : lines) messages.push_back(line.message);
    return messages;
}

// The tag is made of letters and digits only, so it fits the tag pattern, and it differs between
// test processes.
const std::string kTag = "QM" + std::to_string(::getpid());

// A logging object of its own on a scratch folder.
class LogTest : public ::testing::Test {
protected:
    std::filesystem::path DebugFile() const { return folder_ / kDebugLogFileName; }
    std::filesystem::path AlertFile() const { return folder_ / kAlertLogFileName; }
    // Both opens take the same mask. Because the tag, enable flag and mask are shared by the two
    // channels, the second open sets them for both.
    void OpenBoth(int mask)
    {
        log_.OpenDebugChannel(DebugFile(), kTag, true, mask);
        log_.OpenAlertChannel(AlertFile(), kTag, true, mask);
    }

    ScratchFolder folder_;
    CHarrowUtils log_;
};

TEST_F(LogTest, LineHasTimeTagNumberAndMessage)
{
    log_.OpenDebugChannel(DebugFile(), "QM4711", true, LOG_GENERAL);
    // The clock is read before and after the write, and the loop accepts any second in between,
    // because the stamp may fall on either side of a second boundary.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(log_.WriteDebug(LOG_GENERAL, "Record Interval=%d", 5), 0);
    const std::time_t after = std::time(nullptr);

    const auto lines = ReadLog(DebugFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "QM4711");
    EXPECT_EQ(lines[0].number, 0u);
    EXPECT_EQ(lines[0].message, "Record Interval=5");
    bool stampMatchesClock = false;
    for (std::time_t t = before; t <= after; ++t) stampMatchesClock |= lines[0].stamp == FormatLogTime(t);
    EXPECT_TRUE(stampMatchesClock) << lines[0].stamp;
    // rfind with position 0 only looks at the very start, so this is a prefix check.
    EXPECT_EQ(ReadWholeFile(DebugFile()).rfind("[", 0), 0u) << "the line starts with the time stamp";
}

struct MaskCase {
    int mask;
    int level;
    bool written;
};

// Each case runs on a fresh fixture. A write is expected exactly when the level and the mask have
// a bit in common.
class LogMaskTest : public LogTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(LogMaskTest, WritesOnlyLevelsSharingABitWithTheMask)
{
    const MaskCase& c = GetParam();
    OpenBoth(c.mask);
    // Both writers return 0 for a written line and 1 for a suppressed one.
    EXPECT_EQ(log_.WriteDebug(c.level, "debug %d", c.level), c.written ? 0 : 1);
    EXPECT_EQ(log_.WriteAlert(c.level, "alert %d", c.level), c.written ? 0 : 1);
    EXPECT_EQ(ReadLog(DebugFile()).size(), c.written ? 1u : 0u);
    EXPECT_EQ(ReadLog(AlertFile()).size(), c.written ? 1u : 0u);
    if (!c.written) {
        EXPECT_FALSE(std::filesystem::exists(DebugFile())) << "a suppressed line must not create the file";
        EXPECT_FALSE(std::filesystem::exists(AlertFile()));
    }
}

// The expected results treat 65 as holding the general and progress bits, 129 the general and
// detail bits, and 193 all three. -1 has every bit set. Mask 0, or a mask without the level's bit,
// suppresses the line.
INSTANTIATE_TEST_SUITE_P(Levels, LogMaskTest,
                         ::testing::Values(MaskCase{1, LOG_GENERAL, true}, MaskCase{1, LOG_PROGRESS, false},
                                           MaskCase{1, LOG_DETAIL, false}, MaskCase{65, LOG_PROGRESS, true},
                                           MaskCase{65, LOG_DETAIL, false}, MaskCase{129, LOG_DETAIL, true},
                                           MaskCase{129, LOG_PROGRESS, false}, MaskCase{193, LOG_GENERAL, true},
                                           MaskCase{193, LOG_PROGRESS, true}, MaskCase{193, LOG_DETAIL, true},
                                           MaskCase{128, LOG_GENERAL, false}, MaskCase{0, LOG_GENERAL, false},
                                           MaskCase{0, LOG_DETAIL, false}, MaskCase{-1, LOG_DETAIL, true}));

TEST_F(LogTest, SuppressedLineDoesNotAdvanceTheCounter)
{
    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "first"), 0);
    // Suppressed writes return 1 and take no number, so "second" below is numbered 1, not 3.
    EXPECT_EQ(log_.WriteDebug(LOG_DETAIL, "LogLevel=%d", 1), 1);
    EXPECT_EQ(log_.WriteDebug(LOG_PROGRESS, "Authenticating."), 1);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "second"), 0);
    // SetLevelMask applies to later writes without reopening the channel; LOG_GENERAL | LOG_DETAIL
    // reads back as 129.
    log_.SetLevelMask(LOG_GENERAL | LOG_DETAIL);
    EXPECT_EQ(log_.LevelMask(), 129);
    EXPECT_EQ(log_.WriteDebug(LOG_DETAIL, "Record Interval=%d", 5), 0);

    const auto lines = ReadLog(DebugFile());
    EXPECT_EQ(Numbers(lines), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(Messages(lines), (std::vector<std::string>{"first", "second", "Record Interval=5"}));
}

TEST_F(LogTest, MaskZeroSilencesBothLogsAfterTheStartUpLines)
{
    OpenBoth(LOG_GENERAL);
    log_.WriteDebug(LOG_GENERAL, "Quillmarten %s startup", "2.24 b170221");
    log_.WriteAlert(LOG_GENERAL, "Quillmarten %s startup\n", "2.24 b170221");
    log_.SetLevelMask(0);
    // With mask 0 no level shares a bit, so even 0xFF is suppressed on both channels.
    for (int level : {LOG_GENERAL, LOG_PROGRESS, LOG_DETAIL, 0xFF}) {
        EXPECT_EQ(log_.WriteDebug(level, "debug after"), 1);
        EXPECT_EQ(log_.WriteAlert(level, "alert after"), 1);
    }
    EXPECT_EQ(Messages(ReadLog(DebugFile())), (std::vector<std::string>{"Quillmarten 2.24 b170221 startup"}));
    // The alert start-up line carries its own line feed and so leaves an empty line.
    const std::string alert = ReadWholeFile(AlertFile());
    EXPECT_NE(alert.find("] Quillmarten 2.24 b170221 startup\n\n"), std::string::npos) << alert;
    EXPECT_EQ(alert.find("after"), std::string::npos);
}

TEST_F(LogTest, NothingIsWrittenWhenDisabledOrNotSetUp)
{
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "before any channel"), 1);
    EXPECT_EQ(log_.WriteAlert(LOG_GENERAL, "before any channel"), 1);
    // A disabled open writes nothing, and the alert channel never got a path. Neither case creates
    // a file, so the folder stays empty.
    log_.OpenDebugChannel(DebugFile(), kTag, false, 0xFF);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "disabled"), 1);
    EXPECT_EQ(log_.WriteAlert(LOG_GENERAL, "alert channel has no path"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));

    // After re-enabling, numbering starts at 0, because none of the earlier attempts was written.
    log_.OpenDebugChannel(DebugFile(), kTag, true, 0xFF);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "enabled"), 0);
    EXPECT_EQ(Numbers(ReadLog(DebugFile())), (std::vector<std::uint32_t>{0}));
}

TEST_F(LogTest, DebugAndAlertCountersAreIndependent)
{
    OpenBoth(LOG_GENERAL);
    // This writes three debug lines, two alerts, then one more debug line. The debug numbers run 0
    // to 3 straight through the alerts.
    for (int i = 0; i < 3; ++i) log_.WriteDebug(LOG_GENERAL, "debug %d", i);
    log_.WriteAlert(LOG_GENERAL, "alert 0");
    log_.WriteAlert(LOG_GENERAL, "alert 1");
    log_.WriteDebug(LOG_GENERAL, "debug 3");

    EXPECT_EQ(Numbers(ReadLog(DebugFile())), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    const auto alerts = ReadLog(AlertFile());
    EXPECT_EQ(Numbers(alerts), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(Messages(alerts), (std::vector<std::string>{"alert 0", "alert 1"}));
}

TEST_F(LogTest, TagEnableAndMaskAreSharedAndTheLastOpenWins)
{
    // The second open replaces the tag, enable flag and mask for both channels. So "general" is
    // suppressed under LOG_DETAIL and the debug line carries QM2. Only the file paths stay per
    // channel.
    log_.OpenDebugChannel(DebugFile(), "QM1", true, LOG_GENERAL);
    log_.OpenAlertChannel(AlertFile(), "QM2", true, LOG_DETAIL);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "general"), 1);
    EXPECT_EQ(log_.WriteDebug(LOG_DETAIL, "detail"), 0);
    const auto lines = ReadLog(DebugFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "QM2");
    EXPECT_EQ(lines[0].message, "detail");
    EXPECT_EQ(log_.DebugLogPath(), DebugFile());
    EXPECT_EQ(log_.AlertLogPath(), AlertFile());
}

TEST_F(LogTest, DeletedFileIsRecreatedAndTheCounterContinues)
{
    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL);
    log_.WriteDebug(LOG_GENERAL, "one");
    log_.WriteDebug(LOG_GENERAL, "two");
    // The counter lives in the object, not in the file. After the removal, the next write makes a
    // new file whose only line carries number 2.
    ASSERT_TRUE(std::filesystem::remove(DebugFile()));
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "three"), 0);

    const auto lines = ReadLog(DebugFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].number, 2u);
    EXPECT_EQ(lines[0].message, "three");
}

TEST_F(LogTest, ReopeningTheChannelKeepsTheCounter)
{
    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL);
    log_.WriteDebug(LOG_GENERAL, "before");
    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL | LOG_DETAIL);
    log_.WriteDebug(LOG_DETAIL, "after");
    EXPECT_EQ(Numbers(ReadLog(DebugFile())), (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(LogTest, ArgumentsAreWrittenLiterally)
{
    // Firewall prompts and user text reach the log as arguments; their '%' must survive.
    const std::vector<std::string> arguments = {"fw%d%s#", "100%", "%n%n%n%n", "%%", "%s%s%s%s%s%s%s%s",
                                                "%99999999d", "plain"};
    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL);
    // Each argument goes in through %s. Directives inside it, such as %n or %s, are therefore
    // copied as text and not read as further arguments.
    for (const std::string& argument : arguments) log_.WriteDebug(LOG_GENERAL, "Prompt:%s", argument.c_str());
    // In the format string itself, %% still becomes a single '%'.
    log_.WriteDebug(LOG_GENERAL, "Done %d%%", 50);

    std::vector<std::string> expected;
    for (const std::string& argument : arguments) expected.push_back("Prompt:" + argument);
    expected.push_back("Done 50%");
    EXPECT_EQ(Messages(ReadLog(DebugFile())), expected);
}

TEST_F(LogTest, LongMessageUnderTheLineCapIsWrittenWhole)
{
    // Longer than any fixed buffer, shorter than the 4 KiB line cap (LogLineSafetyTest).
    const std::string longText(4000, 'x');
    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL);
    // A 4000-byte argument must come through whole and leave the following line intact.
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "Dump:%s", longText.c_str()), 0);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "next"), 0);
    EXPECT_EQ(Messages(ReadLog(DebugFile())), (std::vector<std::string>{"Dump:" + longText, "next"}));
}

TEST_F(LogTest, FilesAreCreatedPrivate)
{
    OpenBoth(LOG_GENERAL);
    log_.WriteDebug(LOG_GENERAL, "debug");
    log_.WriteAlert(LOG_GENERAL, "alert");
    // 0600 means read and write for the owner only; both files are created by their first write.
    EXPECT_EQ(FileMode(DebugFile()), 0600);
    EXPECT_EQ(FileMode(AlertFile()), 0600);
}

TEST_F(LogTest, OpeningCreatesMissingFolders)
{
    const auto nested = folder_.Path() / "a" / "b" / "c" / kDebugLogFileName;
    // The folders a/b/c are made by the open itself, before any write.
    log_.OpenDebugChannel(nested, kTag, true, LOG_GENERAL);
    EXPECT_TRUE(std::filesystem::is_directory(nested.parent_path()));
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "nested"), 0);
    EXPECT_EQ(Messages(ReadLog(nested)), (std::vector<std::string>{"nested"}));
}

TEST_F(LogTest, UnwritableFileLosesTheLineWithoutAdvancingTheCounter)
{
    // A regular file where the folder should be: neither the folder nor the log can be made.
    testing::WriteWholeFile(folder_ / "blocker", "not a folder");
    const auto impossible = folder_.Path() / "blocker" / "sub" / kDebugLogFileName;
    // The open cannot create a folder under a regular file. Both writes then fail with 1 and take
    // no number.
    log_.OpenDebugChannel(impossible, kTag, true, LOG_GENERAL);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "lost"), 1);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "lost too"), 1);

    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "kept"), 0);
    const auto lines = ReadLog(DebugFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].number, 0u);
}

TEST_F(LogTest, FullFileIsRotatedToOneOlderFile)
{
    // Sixty lines of this length against a 400-byte limit force the file to rotate several times.
    constexpr std::uint64_t kLimit = 400;
    log_.SetFileSizeLimit(kLimit);
    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL);
    std::filesystem::path older = DebugFile();
    older += ".1";

    std::uint64_t longestLine = 0;
    for (int i = 0; i < 60; ++i) {
        // Before the first write the file does not exist, so its size counts as 0.
        const auto sizeBefore = std::filesystem::exists(DebugFile()) ? std::filesystem::file_size(DebugFile()) : 0;
        ASSERT_EQ(log_.WriteDebug(LOG_GENERAL, "line %02d with some padding to fill the file", i), 0);
        const auto sizeAfter = std::filesystem::file_size(DebugFile());
        // Only a write that grew the file gives a line length. A write that rotated first can
        // shrink the file, so it is skipped.
        if (sizeAfter > sizeBefore) longestLine = std::max<std::uint64_t>(longestLine, sizeAfter - sizeBefore);
        // The file may pass the limit by at most one line before a rotation moves it away.
        EXPECT_LE(sizeAfter, kLimit + longestLine) << "after line " << i;
    }

    ASSERT_TRUE(std::filesystem::exists(older));
    EXPECT_LE(std::filesystem::file_size(older), kLimit + longestLine);
    EXPECT_EQ(FileMode(older), 0600);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        names.insert(entry.path().filename().string());
    // Only one older file is kept: each rotation replaces ".1", so no ".2" or further files
    // appear.
    EXPECT_EQ(names, (std::set<std::string>{kDebugLogFileName, std::string(kDebugLogFileName) + ".1"}));

    // The older file and the current one together hold the newest lines without a gap.
    auto lines = ReadLog(older);
    const auto current = ReadLog(DebugFile());
    ASSERT_FALSE(current.empty());
    lines.insert(lines.end(), current.begin(), current.end());
    // The numbers must rise by exactly one across the join of ".1" and the current file, ending at
    // 59 for the sixtieth line. Earlier lines were lost each time ".1" was replaced.
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].number, lines[i - 1].number + 1);
    EXPECT_EQ(lines.back().number, 59u);
    EXPECT_EQ(lines.back().message, "line 59 with some padding to fill the file");
}

TEST_F(LogTest, LineLongerThanTheLimitIsStillWritten)
{
    // A 200-byte line alone exceeds the 50-byte limit. It is still written whole, and the next
    // write rotates it to ".1" before writing "small".
    log_.SetFileSizeLimit(50);
    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL);
    const std::string big(200, 'b');
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "%s", big.c_str()), 0);
    EXPECT_EQ(log_.WriteDebug(LOG_GENERAL, "small"), 0);
    std::filesystem::path older = DebugFile();
    older += ".1";
    EXPECT_EQ(Messages(ReadLog(older)), (std::vector<std::string>{big}));
    EXPECT_EQ(Messages(ReadLog(DebugFile())), (std::vector<std::string>{"small"}));
}

TEST_F(LogTest, ConcurrentWritersGiveWholeLinesWithDistinctNumbers)
{
    constexpr int kThreads = 8;
    // Even threads write debug lines and odd threads write alerts, so each file gets 4 × 250 =
    // 1000 lines. The jthreads join at the end of the inner block.
    constexpr int kLinesEach = 250;
    OpenBoth(LOG_GENERAL);
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([this, t] {
                for (int i = 0; i < kLinesEach; ++i) {
                    if (t % 2 == 0) log_.WriteDebug(LOG_GENERAL, "writer %d line %d", t, i);
                    else log_.WriteAlert(LOG_GENERAL, "writer %d line %d", t, i);
                }
            });
        }
    }
    for (const auto& file : {DebugFile(), AlertFile()}) {
        const auto lines = ReadLog(file);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads / 2 * kLinesEach)) << file;
        std::set<std::uint32_t> numbers;
        std::set<std::string> messages;
        for (const LogLine& line : lines) {
            numbers.insert(line.number);
            messages.insert(line.message);
        }
        EXPECT_EQ(numbers.size(), lines.size()) << "numbers repeat in " << file;
        // With distinct numbers whose largest is lines.size() - 1, the numbers are exactly 0 to
        // 999.
        EXPECT_EQ(*numbers.rbegin(), lines.size() - 1) << "numbers have gaps in " << file;
        EXPECT_EQ(messages.size(), lines.size()) << "messages lost or repeated in " << file;
    }
}

TEST_F(LogTest, ConcurrentWritersAcrossRotationKeepLinesWhole)
{
    // The 4 × 300 = 1200 lines rotate many times, and only ".1" and the current file survive. The
    // check is that the surviving numbers are distinct and the largest is 1199.
    log_.SetFileSizeLimit(4096);
    log_.OpenDebugChannel(DebugFile(), kTag, true, LOG_GENERAL);
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([this, t] {
                for (int i = 0; i < 300; ++i) log_.WriteDebug(LOG_GENERAL, "writer %d line %03d padding", t, i);
            });
        }
    }
    std::filesystem::path older = DebugFile();
    older += ".1";
    auto lines = ReadLog(older);
    const auto current = ReadLog(DebugFile());
    lines.insert(lines.end(), current.begin(), current.end());
    std::set<std::uint32_t> numbers;
    for (const LogLine& line : lines) numbers.insert(line.number);
    EXPECT_EQ(numbers.size(), lines.size());
    EXPECT_EQ(*numbers.rbegin(), 1199u);
    // Here the current file is held to the limit itself, with no one-line margin.
    EXPECT_LE(std::filesystem::file_size(DebugFile()), 4096u);
}

// The desktop program and the command-line tool write one log from two processes; two
// logging objects on the same file stand for them here (the file lock is per open file).
// Each round holds a little more than one file's worth, so exactly one rotation is due: a
// rotation repeated by the second writer would move the new file over the full ".1" and lose
// it, which shows as missing lines.
TEST_F(LogTest, TwoWritersOfOneLogRotateItOnceWithoutLosingTheOlderFile)
{
    constexpr std::uint64_t kLimit = 2048;
    constexpr int kLinesEach = 20;  // two writers of about 60-byte lines: about 2400 bytes
    // Forty rounds, each with a new folder and two new objects, give the race between the two
    // rotations many chances to occur.
    for (int round = 0; round < 40; ++round) {
        ScratchFolder folder;
        const auto file = folder / kDebugLogFileName;
        CHarrowUtils desktop;
        CHarrowUtils console;
        for (CHarrowUtils* log : {&desktop, &console}) {
            log->SetFileSizeLimit(kLimit);
            log->OpenDebugChannel(file, kTag, true, LOG_GENERAL);
        }
        {
            // Each thread counts itself in and spins until both have, so the two writers start
            // together and meet at the rotation.
            std::atomic<int> ready{0};
            std::vector<std::jthread> writers;
            for (CHarrowUtils* log : {&desktop, &console}) {
                writers.emplace_back([log, &ready] {
                    ready.fetch_add(1);
                    while (ready.load() < 2) std::this_thread::yield();
                    for (int i = 0; i < kLinesEach; ++i) log->WriteDebug(LOG_GENERAL, "line %02d of a writer", i);
                });
            }
        }
        std::filesystem::path older = file;
        older += ".1";
        ASSERT_TRUE(std::filesystem::exists(older)) << "round " << round;
        // Both files together must hold every line of the round, 2 × 20 = 40.
        EXPECT_EQ(ReadLog(older).size() + ReadLog(file).size(), 2u * kLinesEach) << "round " << round;
    }
}

// The process-wide object behind the qm::WriteDebug and qm::WriteAlert shorthands.
class ProcessLogTest : public ::testing::Test {
protected:
    // Instance returns one object for the whole process. Resetting it before and after each test
    // keeps channels, counters and masks from carrying over between tests.
    void SetUp() override { CHarrowUtils::Instance().Reset(); }
    void TearDown() override { CHarrowUtils::Instance().Reset(); }
    ScratchFolder folder_;
};

TEST_F(ProcessLogTest, ShorthandsWriteThroughTheOneObjectAndResetStartsAfresh)
{
    CHarrowUtils& log = CHarrowUtils::Instance();
    EXPECT_EQ(&log, &CHarrowUtils::Instance());
    const auto debugFile = folder_ / kDebugLogFileName;
    const auto alertFile = folder_ / kAlertLogFileName;
    log.OpenDebugChannel(debugFile, kTag, true, LOG_GENERAL);
    log.OpenAlertChannel(alertFile, kTag, true, LOG_GENERAL);
    EXPECT_EQ(WriteDebug(LOG_GENERAL, "Command line profile:%s", "Office"), 0);
    EXPECT_EQ(WriteAlert(LOG_GENERAL, "alert"), 0);
    // The shorthands follow the instance's mask: LOG_DETAIL has no bit in common with LOG_GENERAL,
    // so the write returns 1.
    EXPECT_EQ(WriteDebug(LOG_DETAIL, "hidden"), 1);

    log.Reset();
    // Reset forgets the channel path, so writes return 1 until the channel is opened again.
    EXPECT_TRUE(log.DebugLogPath().empty());
    EXPECT_EQ(WriteDebug(LOG_GENERAL, "after reset"), 1);
    log.OpenDebugChannel(debugFile, kTag, true, LOG_GENERAL);
    EXPECT_EQ(WriteDebug(LOG_GENERAL, "reopened"), 0);

    const auto lines = ReadLog(debugFile);
    EXPECT_EQ(Messages(lines), (std::vector<std::string>{"Command line profile:Office", "reopened"}));
    // Both lines are numbered 0, because Reset also set the counter back to zero.
    EXPECT_EQ(Numbers(lines), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(Messages(ReadLog(alertFile)), (std::vector<std::string>{"alert"}));
}

// Time stamps in UTC so the expected texts are fixed; the locale is varied on top.
class LogTimeTest : public ::testing::Test {
protected:
    // The text returned by setlocale may be overwritten by later calls, so it is copied into a
    // string before the tests change the locale.
    void SetUp() override { savedLocale_ = std::setlocale(LC_ALL, nullptr); }
    void TearDown() override { std::setlocale(LC_ALL, savedLocale_.c_str()); }

    // This is the TZ string for UTC with zero offset, so UtcMoment values format exactly as given.
    testing::TimeZoneGuard zone_{"UTC0"};
    std::string savedLocale_;
};

TEST_F(LogTimeTest, EnglishMonthNamesWhateverTheLocale)
{
    const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The empty name selects the locale from the environment. Names that are not installed make
    // setlocale return null and are skipped, and the final check requires that at least one was
    // tried.
    const char* kLocales[] = {"C", "C.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8", ""};
    int localesTried = 0;
    for (const char* locale : kLocales) {
        if (std::setlocale(LC_ALL, locale) == nullptr) continue;
        ++localesTried;
        for (int month = 1; month <= 12; ++month) {
            // The year 2026 prints as "26", and month names must stay English even under locales
            // with their own names.
            const std::string expected = "15-" + std::string(kMonths[month - 1]) + "-26 08:30:00";
            EXPECT_EQ(FormatLogTime(UtcMoment(2026, month, 15, 8, 30, 0)), expected) << "locale " << locale;
        }
    }
    EXPECT_GT(localesTried, 0);
}

TEST_F(LogTimeTest, FieldsAreTwoDigitsWithTwentyFourHourClock)
{
    const struct {
        std::time_t when;
        const char* expected;
    } cases[] = {
        {UtcMoment(2026, 12, 9, 14, 3, 5), "09-Dec-26 14:03:05"},
        {0, "01-Jan-70 00:00:00"},
        {UtcMoment(1999, 12, 31, 23, 59, 59), "31-Dec-99 23:59:59"},
        {UtcMoment(2000, 1, 1, 0, 0, 0), "01-Jan-00 00:00:00"},
        {UtcMoment(2009, 2, 28, 1, 2, 3), "28-Feb-09 01:02:03"},
        {UtcMoment(2038, 1, 19, 3, 14, 8), "19-Jan-38 03:14:08"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatLogTime(c.when), c.expected);
}

}  // namespace
}  // namespace qm
