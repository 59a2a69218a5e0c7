/*
 * Tests the settings model in two layers. SettingsData is an in-memory set of sections holding
 * named values typed as 32-bit numbers, text or bytes, which it serialises to and parses from
 * INI-style text. SettingsStore loads that text from a file and changes it through Edit callbacks.
 * The data tests round-trip awkward values and cover case-insensitive names, subsection listing,
 * refused names and how malformed lines are reported. The store tests run in a scratch folder and
 * check permissions, concurrent writers, vetoed and failing edits, and that a damaged file is
 * never overwritten.
 */
#include "config/SettingsData.h"
#include "config/SettingsStore.h"

#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

using testing::FileMode;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

constexpr const char* kSection = "QM-GlobalSettings";

// The name doubles as the value name under kSection, so every entry's name must be one that Set
// accepts.
struct ValueCase {
    const char* name;
    SettingValue value;
};

// Every kind of value the program stores, with the awkward ones.
std::vector<ValueCase> AwkwardValues()
{
    // The texts include quotes, backslashes, line breaks, control bytes, a NUL and bytes that are
    // not valid UTF-8, all of which serialising must escape. Others look like a comment, a section
    // header, hex bytes or a number, which parsing must not mistake for something else. The byte
    // list includes 10, 13, 34 and 92, the bytes for newline, carriage return, quote and
    // backslash.
    return {
        {"Zero", std::int32_t{0}},
        {"MinusOne", std::int32_t{-1}},
        {"Min", std::numeric_limits<std::int32_t>::min()},
        {"Max", std::numeric_limits<std::int32_t>::max()},
        {"Empty", std::string{}},
        {"Quotes", std::string("say \"hi\" \"")},
        {"Backslashes", std::string("C:\\data\\\\x\\n\\")},
        {"Newlines", std::string("line1\nline2\r\nline3\r")},
        {"Controls", std::string("\t\x01\x1f\x7f\v\f")},
        {"Nul", std::string("a\0b", 3)},
        {"NotUtf8", std::string("\xff\xfe\x80 raw \xc3")},
        {"Utf8", std::string("Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x94\xA5")},
        {"Padded", std::string("  padded  ")},
        {"CommentLike", std::string("; not a comment # either")},
        {"IniSyntax", std::string("[Section]\nName=Value")},
        {"HexLike", std::string("hex:00ff")},
        {"NumberLike", std::string("123")},
        {"NoBytes", SettingBytes{}},
        {"Bytes", SettingBytes{0, 1, 10, 13, 34, 92, 127, 128, 255}},
    };
}

TEST(SettingsDataTest, EveryValueSurvivesSerialiseAndParse)
{
    SettingsData data;
    // ASSERT stops at a refused name instead of letting every later lookup fail as well.
    for (const auto& c : AwkwardValues()) ASSERT_TRUE(data.Set(kSection, c.name, c.value)) << c.name;
    // A section path with a backslash, so the round trip also covers nested section names.
    ASSERT_TRUE(data.Set("QM-Profiles\\Office", "Control", std::int32_t{1}));

    std::string error;
    // Parse reports problems through the error string instead of failing, and an empty string
    // means every line was read.
    const SettingsData parsed = SettingsData::Parse(data.Serialise(), &error);
    EXPECT_EQ(error, "");
    for (const auto& c : AwkwardValues()) {
        const SettingValue* value = parsed.Find(kSection, c.name);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(*value, c.value) << c.name;
    }
    // Comparing whole objects also catches sections or values the parser added, which the per-name
    // lookups above would miss.
    EXPECT_EQ(parsed, data);
}

TEST(SettingsDataTest, ValuesKeepTheirType)
{
    SettingsData data;
    data.Set(kSection, "Text", std::string("123"));
    data.Set(kSection, "Number", std::int32_t{123});
    data.Set(kSection, "Bytes", SettingBytes{1});
    // Each typed getter returns nullopt, or the given fallback, when the stored value has another
    // type, so the text "123" never reads as a number.
    EXPECT_EQ(data.Number(kSection, "Text"), std::nullopt);
    EXPECT_EQ(data.Number(kSection, "Text", 7), 7);
    EXPECT_EQ(data.Text(kSection, "Number"), std::nullopt);
    EXPECT_EQ(data.Text(kSection, "Number", "fallback"), "fallback");
    EXPECT_EQ(data.Bytes(kSection, "Number"), std::nullopt);
    EXPECT_EQ(data.Number(kSection, "Number"), 123);
    EXPECT_EQ(data.Text(kSection, "Text"), "123");
    EXPECT_EQ(data.Bytes(kSection, "Bytes"), (SettingBytes{1}));
}

TEST(SettingsDataTest, AbsentValuesReadAsTheirDefaults)
{
    SettingsData data;
    data.Set(kSection, "Present", std::int32_t{5});
    EXPECT_EQ(data.Number(kSection, "Absent", 250), 250);
    // The fallback applies to a missing section as well as to a missing value.
    EXPECT_EQ(data.Number("No-Section", "Present", -3), -3);
    EXPECT_EQ(data.Text(kSection, "Absent", "Quillmarten Alert"), "Quillmarten Alert");
    EXPECT_EQ(data.Text(kSection, "Absent"), std::nullopt);
    EXPECT_EQ(data.Bytes(kSection, "Absent"), std::nullopt);
    EXPECT_EQ(data.Find(kSection, "Absent"), nullptr);
    EXPECT_EQ(data.Number(kSection, "Present", 250), 5);
}

TEST(SettingsDataTest, NamesMatchWithoutRegardToCase)
{
    SettingsData data;
    data.Set("QM-GlobalSettings", "SMTPServer", std::string("mail.example.com"));
    EXPECT_EQ(data.Text("qm-globalsettings", "smtpserver"), "mail.example.com");
    EXPECT_EQ(data.Text("QM-GLOBALSETTINGS", "SmtpServer"), "mail.example.com");
    EXPECT_TRUE(data.HasSection("qm-GlobalSettings"));

    // Writing under another case replaces the value instead of adding a second one.
    data.Set("qm-globalsettings", "smtpSERVER", std::string("other.example.com"));
    ASSERT_NE(data.Section(kSection), nullptr);
    // Size 1 shows that the write under another case replaced the entry instead of adding a second
    // one.
    EXPECT_EQ(data.Section(kSection)->size(), 1u);
    EXPECT_EQ(data.Text(kSection, "SMTPServer"), "other.example.com");

    // A file whose sections and names differ only in case reads as one section.
    std::string error;
    // Both headers name the same section, so their lines merge, and the later CONTROL=2 replaces
    // Control=1.
    const SettingsData parsed = SettingsData::Parse(
        "[QM-Profiles\\Office]\nControl=1\n[qm-profiles\\OFFICE]\nAddress=\"fw\"\nCONTROL=2\n", &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(parsed.Subsections("QM-Profiles").size(), 1u);
    EXPECT_EQ(parsed.Number("QM-Profiles\\office", "control"), 2);
    EXPECT_EQ(parsed.Text("QM-PROFILES\\Office", "address"), "fw");

    // Remove returns true only when it removed something, so the second call finds nothing despite
    // the different case.
    EXPECT_TRUE(data.Remove("QM-GLOBALSETTINGS", "smtpserver"));
    EXPECT_FALSE(data.Remove(kSection, "SMTPServer"));
}

TEST(SettingsDataTest, SubsectionsAndRemoveSectionTouchOnlyTheirSubtree)
{
    SettingsData data;
    for (const char* section : {"QM-Profiles\\A", "QM-Profiles\\AB", "QM-Profiles\\A\\Deep", "QM-Profiles\\B c",
                                "QM-ProfilesX\\Other", "QM-Profiles", "QM-Filters\\A"})
        ASSERT_TRUE(data.Set(section, "Control", std::int32_t{1})) << section;

    // Only direct children count. "A\Deep" is one level further down, "QM-ProfilesX" merely shares
    // a prefix, and "QM-Profiles" itself is not its own subsection.
    EXPECT_EQ(data.Subsections("QM-Profiles"), (std::vector<std::string>{"A", "AB", "B c"}));
    EXPECT_EQ(data.Subsections("qm-profiles"), (std::vector<std::string>{"A", "AB", "B c"}));
    EXPECT_EQ(data.Subsections("QM-Profiles\\A"), (std::vector<std::string>{"Deep"}));
    EXPECT_TRUE(data.Subsections("QM-Alerts").empty());

    // The removal takes the section and everything nested under it, matched without case. It
    // leaves siblings such as "AB" that only start with the same letters.
    EXPECT_TRUE(data.RemoveSection("qm-profiles\\a"));
    EXPECT_FALSE(data.HasSection("QM-Profiles\\A"));
    EXPECT_FALSE(data.HasSection("QM-Profiles\\A\\Deep"));
    for (const char* kept : {"QM-Profiles\\AB", "QM-Profiles\\B c", "QM-ProfilesX\\Other", "QM-Profiles", "QM-Filters\\A"})
        EXPECT_TRUE(data.HasSection(kept)) << kept;
    EXPECT_EQ(data.Subsections("QM-Profiles"), (std::vector<std::string>{"AB", "B c"}));
    // It returns false once there is nothing left to remove.
    EXPECT_FALSE(data.RemoveSection("QM-Profiles\\A"));
}

TEST(SettingsDataTest, NamesThatCannotBeStoredAreRefused)
{
    // Each name is empty, has outer spaces, or contains "=", a bracket, a leading comment marker,
    // a control character or a NUL. All of these would change how a line of the file is read back.
    const std::string refused[] = {"",     " lead", "trail ", "a=b", "[x", "x]",   ";comment", "#comment",
                                   "a\nb", "a\tb",  "a\rb",   "\x7f", "a\x01", std::string("a\0b", 3)};
    for (const std::string& name : refused) {
        EXPECT_FALSE(IsStorableName(name)) << "[" << name << "]";
        SettingsData data;
        EXPECT_FALSE(data.Set(kSection, name, std::int32_t{1})) << "value name [" << name << "]";
        EXPECT_FALSE(data.Set(name, "Name", std::int32_t{1})) << "section [" << name << "]";
        // A refused section name must not leave an empty section behind either.
        EXPECT_EQ(data, SettingsData{}) << "a refused Set must change nothing";
    }
    // A ";" only starts a comment at the beginning of a line, so "a;b" is storable, and so are
    // purely numeric names.
    for (const char* name : {"Graph.Left.Fortinet", "FGT-AccessBannerCheck", "QM-Profiles\\Office 1", "a;b", "0",
                             "IP-Information-Pre", "14"})
        EXPECT_TRUE(IsStorableName(name)) << name;
}

struct DamageCase {
    const char* label;
    const char* line;
};

// Each line breaks one rule. A value must be a quoted string with known escapes, a 32-bit number,
// or "hex:" followed by an even count of hex digits. Headers and value names must not be empty.
// For example, 2147483648 is one more than the largest 32-bit number.
const DamageCase kDamage[] = {
    {"no equals sign", "JunkWithoutEquals"},
    {"unquoted text", "Name=unquoted text"},
    {"unterminated quote", "Name=\"unterminated"},
    {"quote inside text", "Name=\"a\"b\""},
    {"unknown escape", "Name=\"bad \\q escape\""},
    {"short hex escape", "Name=\"\\x4\""},
    {"odd hex bytes", "Name=hex:abc"},
    {"bad hex bytes", "Name=hex:zz"},
    {"number too big", "Name=2147483648"},
    {"number with junk", "Name=12abc"},
    {"unclosed section", "[Unclosed"},
    {"empty section name", "[]"},
    {"empty value name", "=5"},
};

TEST(SettingsDataTest, MalformedLinesAreReportedAndTheRestIsKept)
{
    for (const auto& c : kDamage) {
        const std::string text =
            std::string("[QM-GlobalSettings]\nAddressToName=6\n") + c.line + "\n[QM-Columns]\n0=60\n";
        std::string error;
        const SettingsData data = SettingsData::Parse(text, &error);
        EXPECT_NE(error.find("line 3"), std::string::npos) << c.label << ": " << error;
        EXPECT_EQ(data.Number(kSection, "AddressToName"), 6) << c.label;
        EXPECT_EQ(data.Number("QM-Columns", "0"), 60) << c.label;
    }
    std::string error;
    SettingsData::Parse("Orphan=1\n[S]\nA=1\n", &error);
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

TEST(SettingsDataTest, CommentsBlankLinesAndCrLfAreAccepted)
{
    std::string error;
    const SettingsData data =
        SettingsData::Parse("; comment\r\n# another\r\n\r\n  [QM-Columns]  \r\n  0 = 60 \r\n1=\"x\"\r\n", &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(data.Number("QM-Columns", "0"), 60);
    EXPECT_EQ(data.Text("QM-Columns", "1"), "x");
}

// A store on a scratch folder.
class SettingsStoreTest : public ::testing::Test {
protected:
    // The file lives in a config subfolder that does not exist until the first Edit creates it.
    std::filesystem::path File() const { return folder_.Path() / "config" / kSettingsFileName; }

    // Names in the settings folder other than the file and its lock: leftovers of a write.
    std::vector<std::string> Leftovers(const std::filesystem::path& in) const
    {
        std::vector<std::string> names;
        // An absent folder yields no leftovers, so the check also holds when nothing was ever
        // written.
        if (!std::filesystem::is_directory(in)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(in)) {
            const std::string name = entry.path().filename().string();
            if (name != kSettingsFileName && name != std::string(kSettingsFileName) + ".lock") names.push_back(name);
        }
        return names;
    }

    static ino_t Inode(const std::filesystem::path& file)
    {
        struct stat info {};
        // It returns 0 when stat fails. A changed inode shows the file was replaced by a new one,
        // as a rename would do, even if the bytes are the same.
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    ScratchFolder folder_;
};

TEST_F(SettingsStoreTest, AbsentFileLoadsEmptyWithoutError)
{
    SettingsStore store(File());
    const SettingsLoad loaded = store.Load();
    EXPECT_EQ(loaded.error, "");
    // Loading a missing file gives empty data and no error.
    EXPECT_EQ(loaded.data, SettingsData{});
}

TEST_F(SettingsStoreTest, EditWritesAPrivateFileThatLoadsBackEqual)
{
    SettingsStore store(File());
    const auto saved = store.Edit([](SettingsData& data) {
        for (const auto& c : AwkwardValues()) data.Set(kSection, c.name, c.value);
        data.Set("QM-Profiles\\Office", "Control", std::int32_t{1});
        return true;
    });
    // The result converts to bool for success and carries the error text for the failure message.
    ASSERT_TRUE(saved) << saved.error;
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(saved.error, "");

    // Only the owner may read or write the file, and only the owner may enter the folder.
    EXPECT_EQ(FileMode(File()), 0600);
    EXPECT_EQ(FileMode(File().parent_path()), 0700);
    EXPECT_EQ(Leftovers(File().parent_path()), std::vector<std::string>{});

    // A fresh store makes the check read the file instead of anything the first store kept.
    const SettingsLoad loaded = SettingsStore(File()).Load();
    EXPECT_EQ(loaded.error, "");
    for (const auto& c : AwkwardValues()) {
        const SettingValue* value = loaded.data.Find(kSection, c.name);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(*value, c.value) << c.name;
    }
    EXPECT_EQ(loaded.data.Number("QM-Profiles\\Office", "Control"), 1);
}

TEST_F(SettingsStoreTest, EditSeesTheNewestContentAndKeepsOtherValues)
{
    SettingsStore first(File());
    SettingsStore second(File());
    ASSERT_TRUE(first.Edit([](SettingsData& d) { return d.Set(kSection, "A", std::int32_t{1}); }));
    // The second store has never loaded before. B surviving the later edit of A shows that each
    // Edit rereads the file instead of writing back an older copy.
    ASSERT_TRUE(second.Edit([](SettingsData& d) { return d.Set(kSection, "B", std::int32_t{2}); }));
    ASSERT_TRUE(first.Edit([](SettingsData& d) { return d.Set(kSection, "A", std::int32_t{3}); }));
    const SettingsData data = first.Load().data;
    EXPECT_EQ(data.Number(kSection, "A"), 3);
    EXPECT_EQ(data.Number(kSection, "B"), 2);
}

TEST_F(SettingsStoreTest, ConcurrentEditsLoseNoUpdate)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    {
        // The jthreads join when the vector leaves this block, so the count is read only after
        // every writer has finished.
        std::vector<std::jthread> editors;
        for (int t = 0; t < kThreads; ++t)
            editors.emplace_back([this] {
                SettingsStore store(File());  // each writer with its own store, as two programs would be
                for (int i = 0; i < kEach; ++i) {
                    const auto saved = store.Edit([](SettingsData& d) {
                        // Read, increment and write happen inside one Edit. 4 threads × 25 edits =
                        // 100, so any lost update leaves the counter below 100.
                        return d.Set(kSection, "Counter", d.Number(kSection, "Counter", 0) + 1);
                    });
                    EXPECT_TRUE(saved) << saved.error;
                }
            });
    }
    EXPECT_EQ(SettingsStore(File()).Load().data.Number(kSection, "Counter"), kThreads * kEach);
    EXPECT_EQ(Leftovers(File().parent_path()), std::vector<std::string>{});
}

TEST_F(SettingsStoreTest, VetoedEditWritesNothing)
{
    SettingsStore store(File());
    // A callback returning false vetoes the edit. The result is false with an empty error, and
    // here the file is not even created.
    const auto vetoedFirst = store.Edit([](SettingsData& d) {
        d.Set(kSection, "A", std::int32_t{1});
        return false;
    });
    EXPECT_FALSE(vetoedFirst);
    EXPECT_EQ(vetoedFirst.error, "");
    EXPECT_FALSE(std::filesystem::exists(File()));

    ASSERT_TRUE(store.Edit([](SettingsData& d) { return d.Set(kSection, "A", std::int32_t{1}); }));
    const std::string before = ReadWholeFile(File());
    // The same content and inode after the vetoed edit show the file was neither rewritten nor
    // replaced.
    const ino_t inode = Inode(File());
    EXPECT_FALSE(store.Edit([](SettingsData& d) {
        d.Set(kSection, "A", std::int32_t{2});
        return false;
    }));
    EXPECT_EQ(ReadWholeFile(File()), before);
    EXPECT_EQ(Inode(File()), inode) << "the file was replaced";
    EXPECT_EQ(Leftovers(File().parent_path()), std::vector<std::string>{});
}

TEST_F(SettingsStoreTest, DamagedFileIsReportedAndNeverOverwritten)
{
    // Each pass rewrites the file with one damaged line. Writing back the parsed data would
    // silently drop that line, so the store must refuse to edit.
    for (const auto& c : kDamage) {
        std::filesystem::create_directories(File().parent_path());
        const std::string content = std::string("[QM-GlobalSettings]\nAddressToName=6\n") + c.line + "\n";
        WriteWholeFile(File(), content);

        SettingsStore store(File());
        const SettingsLoad loaded = store.Load();
        EXPECT_NE(loaded.error, "") << c.label;
        EXPECT_EQ(loaded.data.Number(kSection, "AddressToName"), 6) << c.label;

        bool editRan = false;
        const auto saved = store.Edit([&](SettingsData& d) {
            editRan = true;
            return d.Set(kSection, "AddressToName", std::int32_t{1});
        });
        EXPECT_FALSE(saved) << c.label;
        EXPECT_FALSE(saved.saved) << c.label;
        EXPECT_NE(saved.error, "") << c.label;
        // The callback is not even called when the load reported an error.
        EXPECT_FALSE(editRan) << c.label;
        EXPECT_EQ(ReadWholeFile(File()), content) << c.label;
        EXPECT_EQ(Leftovers(File().parent_path()), std::vector<std::string>{}) << c.label;
    }
}

TEST_F(SettingsStoreTest, WriteThatCannotHappenIsReportedAsNotSaved)
{
    // The folder's place is taken by a regular file.
    WriteWholeFile(folder_ / "blocker", "not a folder");
    // A regular file sits where the config folder should be, so the folder cannot be created.
    SettingsStore underFile(folder_.Path() / "blocker" / kSettingsFileName);
    const auto blocked = underFile.Edit([](SettingsData& d) { return d.Set(kSection, "A", std::int32_t{1}); });
    EXPECT_FALSE(blocked);
    EXPECT_FALSE(blocked.saved);
    EXPECT_NE(blocked.error, "");
    EXPECT_EQ(ReadWholeFile(folder_ / "blocker"), "not a folder");

    // A path further below the blocking file fails as well.
    SettingsStore deeper(folder_.Path() / "blocker" / "sub" / kSettingsFileName);
    const auto deep = deeper.Edit([](SettingsData& d) { return d.Set(kSection, "A", std::int32_t{1}); });
    EXPECT_FALSE(deep);
    EXPECT_NE(deep.error, "");

    // The file's place is taken by a folder: the replacement cannot be renamed into place.
    std::filesystem::create_directories(File());
    SettingsStore onFolder(File());
    const auto renamed = onFolder.Edit([](SettingsData& d) { return d.Set(kSection, "A", std::int32_t{1}); });
    EXPECT_FALSE(renamed);
    EXPECT_NE(renamed.error, "");
    EXPECT_TRUE(std::filesystem::is_directory(File()));
    EXPECT_EQ(Leftovers(File().parent_path()), std::vector<std::string>{}) << "the temporary file was left";
}

TEST_F(SettingsStoreTest, ReadOnlyFolderIsReportedAsNotSaved)
{
    // The superuser is not held back by permission bits, so the write would succeed and the test
    // would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    std::filesystem::create_directories(File().parent_path());
    // Read and execute only: the folder can be listed and entered, but no file can be created in
    // it.
    std::filesystem::permissions(File().parent_path(), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
    SettingsStore store(File());
    const auto saved = store.Edit([](SettingsData& d) { return d.Set(kSection, "A", std::int32_t{1}); });
    // Write access is restored right after the edit and before any check, so the folder does not
    // stay read-only.
    std::filesystem::permissions(File().parent_path(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.error, "");
    EXPECT_FALSE(std::filesystem::exists(File()));
}

}  // namespace
}  // namespace qm
