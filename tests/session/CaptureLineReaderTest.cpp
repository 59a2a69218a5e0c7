// The capture reader against the C library it stands in for: fgets with a 500-byte buffer,
// piece by piece, over files larger than the reader's block and with lines of every length.

#include "session/CaptureLineReader.h"

#include <gtest/gtest.h>

#include "testsupport/ScratchFolder.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

// The pieces fgets returns, each measured by the file position, so a NUL inside a line
// does not cut it short.
std::vector<std::string> PiecesByFgets(const std::filesystem::path& file)
{
    std::vector<std::string> pieces;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return pieces;
    const std::string text = testing::ReadWholeFile(file);
    char buffer[kLineBufferSize];
    long before = std::ftell(in);
    while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
        const long after = std::ftell(in);
        pieces.push_back(text.substr(static_cast<std::size_t>(before), static_cast<std::size_t>(after - before)));
        before = after;
    }
    std::fclose(in);
    return pieces;
}

std::vector<std::string> PiecesByReader(CaptureLineReader& reader)
{
    std::vector<std::string> pieces;
    std::string_view piece;
    while (reader.Next(piece)) pieces.emplace_back(piece);
    return pieces;
}

std::string RandomText(std::mt19937& random, std::size_t size)
{
    std::string text;
    while (text.size() < size) {
        // Around the line buffer's size as often as well below and far above it.
        const std::size_t lengths[] = {random() % 60, 497 + random() % 5, 995 + random() % 5, random() % 2000};
        const std::size_t length = lengths[random() % std::size(lengths)];
        for (std::size_t k = 0; k < length; ++k) text += "ab \r\t=:\0x"[random() % 9];
        text += '\n';
    }
    text.resize(size);  // often ends inside a line
    return text;
}

TEST(CaptureLineReaderTest, PiecesAreThoseOfFgetsWithA500ByteBuffer)
{
    const testing::ScratchFolder folder;
    std::mt19937 random(17);
    const std::size_t sizes[] = {0, 1, 498, 499, 500, 4000, 700000};  // the last spans several blocks
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string text = RandomText(random, size);
        const std::filesystem::path file = folder / ("capture-" + std::to_string(size) + ".txt");
        testing::WriteWholeFile(file, text);
        const std::vector<std::string> expected = PiecesByFgets(file);

        CaptureLineReader fromFile(file);
        ASSERT_TRUE(fromFile.IsOpen());
        EXPECT_EQ(PiecesByReader(fromFile), expected);
        CaptureLineReader fromText = CaptureLineReader::FromText(text);
        EXPECT_EQ(PiecesByReader(fromText), expected);
        // Blocks searched for keywords as they are read still give every piece.
        const std::string_view keywords[] = {"ab=:", "x\r\tb"};
        const KeywordSet searched(keywords);
        CaptureLineReader searching(file, &searched);
        EXPECT_EQ(PiecesByReader(searching), expected);
    }
}

TEST(CaptureLineReaderTest, ReaderLeftEarlyStopsReadingAhead)
{
    // A parse that stops early (the firewall refused the command) drops its reader while
    // blocks are still being read ahead.
    const testing::ScratchFolder folder;
    std::mt19937 random(19);
    const std::filesystem::path file = folder / "capture.txt";
    testing::WriteWholeFile(file, RandomText(random, 3000000));
    for (int pieces = 0; pieces < 3; ++pieces) {
        CaptureLineReader reader(file);
        std::string_view piece;
        for (int k = 0; k < pieces * 1000; ++k) ASSERT_TRUE(reader.Next(piece));
    }
}

TEST(CaptureLineReaderTest, LineEndsAndFullBuffersAtPieceBoundaries)
{
    const std::string text = std::string(499, 'a') + "\n" + std::string(498, 'b') + "\r\n" + "\n" + "last";
    CaptureLineReader reader = CaptureLineReader::FromText(text);
    const std::vector<std::string> pieces = PiecesByReader(reader);
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_TRUE(FilledLineBuffer(pieces[0]));
    EXPECT_EQ(pieces[1], "\n");  // the line feed after a full buffer is a piece of its own
    EXPECT_EQ(StripLineEnd(pieces[2]), std::string(498, 'b'));
    EXPECT_EQ(pieces[3], "\n");  // "\r" filled the buffer: 498 + 1
    EXPECT_EQ(StripLineEnd(pieces[4]), "");
    EXPECT_EQ(pieces[5], "last");
}

TEST(CaptureLineReaderTest, MissingFileIsNotOpenAndReadsNothing)
{
    const testing::ScratchFolder folder;
    CaptureLineReader reader(folder / "absent.txt");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_NE(reader.OpenError(), 0);
    std::string_view piece;
    EXPECT_FALSE(reader.Next(piece));
}

}  // namespace
}  // namespace qm
