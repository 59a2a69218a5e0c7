// The keyword scanner against a plain search: every search it may use (the vector one only
// where the processor has it), line by line and block by block, over lines chosen to trip
// it and over random lines built from keyword pieces.

#include "session/CaptureLineReader.h"
#include "session/TextScan.h"

#include <gtest/gtest.h>

#include "testsupport/ScratchFolder.h"

#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

// The session list parser's keywords, with two more that overlap them.
constexpr std::string_view kKeywords[] = {
    "execute ha manage", "command parse error before 'sys'", "timeout=", "session info:", "proto=", "expire=",
    "statistic", "org=", "reply=", "hook=", "dir=org", "oif=", "dev=", "policy_id", "serial=", "orgx",
    "=org",
};

std::vector<KeywordSearch> Searches()
{
    std::vector<KeywordSearch> searches{KeywordSearch::Scalar};
    if (KeywordSet::VectorSearchAvailable()) searches.push_back(KeywordSearch::Vector);
    return searches;
}

const char* Name(KeywordSearch search)
{
    return search == KeywordSearch::Vector ? "vector" : "scalar";
}

// What the scanner must report for a line: each keyword's first occurrence, by plain search.
void ExpectSameAsPlainSearch(const KeywordScanner& scanner, std::string_view line)
{
    for (std::size_t id = 0; id < std::size(kKeywords); ++id) {
        bool found = false;
        const std::string_view expected = After(line, kKeywords[id], found);
        ASSERT_EQ(scanner.Has(id), found) << "keyword " << kKeywords[id] << " in <" << line << ">";
        ASSERT_EQ(scanner.After(id).data(), expected.data()) << "keyword " << kKeywords[id] << " in <" << line << ">";
        ASSERT_EQ(scanner.After(id).size(), expected.size());
    }
}

// Lines of every length up to a few vectors, built from keyword pieces and the characters
// keywords are made of, so near misses, overlaps and repeats are common.
std::string RandomLine(std::mt19937& random, std::size_t maxLength)
{
    static const std::string kFiller = "=:_' -<>()/.0123456789dirogexpstmnlychkaf\t\xff";
    const std::size_t length = random() % (maxLength + 1);
    std::string line;
    while (line.size() < length) {
        switch (random() % 6) {
        case 0: line += kKeywords[random() % std::size(kKeywords)]; break;
        case 1: {
            // A keyword cut short or with one character changed: a near miss.
            std::string piece(kKeywords[random() % std::size(kKeywords)]);
            if (random() % 2 != 0) {
                piece.resize(1 + random() % (piece.size() - 1));
            } else {
                piece[random() % piece.size()] = kFiller[random() % kFiller.size()];
            }
            line += piece;
            break;
        }
        default: line += kFiller[random() % kFiller.size()]; break;
        }
    }
    line.resize(length);
    return line;
}

TEST(TextScanKeywordTest, TrickyLinesAgreeWithPlainSearch)
{
    const std::string longLine = std::string(70, 'x') + "serial=" + std::string(31, 'y') + "dev=";
    const std::string lines[] = {
        "",
        "org",
        "org=",
        "dev=",                                       // the whole line is a keyword
        "x=org",                                      // a keyword at the very end
        "dir=org=5 org=7",                            // overlapping: "=org" inside "dir=org"
        "timeout=timeout=9",                          // the first of two occurrences counts
        "orgorg=orgx=orgx",                           // repeated and overlapping
        "statistic(bytes/packets/allow_err): org=12/1/1 reply=3/4/5 tuples=2",
        "hook=post dir=org act=snat 10.0.0.1:5->8.8.8.8:53(1.2.3.4:5)",
        "xx serial",                                  // cut short at the end
        "seria=l= seriall= serial",                   // near misses only
        "dir=or dir=orx dir=or",                      // a near miss then the keyword
        std::string("\xff\xfe" "org=\x01" "dev=1", 9),
        std::string("org=\0dev=", 9),                 // a NUL inside the line
        "command parse error before 'sys' execute ha manage",
        longLine,                                     // keywords across vector boundaries
        longLine.substr(0, longLine.size() - 1),      // the last keyword cut by the end
        std::string(33, 'a') + "oif=",                // just long enough for one whole vector
        std::string(30, 'a') + "oif=",                // short enough to be copied first
    };
    for (const KeywordSearch search : Searches()) {
        KeywordScanner scanner(kKeywords, search);
        for (const std::string& line : lines) {
            SCOPED_TRACE(Name(search));
            scanner.Scan(line);
            ExpectSameAsPlainSearch(scanner, line);
        }
    }
}

TEST(TextScanKeywordTest, RandomLinesAgreeWithPlainSearchAtEveryOffset)
{
    for (const KeywordSearch search : Searches()) {
        SCOPED_TRACE(Name(search));
        KeywordScanner scanner(kKeywords, search);
        std::mt19937 random(7);
        for (int round = 0; round < 20000; ++round) {
            const std::string text = RandomLine(random, 150);
            // Views starting and ending anywhere in the text, so no scan relies on what
            // lies beyond the view.
            const std::size_t from = text.empty() ? 0 : random() % text.size();
            const std::string_view line = std::string_view(text).substr(from, random() % (text.size() - from + 1));
            scanner.Scan(line);
            ExpectSameAsPlainSearch(scanner, line);
        }
    }
}

TEST(TextScanKeywordTest, FewKeywordsAndKeywordsOfEveryLength)
{
    // One group per keyword, and keywords longer than the eight characters checked at once.
    const std::string_view few[] = {"abcd", "a=bc", "0123456789abcdef0123"};
    for (const KeywordSearch search : Searches()) {
        SCOPED_TRACE(Name(search));
        KeywordScanner scanner(few, search);
        std::mt19937 random(11);
        for (int round = 0; round < 5000; ++round) {
            std::string line;
            const std::size_t length = random() % 90;
            while (line.size() < length) {
                if (random() % 4 == 0) {
                    line += few[random() % std::size(few)].substr(0, 1 + random() % 20);
                } else {
                    line += "abcd=0123456789ef"[random() % 17];
                }
            }
            scanner.Scan(line);
            for (std::size_t id = 0; id < std::size(few); ++id) {
                bool found = false;
                const std::string_view expected = After(line, few[id], found);
                ASSERT_EQ(scanner.Has(id), found) << few[id] << " in <" << line << ">";
                ASSERT_EQ(scanner.After(id).data(), expected.data());
            }
        }
    }
}

TEST(TextScanKeywordTest, KeywordsShorterThanFourOrMoreThan32AreRefused)
{
    EXPECT_THROW(KeywordScanner({"abc"}), std::invalid_argument);
    EXPECT_THROW(KeywordScanner({"abcd", ""}), std::invalid_argument);
    std::vector<std::string> many;
    for (int k = 0; k < 33; ++k) many.push_back("key" + std::to_string(k + 10));
    const std::vector<std::string_view> views(many.begin(), many.end());
    EXPECT_THROW(KeywordScanner{views}, std::invalid_argument);
    EXPECT_NO_THROW(KeywordScanner(std::span(views).first(32)));
}

// The reader's keyword lines must be exactly the pieces Next gives that hold a keyword, with
// what Scan finds in them: including pieces of lines longer than the line buffer (a
// keyword cut by the piece boundary belongs to neither piece), CR LF endings, a last line
// without a line feed, and block boundaries of a file larger than the reader's block.
struct ScannedLine {
    std::string text;
    std::vector<std::pair<std::size_t, std::string>> found;  // keyword and what follows it

    friend bool operator==(const ScannedLine&, const ScannedLine&) = default;
};

ScannedLine Record(const KeywordScanner& scanner, std::string_view line)
{
    ScannedLine scanned{std::string(line), {}};
    for (std::size_t id = 0; id < std::size(kKeywords); ++id)
        if (scanner.Has(id)) scanned.found.emplace_back(id, std::string(scanner.After(id)));
    return scanned;
}

std::string RandomCapture(std::mt19937& random, std::size_t size)
{
    std::string text;
    while (text.size() < size) {
        // Mostly short lines, some far longer than the line buffer.
        text += RandomLine(random, random() % 8 == 0 ? 1600 : 90);
        const unsigned ending = random() % 20;
        if (ending == 0) continue;  // two lines run together
        text += ending == 1 ? "\r\n" : "\n";
    }
    return text;
}

void ExpectKeywordLinesMatchEveryLine(const std::string& text, const std::filesystem::path* file)
{
    for (const KeywordSearch search : Searches()) {
        SCOPED_TRACE(Name(search));
        auto open = [&] { return file != nullptr ? CaptureLineReader(*file) : CaptureLineReader::FromText(text); };
        KeywordScanner lineScanner(kKeywords, search);
        std::vector<ScannedLine> expected;
        CaptureLineReader lines = open();
        std::string_view piece;
        while (lines.Next(piece)) {
            const std::string_view line = StripLineEnd(piece);
            lineScanner.Scan(line);
            if (lineScanner.Any()) expected.push_back(Record(lineScanner, line));
        }

        // The reader's blocks searched by the scanner as they are taken, and (a file only)
        // searched as they are read, on the read-ahead thread.
        const KeywordSet keywords(kKeywords, search);
        for (const bool searchedAhead : {false, true}) {
            if (searchedAhead && file == nullptr) continue;
            SCOPED_TRACE(searchedAhead ? "searched ahead" : "searched when taken");
            KeywordScanner blockScanner(keywords);
            std::vector<ScannedLine> got;
            CaptureLineReader keywordLines = searchedAhead ? CaptureLineReader(*file, &keywords) : open();
            std::string_view line;
            while (keywordLines.NextWithKeywords(blockScanner, line)) got.push_back(Record(blockScanner, line));
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], expected[k]) << "keyword line " << k;
        }
    }
}

TEST(TextScanKeywordTest, ReaderKeywordLinesAreTheScannedLinesHoldingAKeyword)
{
    std::mt19937 random(3);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string text = RandomCapture(random, random() % 5000);
        if (round % 2 == 0) text += "org=1";  // a last line without a line feed
        ExpectKeywordLinesMatchEveryLine(text, nullptr);
    }
    ExpectKeywordLinesMatchEveryLine("", nullptr);
    ExpectKeywordLinesMatchEveryLine(std::string(499, 'x') + "dev=1\n", nullptr);  // keyword in the second piece
    ExpectKeywordLinesMatchEveryLine(std::string(497, 'x') + "dev=1\n", nullptr);  // cut by the piece boundary
}

TEST(TextScanKeywordTest, ReaderKeywordLinesAcrossFileBlocks)
{
    const testing::ScratchFolder folder;
    const std::filesystem::path file = folder / "UnitSession.txt";
    std::mt19937 random(5);
    const std::string text = RandomCapture(random, 1300000);  // several reader blocks
    testing::WriteWholeFile(file, text);
    ExpectKeywordLinesMatchEveryLine(text, &file);
}

}  // namespace
}  // namespace qm
