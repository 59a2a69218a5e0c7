/*
 * Checks that the prompt scanner counts complete, non-overlapping appearances of the set prompt
 * however the stream is split into pieces. Feed returns how many prompts were completed by that
 * piece and keeps a partial match between calls. Restart and SetPrompt drop that partial match.
 */
#include "acquisition/TerminalPromptScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// The total depends only on the bytes, not on where they were split, because the scanner carries
// any partial match from one Feed call into the next.
std::size_t FeedAll(TerminalPromptScanner& scanner, const std::vector<std::string>& pieces)
{
    std::size_t count = 0;
    for (const auto& piece : pieces) count += scanner.Feed(piece);
    return count;
}

TEST(TerminalPromptScannerTest, PromptSplitAtEveryPositionIsSeenOnce)
{
    const std::string stream = "output line\r\nFGT60C # ";
    // Cut runs from 0 to the full size inclusive, so an empty first piece and an empty second
    // piece are both tried, each with a fresh scanner.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        TerminalPromptScanner scanner;
        scanner.SetPrompt("FGT60C # ");
        EXPECT_EQ(FeedAll(scanner, {stream.substr(0, cut), stream.substr(cut)}), 1u) << "cut at " << cut;
    }
}

TEST(TerminalPromptScannerTest, PromptDeliveredByteByByteIsSeenOnce)
{
    TerminalPromptScanner scanner;
    scanner.SetPrompt("asa5505#");
    std::size_t count = 0;
    for (char c : std::string("show conn\r\nasa5505#"))
        count += scanner.Feed(std::string(1, c));
    EXPECT_EQ(count, 1u);
}

struct ScanCase {
    const char* name;
    const char* prompt;
    std::vector<std::string> pieces;
    std::size_t expected;
};

TEST(TerminalPromptScannerTest, CountsAppearances)
{
    // Worked cases: "###" against "##" completes once at the first two bytes, and the third '#'
    // starts a new match that never completes; in "a","ba","b" the first 'b' completes "ab" and
    // the next 'a' and 'b' complete a second; in "ab","xab","c" the 'x' breaks the first partial
    // match.
    const std::vector<ScanCase> cases = {
        {"two in one read", "# ", {"a# b# "}, 2},
        {"appearances do not overlap", "##", {"###"}, 1},
        {"non-overlap holds across reads", "##", {"#", "##"}, 1},
        {"second appearance completes after a split one", "ab", {"a", "ba", "b"}, 2},
        {"partial prompt never completes", "FGT # ", {"FGT #", "\r\n", " "}, 0},
        {"empty prompt is disabled", "", {"anything"}, 0},
        {"one-byte prompt", "$", {"$x$", "$"}, 3},
        {"false start before the real prompt", "abc", {"ab", "xab", "c"}, 1},
    };
    for (const auto& scanCase : cases) {
        TerminalPromptScanner scanner;
        scanner.SetPrompt(scanCase.prompt);
        EXPECT_EQ(FeedAll(scanner, scanCase.pieces), scanCase.expected) << scanCase.name;
    }
}

TEST(TerminalPromptScannerTest, RestartAndNewPromptForgetEarlierBytes)
{
    TerminalPromptScanner scanner;
    scanner.SetPrompt("FGT # ");
    EXPECT_EQ(scanner.Feed("FGT #"), 0u);
    // The held "FGT #" is dropped here, so the following " " cannot finish the prompt.
    scanner.Restart();
    EXPECT_EQ(scanner.Feed(" "), 0u);

    EXPECT_EQ(scanner.Feed("FGT"), 0u);
    // Setting the prompt again also forgets the held "FGT", so " # " alone completes nothing.
    scanner.SetPrompt("FGT # ");
    EXPECT_EQ(scanner.Feed(" # "), 0u);
    EXPECT_EQ(scanner.Feed("FGT # "), 1u);
}

}  // namespace
}  // namespace qm
