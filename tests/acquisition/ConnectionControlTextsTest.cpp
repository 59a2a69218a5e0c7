// The texts the dialogues derive: learned prompts, login name, enable command, command lines.

#include "acquisition/CiscoDialogue.h"
#include "acquisition/DialogueTexts.h"
#include "config/ConnectionProfile.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Each case gives the text received before the prompt mark and the prompts the two rules learn
// from it; the empty text leaves only the mark.
TEST(PromptRulesTest, LearnedPromptsFromTheTextBeforeTheMark)
{
    struct Case {
        const char* text;
        const char* hash;
        const char* suffix;  // with "#"
    };
    const Case cases[] = {
        {"banner\r\nFGT60C ", "#", "FGT60C #"},    // the trailing blank ends the hash rule's word
        {"\r\nasa5505", "asa5505#", "asa5505#"},
        {"User Access\r\nasa5505>", "asa5505#", "asa5505>#"},
        {"", "#", "#"},
        {"FGT (global) ", "#", "(global) #"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashRulePrompt(c.text), c.hash) << c.text;
        EXPECT_EQ(SuffixRulePrompt(c.text, "#"), c.suffix) << c.text;
    }
    // A 300-character text comes out exactly kLongestLearnedPrompt + 1 long, so a huge banner
    // cannot grow the learned prompt without bound.
    EXPECT_EQ(HashRulePrompt(std::string(300, 'a')).size(), kLongestLearnedPrompt + 1);
}

TEST(PromptRulesTest, DerivedPrompts)
{
    EXPECT_EQ(PromptMark("FGT60C #"), "#");
    EXPECT_EQ(PromptMark("FGT60C $"), "$");
    EXPECT_EQ(GlobalPrompt("FGT60C #"), "FGT60C (global) #");
    EXPECT_EQ(SubsidiaryPrompt("execute ha manage 1\r\n\r\nFGT-B (global) "), "FGT-B (global) $");
    EXPECT_EQ(SubsidiaryPrompt("execute ha manage 12\r\nFGT-B "), "FGT-B $");
}

TEST(LoginTextsTest, PrivilegeLevelAfterTheLastBlank)
{
    struct Case {
        const char* stored;
        const char* enableSetting;
        const char* loginName;
        const char* enableCommand;
    };
    // When a level follows the last blank, the command is "enable <level>" whatever the setting,
    // as "my admin 15" with "login" shows. Without a level the setting is used, and an empty
    // setting falls back to "enable".
    const Case cases[] = {
        {"admin 15  ", "enable", "admin", "enable 15\n"},
        {"admin", "enable", "admin", "enable\n"},
        {"admin", "", "admin", "enable\n"},
        {"admin", "login", "admin", "login\n"},
        {"a 5", "enable", "a 5", "enable\n"},  // last blank at index 1: used as stored
        {"my admin 15", "login", "my", "enable 15\n"},
    };
    for (const Case& c : cases) {
        ConnectionProfile profile;
        profile.loginName = c.stored;
        profile.ciscoEnableCommand = c.enableSetting;
        EXPECT_EQ(SshLoginName(profile), c.loginName) << c.stored;
        EXPECT_EQ(CiscoEnableCommand(profile), c.enableCommand) << c.stored;
        // For "admin 15  " this holds only because one of the two calls trimmed the trailing
        // blanks out of profile.loginName itself.
        EXPECT_EQ(profile.loginName.back() == ' ', false) << "the stored login keeps its trimmed value";
    }
}

TEST(CommandLinesTest, BarsSeparateLines)
{
    // An empty text is one empty line, not none, and a trailing bar adds an empty last line;
    // JoinedLines ends every line, the last included, with a newline.
    EXPECT_EQ(CommandLines(""), (std::vector<std::string>{""}));
    EXPECT_EQ(CommandLines("a|b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(CommandLines("a|"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(JoinedLines({"a", ""}), "a\n\n");
}

TEST(CommandLinesTest, CiscoConnectionCommandByFormat)
{
    // The first flag picks the detailed long format and the second the plain "all" form; with
    // neither, the filter is dropped.
    EXPECT_EQ(CiscoDialogue::ConnectionCommand(true, false, "address 10.0.0.1"),
              "show conn all detail long address 10.0.0.1");
    EXPECT_EQ(CiscoDialogue::ConnectionCommand(false, true, "address 10.0.0.1"), "show conn all address 10.0.0.1");
    EXPECT_EQ(CiscoDialogue::ConnectionCommand(false, false, "address 10.0.0.1"), "show conn");
}

TEST(CommandLinesTest, SubsidiaryUnitOnlyAsDigits)
{
    for (const char* good : {"1", "2", "10"}) EXPECT_TRUE(IsUnitIndex(good)) << good;
    // Only short runs of digits pass; the newline case shows that a second command cannot ride
    // along with the unit number.
    for (const char* bad : {"", "1;", "1 2", "x", "1\nexecute reboot", "1234"}) EXPECT_FALSE(IsUnitIndex(bad)) << bad;
}

}  // namespace
}  // namespace qm
