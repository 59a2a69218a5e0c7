// The capture reader against a plain split at line feeds: every line whole, however long,
// over files larger than the reader's block; a line beyond the bound skipped and reported;
// nothing but a regular file read.

#include "session/CaptureLineReader.h"

#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/types.h>

#include <chrono>
#include <future>
#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

// The lines of text, each with its line feed, without those longer than the bound.
std::vector<std::string> LinesBySplit(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lineFeed = text.find('\n', start);
        const std::size_t end = lineFeed == std::string::npos ? text.size() : lineFeed + 1;
        if (end - start <= kLongestLine) lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::vector<std::string> LinesByReader(CaptureLineReader& reader)
{
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(line)) lines.emplace_back(line);
    return lines;
}

std::string RandomText(std::mt19937& random, std::size_t size, bool longLines = true)
{
    std::string text;
    while (text.size() < size) {
        // Short lines mostly; now and then one past the old 500-byte buffer, one at the
        // bound and one beyond it (which also outgrows the room kept for a carried line).
        const std::size_t lengths[] = {random() % 60,
                                       random() % 60,
                                       497 + random() % 600,
                                       kLongestLine - 2 + random() % 3,
                                       kLongestLine + 1 + random() % 300000};
        const std::size_t pick = random() % (longLines ? 40 : 37);
        const std::size_t length = lengths[pick < 37 ? pick % 2 : pick - 35];
        for (std::size_t k = 0; k < length; ++k) text += "ab \r\t=:\0x"[random() % 9];
        text += '\n';
    }
    text.resize(size);  // often ends inside a line
    return text;
}

TEST(CaptureLineReaderTest, LinesAreReadWholeAndOverlongOnesSkipped)
{
    const testing::ScratchFolder folder;
    std::mt19937 random(17);
    // The larger ones span several blocks, with long lines across their borders.
    const std::size_t sizes[] = {0, 1, 498, 499, 500, 4000, 700000, 3000000};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string text = RandomText(random, size);
        const std::filesystem::path file = folder / ("capture-" + std::to_string(size) + ".txt");
        testing::WriteWholeFile(file, text);
        const std::vector<std::string> expected = LinesBySplit(text);

        CaptureLineReader fromFile(file);
        ASSERT_TRUE(fromFile.IsOpen());
        EXPECT_EQ(LinesByReader(fromFile), expected);
        CaptureLineReader fromText = CaptureLineReader::FromText(text);
        EXPECT_EQ(LinesByReader(fromText), expected);
        // Blocks searched for keywords as they are read still give every line.
        const std::string_view keywords[] = {"ab=:", "x\r\tb"};
        const KeywordSet searched(keywords);
        CaptureLineReader searching(file, &searched);
        EXPECT_EQ(LinesByReader(searching), expected);
    }
}

TEST(CaptureLineReaderTest, KeywordLinesAreWholeAndOneInAnOverlongLineIsPassedOver)
{
    const testing::ScratchFolder folder;
    const testing::LogCapture log(folder.Path());
    // A keyword far into a long line, then one in a line beyond the bound, then a short one.
    const std::string longLine = std::string(3000, 'a') + " serial=0001 " + std::string(2000, 'b');
    const std::string overlong = "serial=0002 " + std::string(kLongestLine + 10, 'c');
    const std::string text = longLine + "\r\n" + overlong + "\n" + "x serial=0003\n";
    const std::filesystem::path file = folder / "capture.txt";
    testing::WriteWholeFile(file, text);

    const std::string_view keywords[] = {"serial="};
    const KeywordSet set(keywords);
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile);
        CaptureLineReader reader = fromFile ? CaptureLineReader(file, &set) : CaptureLineReader::FromText(text);
        KeywordScanner keys(set);
        std::vector<std::string> found;
        std::string_view line;
        while (reader.NextWithKeywords(keys, line)) found.emplace_back(keys.After(0).substr(0, 4));
        EXPECT_EQ(found, (std::vector<std::string>{"0001", "0003"}));
    }
    std::string logged = log.DebugText();
    std::size_t reports = 0;
    for (std::size_t at = logged.find("Capture line longer than 65536 characters skipped"); at != std::string::npos;
         at = logged.find("Capture line longer than", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u);  // once per reading of the overlong line
}

TEST(CaptureLineReaderTest, ReaderLeftEarlyStopsReadingAhead)
{
    // A parse that stops early (the firewall refused the command) drops its reader while
    // blocks are still being read ahead.
    const testing::ScratchFolder folder;
    std::mt19937 random(19);
    const std::filesystem::path file = folder / "capture.txt";
    testing::WriteWholeFile(file, RandomText(random, 3000000, false));
    for (int lines = 0; lines < 3; ++lines) {
        CaptureLineReader reader(file);
        std::string_view line;
        for (int k = 0; k < lines * 1000; ++k) ASSERT_TRUE(reader.Next(line));
    }
}

TEST(CaptureLineReaderTest, LineEndsAreKeptForStripping)
{
    const std::string text = std::string(499, 'a') + "\n" + std::string(498, 'b') + "\r\n" + "\n" + "last";
    CaptureLineReader reader = CaptureLineReader::FromText(text);
    const std::vector<std::string> lines = LinesByReader(reader);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(499, 'a') + "\n");
    EXPECT_EQ(StripLineEnd(lines[1]), std::string(498, 'b'));
    EXPECT_EQ(StripLineEnd(lines[2]), "");
    EXPECT_EQ(lines[3], "last");
}

TEST(CaptureLineReaderTest, OnlyARegularFileOpensAndNoneBlocks)
{
    const testing::ScratchFolder folder;
    const std::filesystem::path fifo = folder / "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.txt");
    const struct Case {
        std::filesystem::path path;
        bool opens;
    } cases[] = {
        {folder / "absent.txt", false},
        {folder / "folder.txt", false},
        {fifo, false},  // no writer: opening it for reading the ordinary way would wait for one
        {"/dev/zero", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto opened = std::async(std::launch::async, [&] {
            CaptureLineReader reader(c.path);
            std::string_view line;
            return std::make_pair(reader.IsOpen(), reader.Next(line) || reader.OpenError() == 0);
        });
        if (opened.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "opening blocked";
            // A writer lets a reader waiting for one go, so the test ends.
            const int writer = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        EXPECT_EQ(opened.get(), std::make_pair(c.opens, false));
    }
}

}  // namespace
}  // namespace qm
