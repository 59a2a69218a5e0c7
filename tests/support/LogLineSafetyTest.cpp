// What the log writer does to every line before it is written: the secrets of the
// connections in use hidden, a firewall's control bytes escaped, one line at most 4 KiB.

#include "support/HarrowUtils.h"
#include "support/LogSecrets.h"

#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

// Both channels are opened with mask 0xFF, so lines of every level used below are written.
class LogLineSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_.OpenDebugChannel(folder_ / kDebugLogFileName, "QMTEST", true, 0xFF);
        log_.OpenAlertChannel(folder_ / kAlertLogFileName, "QMTEST", true, 0xFF);
    }

    // The messages of the lines written, without their time, tag and number.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        std::istringstream in(ReadWholeFile(folder_ / kDebugLogFileName));
        std::string line;
        while (std::getline(in, line)) {
            // The first "] " ends the time stamp and the second ends the tag and number. A line
            // that continues a multi-line message has no such header, so it is kept whole, along
            // with any '\r' that getline leaves.
            const std::size_t at = line.find("] ", line.find("] ") + 2);
            messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
        }
        return messages;
    }

    ScratchFolder folder_;
    CHarrowUtils log_;
};

TEST_F(LogLineSafetyTest, EveryRegisteredSecretIsHiddenAtEveryLevelWhileItsConnectionLives)
{
    {
        // A LogSecrets object registers its texts for hiding while it lives; both objects go out
        // of scope at the end of this block.
        LogSecrets connection;
        connection.Add("Pw-s3cret");
        connection.Add("En-s3cret");
        connection.Add("");  // nothing to hide
        LogSecrets token;
        token.Add("123456");
        for (const int level : {LOG_GENERAL, LOG_PROGRESS, LOG_DETAIL})
            log_.WriteDebug(level, "Found string (%d):%s", 0, "\r\nPassword: Pw-s3cret\r\nEn-s3cretEn-s3cret 123456");
        log_.WriteAlert(LOG_GENERAL, "alert %s", "Pw-s3cret");
    }
    log_.WriteDebug(LOG_GENERAL, "after the connection: %s", "Pw-s3cret");

    // The file holds three dumps of three lines each, plus the line written after the block; the
    // alert goes to the other file.
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 10u);  // each dump keeps its three lines
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(messages[i].find("s3cret"), std::string::npos) << messages[i];
        EXPECT_EQ(messages[i].find("123456"), std::string::npos) << messages[i];
    }
    EXPECT_EQ(messages[1], "Password: ********\r");
    // Each secret becomes eight stars, whatever its length. The nine-byte password gives
    // "********", the two joined nine-byte secrets give sixteen stars, and the six-digit token
    // gives eight.
    EXPECT_EQ(messages[2], "**************** ********");
    EXPECT_EQ(ReadWholeFile(folder_ / kAlertLogFileName).find("Pw-s3cret"), std::string::npos);
    // A secret no connection holds any more is an ordinary text again.
    EXPECT_EQ(messages[9], "after the connection: Pw-s3cret");
}

TEST_F(LogLineSafetyTest, ControlBytesAreEscapedAndLineBreaksKept)
{
    // The "\r\n" pair and the final '\n' are kept as they are. A lone '\r' is written as \x0d, and
    // the other control bytes as \xNN. The message's own trailing '\n' plus the writer's line end
    // give "\n\n".
    log_.WriteDebug(LOG_DETAIL, "Received():%d:%s", 0, "Version: v6.2\x1b[2J\x1b]0;owned\x07\r\nnext\rline\n");
    const std::string text = ReadWholeFile(folder_ / kDebugLogFileName);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
    EXPECT_NE(text.find("Version: v6.2\\x1b[2J\\x1b]0;owned\\x07\r\nnext\\x0dline\n\n"), std::string::npos) << text;
}

TEST_F(LogLineSafetyTest, ALongMessageIsCutToOneLineOf4KiBAndSaysHowMuchWasCut)
{
    const std::string flood(1'000'000, 'x');
    log_.WriteDebug(LOG_DETAIL, "Received():%d:%s", 1'000'000, flood.c_str());
    log_.WriteDebug(LOG_GENERAL, "next");
    const std::string text = ReadWholeFile(folder_ / kDebugLogFileName);
    const std::size_t firstEnd = text.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_LE(firstEnd + 1, kMaxLogLineBytes);
    EXPECT_GT(firstEnd + 1, kMaxLogLineBytes - 64) << "the line is used, not emptied";
    const std::string first = text.substr(0, firstEnd);
    const std::size_t mark = first.find(" [... ");
    ASSERT_NE(mark, std::string::npos) << first;
    // 19 is the length of "Received():1000000:", so kept counts the flood bytes before the marker.
    // The marker must then name the remaining 1,000,000 - kept bytes.
    const std::size_t kept = mark - (first.find("Received():1000000:") + 19);
    EXPECT_EQ(first.substr(mark), " [... " + std::to_string(1'000'000 - kept) + " bytes cut]");
    EXPECT_NE(text.find("] next\n"), std::string::npos);
}

TEST_F(LogLineSafetyTest, TheCutNeverSplitsAnEscapeOrACharacter)
{
    // Escapes and two-byte characters all the way, so any cut point falls inside one.
    std::string flood;
    // Each three-byte unit grows to six bytes once its first byte is escaped. So 2000 units far
    // exceed the line cap, and the cut lands among them.
    for (int i = 0; i < 2000; ++i) flood += "\x1b\xc3\xa9";
    log_.WriteDebug(LOG_GENERAL, "%s", flood.c_str());
    const std::string line = Messages().at(0);
    const std::string kept = line.substr(0, line.find(" [... "));
    ASSERT_FALSE(kept.empty());
    // The kept text must end on a whole unit, either the two-byte character or the four-byte
    // escape, and never on part of one.
    EXPECT_TRUE(kept.ends_with("\xc3\xa9") || kept.ends_with("\\x1b")) << kept.substr(kept.size() - 8);
}

}  // namespace
}  // namespace qm
