/*
 * Tests for profile text handling: `FromText` or `Load` build a `ProfileFile`, `Lookup`,
 * `SectionLines` and `HasSection` query it, and the free readers turn looked-up text into typed
 * values. The readers take a file pointer that may be null and then give their default. Each test
 * builds its own file, so no state is shared between tests except the temporary folder the load
 * fixture creates and removes.
 */
#include "config/ProfileFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

using Text = std::optional<std::string>;

// One file exercising the line rules; every lookup case below reads it.
constexpr const char* kRulesText =
    "Orphan=before any section\n"
    "[Connection]\n"
    "OfflineData=true ; not a comment\n"
    "  LogLevel  =  129  \n"
    "#80=hash is part of the name\n"
    "; Commented=1\n"
    "   ;Indented=1\n"
    "Quoted=\"true\"\n"
    "Single='abc'\n"
    "Mismatched=\"abc'\n"
    "LoneQuote=\"\n"
    "Inner=a \"b\" c\n"
    "Empty=\n"
    "NoEquals\n"
    "Dup=first\n"
    "DUP=second\n"
    "Path=C:\\data=x\n"
    "[ Ports ] text after the bracket\n"
    "80=http\n"
    "[connection]\n"
    "Late=in a repeated section\n"
    "[Unclosed\n"
    "k=v\n"
    "[]\n"
    "nameless=1\n";

// One query against `kRulesText`; `expected` holds nullopt when the key must not be found at all,
// which differs from an empty value.
struct LookupCase {
    const char* section;
    const char* key;
    Text expected;
};

class ProfileLookupTest : public ::testing::TestWithParam<LookupCase> {};

// Each case parses `kRulesText` again, so a case's result cannot depend on another case.
TEST_P(ProfileLookupTest, AnswersLikeTheWindowsReader)
{
    const ProfileFile file = ProfileFile::FromText(kRulesText);
    const LookupCase& c = GetParam();
    EXPECT_EQ(file.Lookup(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

// The traced rules are these. Sections and keys match case-insensitively. The first duplicate key
// wins ("Dup" gives "first"), and a repeated section is ignored ("Late" is absent). ';' is a
// comment only at line start after blanks. The value splits at the first '='. A matching quote
// pair around the whole value is stripped. "[ Ports ] text" names "Ports", an unclosed bracket
// still opens a section, and "[]" opens the nameless one.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileLookupTest,
    ::testing::Values(LookupCase{"Connection", "OfflineData", "true ; not a comment"},
                      LookupCase{"CONNECTION", "loglevel", "129"},
                      LookupCase{"Connection", "#80", "hash is part of the name"},
                      LookupCase{"Connection", "; Commented", std::nullopt},
                      LookupCase{"Connection", "Commented", std::nullopt},
                      LookupCase{"Connection", ";Indented", std::nullopt},
                      LookupCase{"Connection", "Quoted", "true"},
                      LookupCase{"Connection", "Single", "abc"},
                      LookupCase{"Connection", "Mismatched", "\"abc'"},
                      LookupCase{"Connection", "LoneQuote", "\""},
                      LookupCase{"Connection", "Inner", "a \"b\" c"},
                      LookupCase{"Connection", "Empty", ""},
                      LookupCase{"Connection", "NoEquals", std::nullopt},
                      LookupCase{"Connection", "Dup", "first"},
                      LookupCase{"Connection", "Path", "C:\\data=x"},
                      LookupCase{"Connection", "Late", std::nullopt},
                      LookupCase{"Connection", "Orphan", std::nullopt},
                      LookupCase{"Ports", "80", "http"},
                      LookupCase{"Ports", "8", std::nullopt},
                      LookupCase{"Unclosed", "k", "v"},
                      LookupCase{"", "nameless", "1"},
                      LookupCase{"Missing", "k", std::nullopt}));

// The byte order mark is skipped. Tabs, vertical tabs, trailing CR and the 0x1A byte count as
// blanks, and a line holding only 0x1A is dropped like an empty line.
TEST(ProfileFileText, CrLfBlanksAndByteOrderMarkAreHandled)
{
    const ProfileFile file =
        ProfileFile::FromText("\xEF\xBB\xBF[Connection]\r\n\tLogLevel\t=\v65\x1a\r\n\x1a\r\n\r\nOfflineData=true\r\n");
    EXPECT_EQ(file.Lookup("Connection", "LogLevel"), Text("65"));
    EXPECT_EQ(file.Lookup("Connection", "OfflineData"), Text("true"));
    EXPECT_EQ(file.SectionLines("Connection"), (std::vector<std::string>{"LogLevel=65", "OfflineData=true"}));
}

TEST(ProfileFileText, LastLineWithoutLineEndIsRead)
{
    EXPECT_EQ(ProfileFile::FromText("[A]\nk=v").Lookup("A", "k"), Text("v"));
}

// `SectionLines` rebuilds each line as trimmed key, '=', trimmed value. It keeps lines without
// '=', quotes and duplicate keys, but drops comments. It reads only the first section whose name
// matches case-insensitively, so "99=ignored" under [PORTS] never appears.
TEST(ProfileFileSection, ReadsEveryLineInOrderWithoutStrippingQuotes)
{
    const ProfileFile file = ProfileFile::FromText(
        "[Ports]\n 80 = http \n; comment\nbare words\n\"q\"=\"v\"\n80=again\nx=\n"
        "[Other]\ny=1\n[PORTS]\n99=ignored\n");
    EXPECT_EQ(file.SectionLines("ports"),
              (std::vector<std::string>{"80=http", "bare words", "\"q\"=\"v\"", "80=again", "x="}));
    EXPECT_TRUE(file.SectionLines("Absent").empty());
    EXPECT_TRUE(file.HasSection("OTHER"));
    EXPECT_FALSE(file.HasSection("Absent"));
}

struct BoolCase {
    const char* line;  // nullptr: key absent
    bool defaultValue;
    bool expected;
};

// Only "true"/"True" and "false"/"False" are recognised; anything else, including empty text,
// gives the default. Quotes are stripped by the lookup first, so "\"true\"" reads as true, while
// "true ; x" is not recognised.
TEST(ProfileReaders, BooleanAcceptsOnlyTheFourExactSpellings)
{
    const BoolCase cases[] = {
        {"true", false, true},    {"True", false, true},    {"TRUE", false, false}, {"false", true, false},
        {"False", true, false},   {"FALSE", true, true},    {"1", false, false},    {"yes", false, false},
        {"0", true, true},        {"", true, true},         {"\"true\"", false, true}, {"true ; x", false, false},
        {nullptr, true, true},    {nullptr, false, false},
    };
    for (const BoolCase& c : cases) {
        const std::string text = c.line ? std::string("[S]\nK=") + c.line + "\n" : std::string("[S]\n");
        const ProfileFile file = ProfileFile::FromText(text);
        EXPECT_EQ(ReadBool(&file, "S", "K", c.defaultValue), c.expected) << (c.line ? c.line : "(absent)");
    }
}

struct IntCase {
    const char* line;
    std::int32_t expected;
};

// An optional sign and digits are parsed until the first non-digit, so "0x10" stops at 'x' giving
// 0 and "1.9" gives 1. Text with no digits gives 0, not the default. Only empty or blank text, or
// an absent key, gives the default. Overflow saturates at the int32 limits.
TEST(ProfileReaders, IntegerTakesTheLeadingDecimalNumber)
{
    constexpr std::int32_t kDefault = -5;
    const IntCase cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"-", 0},
        {"0x10", 0},
        {"1.9", 1},
        {"\"7\"", 7},
        {"", kDefault},
        {"\"\"", kDefault},
        {"   ", kDefault},
        {"99999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999", std::numeric_limits<std::int32_t>::min()},
        {nullptr, kDefault},
    };
    for (const IntCase& c : cases) {
        const std::string text = c.line ? std::string("[S]\nK=") + c.line + "\n" : std::string("[S]\n");
        const ProfileFile file = ProfileFile::FromText(text);
        EXPECT_EQ(ReadInt(&file, "S", "K", kDefault), c.expected) << (c.line ? c.line : "(absent)");
    }
}

// A line without '=' ("Bare") counts as an absent key, while "Empty=" is present with an empty
// value.
TEST(ProfileReaders, TextGivesDefaultOnlyForAnAbsentKey)
{
    const ProfileFile file = ProfileFile::FromText("[S]\nEmpty=\nBare\nValue= x y \n");
    EXPECT_EQ(ReadText(&file, "S", "Empty", "d"), "");
    EXPECT_EQ(ReadText(&file, "S", "Bare", "d"), "d");
    EXPECT_EQ(ReadText(&file, "S", "Absent", "d"), "d");
    EXPECT_EQ(ReadText(&file, "S", "Value", "d"), "x y");
}

// The value is cut to `kProfileTextLimit` bytes, keeping bytes 0..1022. For "Accented" that cut
// would keep only the first byte of the two-byte é at 1022-1023, so the whole character is dropped
// and 1022 bytes remain.
TEST(ProfileReaders, TextIsCutAt1023BytesWithoutSplittingACharacter)
{
    const std::string longValue(2000, 'a');
    const std::string accented = std::string(1022, 'b') + "\xC3\xA9" + "tail";  // é spans bytes 1022-1023
    const ProfileFile file = ProfileFile::FromText("[S]\nLong=" + longValue + "\nAccented=" + accented + "\n");
    EXPECT_EQ(ReadText(&file, "S", "Long", ""), std::string(kProfileTextLimit, 'a'));
    EXPECT_EQ(ReadText(&file, "S", "Accented", ""), std::string(1022, 'b'));
}

// A null file stands for no profile at all: every reader falls back to its default and section
// pairs come back empty.
TEST(ProfileReaders, MissingFileGivesEveryDefault)
{
    EXPECT_EQ(ReadText(nullptr, "Connection", "LogLevel", "1"), "1");
    EXPECT_TRUE(ReadBool(nullptr, "Connection", "ValidateRawData", true));
    EXPECT_FALSE(ReadBool(nullptr, "Connection", "OfflineData", false));
    EXPECT_EQ(ReadInt(nullptr, "Display", "PlayInterval", 3), 3);
    EXPECT_TRUE(ReadSectionPairs(nullptr, "Ports").empty());
}

struct PairsCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<SIniData> expected;
};

// Each line either sets the current key or reuses the previous one, which starts empty. In "a=b=c"
// the key is the part just before the last '=', giving b. An empty value adds no pair but still
// updates the key, as "a=b=" followed by "c" shows. An empty key ("=www") keeps the previous key.
TEST(SectionPairs, TokeniserKeepsItsKnownConsequences)
{
    const PairsCase cases[] = {
        {"plain", {"25=smtp", "22=ssh,Secure Shell"}, {{"25", "smtp"}, {"22", "ssh,Secure Shell"}}},
        {"line without equals reuses key", {"80=http", "www"}, {{"80", "http"}, {"80", "www"}}},
        {"line without equals first", {"orphan"}, {{"", "orphan"}}},
        {"empty value adds nothing", {"80=", "81=x"}, {{"81", "x"}}},
        {"a=b=c", {"a=b=c"}, {{"b", "c"}}},
        {"empty key keeps previous", {"80=http", "=www"}, {{"80", "http"}, {"80", "www"}}},
        {"trailing equals sets key", {"a=b=", "c"}, {{"b", "c"}}},
        {"quotes kept", {"\"k\"=\"v\""}, {{"\"k\"", "\"v\""}}},
    };
    for (const PairsCase& c : cases) EXPECT_EQ(ParseSectionPairs(c.lines), c.expected) << c.name;
}

class ProfileFileLoadTest : public ::testing::Test {
protected:
    // The folder is named after the running test and cleared first, so leftovers from an earlier
    // run cannot change a result.
    void SetUp() override
    {
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("qm_profile_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_F(ProfileFileLoadTest, LoadsAFileFromDisk)
{
    const auto path = folder_ / "Quillmarten.ini";
    // Binary mode writes the CRLF line ends unchanged. The temporary stream closes at the end of
    // this statement, so the file is complete before `Load` reads it.
    std::ofstream(path, std::ios::binary) << "[Connection]\r\nLogLevel=193\r\n";
    const std::optional<ProfileFile> file = ProfileFile::Load(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->Lookup("Connection", "LogLevel"), Text("193"));
}

TEST_F(ProfileFileLoadTest, MissingFileOrFolderGivesNothing)
{
    // `Load` gives nothing both for a path that does not exist and for a path that is a directory.
    EXPECT_FALSE(ProfileFile::Load(folder_ / "absent.ini").has_value());
    EXPECT_FALSE(ProfileFile::Load(folder_).has_value());
}

}  // namespace
}  // namespace qm
