/*
 * Tests the readers that turn an ini-style ProfileFile into settings, mostly from files built in
 * memory with FromText. Each reader takes a pointer, and a null pointer stands for a missing file
 * and gives the defaults. The log level is read first and passed into the reader for the
 * Connection switches. ReadConfigurationFileValues combines the readers and lets the Display
 * section replace the startup filter's summary and sort fields. The tests then check the port,
 * protocol and colour tables with their lookups, the debug log echo and the shipped
 * Quillmarten.ini.
 */
#include "config/ConfigurationFile.h"

#include "config/ColourNames.h"
#include "support/HarrowUtils.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace qm {
namespace {

// Puts the given lines under a single [name] header. Callers end each line with a newline.
ProfileFile Section(const std::string& name, const std::string& lines)
{
    return ProfileFile::FromText("[" + name + "]\n" + lines);
}

// ---- Connection

struct LogLevelCase {
    const char* text;  // whole file
    int expected;
};

// A missing key gives 1. A present value converts like atoi, so "129 detail" gives 129 and
// "verbose" gives 0. A null file also gives 1.
TEST(ConfigurationLogLevel, ReadsTextThenConvertsLikeAtoi)
{
    const LogLevelCase cases[] = {
        {"", 1},
        {"[Connection]\n", 1},
        {"[Connection]\nLogLevel=193\n", 193},
        {"[Connection]\nLogLevel=129 detail\n", 129},
        {"[Connection]\nLogLevel=verbose\n", 0},
        {"[Connection]\nLogLevel=\n", 0},  // present and empty is text "", which converts to 0
    };
    for (const LogLevelCase& c : cases) {
        const ProfileFile file = ProfileFile::FromText(c.text);
        EXPECT_EQ(ReadLogLevel(&file), c.expected) << c.text;
    }
    EXPECT_EQ(ReadLogLevel(nullptr), 1);
}

struct SwitchesCase {
    const char* lines;
    bool offlineData;
    bool validateRawData;
    bool useShowConfig;
    bool historicalLogging;
};

TEST(ConfigurationSwitches, AcceptOnlyExactBooleanSpellings)
{
    // The defaults are false, true, false and true. Keys match in any letter case, and a quoted
    // value with spaces around = is still read. Only true, True, false and False count as
    // booleans, so TRUE, 1, yes and 0 leave the default in place.
    const SwitchesCase cases[] = {
        {"", false, true, false, true},
        {"OfflineData=TRUE\n", false, true, false, true},
        {"OfflineData=true\n", true, true, false, true},
        {"OfflineData=True\nValidateRawData=false\nUseShowConfig=true\nHistoricalLogging=False\n", true, false,
         true, false},
        {"offlinedata = \"true\"\nVALIDATERAWDATA=0\n", true, true, false, true},
        {"OfflineData=1\nUseShowConfig=yes\n", false, true, false, true},
    };
    for (const SwitchesCase& c : cases) {
        const ProfileFile file = Section("Connection", c.lines);
        // The level passed in is copied into the result unchanged.
        const ConnectionSwitches switches = ReadConnectionSwitches(&file, 65);
        EXPECT_EQ(switches.logLevel, 65);
        EXPECT_EQ(switches.offlineData, c.offlineData) << c.lines;
        EXPECT_EQ(switches.validateRawData, c.validateRawData) << c.lines;
        EXPECT_EQ(switches.useShowConfig, c.useShowConfig) << c.lines;
        EXPECT_EQ(switches.historicalLogging, c.historicalLogging) << c.lines;
    }
}

// ---- Display

TEST(ConfigurationDisplay, PlayIntervalOutsideTheChoicesBecomesTwo)
{
    // A missing value gives 0, the values 0, 1 and 2 are kept, and 7 and -1 become 2. "x" and an
    // empty value convert like atoi to 0, which is a valid choice, so they stay 0.
    const std::pair<const char*, int> cases[] = {{"", 0},         {"PlayInterval=0\n", 0}, {"PlayInterval=1\n", 1},
                                                 {"PlayInterval=2\n", 2}, {"PlayInterval=7\n", 2}, {"PlayInterval=-1\n", 2},
                                                 {"PlayInterval=x\n", 0}, {"PlayInterval=\n", 0}};
    for (const auto& [lines, expected] : cases) {
        const ProfileFile file = Section("Display", lines);
        EXPECT_EQ(ReadDisplayValues(&file).playInterval, expected) << lines;
    }
}

TEST(ConfigurationDisplay, ReadsSwitchesSummaryAndSortFields)
{
    const ProfileFile file = Section("Display", "Fixup=false\nZoomInPause=true\nSummary=12345\nSrtFld=5b\n");
    const DisplayValues display = ReadDisplayValues(&file);
    EXPECT_FALSE(display.fixup);
    EXPECT_TRUE(display.zoomInPause);
    // Summary keeps only its first three characters, so 12345 gives 123.
    EXPECT_EQ(display.summary, "123");
    EXPECT_EQ(display.sortFields, "5b");

    // Upper-case TRUE and FALSE are ignored, so the defaults stay. An empty Summary stays empty,
    // while a missing SrtFld gives "01".
    const ProfileFile upper = Section("Display", "Fixup=FALSE\nZoomInPause=TRUE\nSummary=\n");
    const DisplayValues kept = ReadDisplayValues(&upper);
    EXPECT_TRUE(kept.fixup);
    EXPECT_FALSE(kept.zoomInPause);
    EXPECT_EQ(kept.summary, "");
    EXPECT_EQ(kept.sortFields, "01");
}

TEST(ConfigurationDisplay, StartupFilterTextsComeFromTheDisplaySection)
{
    const ProfileFile file = Section("Display",
                                     "SrcIPFlt=10.0.0.1\nDstIPFlt=192.168.1.0/24\nSvcFlt=80,443\nIPProtFlt=6\n"
                                     "OrigIntFlt=1\nSourcePrtFlt=1024\nPolicyIDFlt=7\nSummary=1\n");
    // OrigIntFlt is read into the direction text. Each text is returned exactly as written,
    // without parsing.
    const StartupFilterTexts texts = ReadStartupFilterTexts(&file);
    EXPECT_EQ(texts.srcIP, "10.0.0.1");
    EXPECT_EQ(texts.dstIP, "192.168.1.0/24");
    EXPECT_EQ(texts.service, "80,443");
    EXPECT_EQ(texts.ipProtocol, "6");
    EXPECT_EQ(texts.direction, "1");
    EXPECT_EQ(texts.sourcePort, "1024");
    EXPECT_EQ(texts.policyId, "7");
    // Summary and sort fields are the display step's, read later.
    EXPECT_EQ(texts.summary, "3*");
    EXPECT_EQ(texts.sortFields, "01");
}

TEST(ConfigurationFile, MissingFileGivesDefaultsAndTheMarkerEntries)
{
    // With no file, the tables hold only the marker entries, port 65536 and protocol 65537, both
    // named "...". There are no colours.
    const ConfigurationFileValues values = ReadConfigurationFileValues(nullptr);
    EXPECT_EQ(values.connection.logLevel, 1);
    EXPECT_FALSE(values.connection.offlineData);
    EXPECT_TRUE(values.connection.validateRawData);
    EXPECT_FALSE(values.connection.useShowConfig);
    EXPECT_TRUE(values.connection.historicalLogging);
    EXPECT_EQ(values.filter.srcIP, "");
    EXPECT_EQ(values.filter.summary, "3*");
    EXPECT_EQ(values.filter.sortFields, "01");
    EXPECT_EQ(values.playInterval, 0);
    EXPECT_TRUE(values.fixup);
    EXPECT_FALSE(values.zoomInPause);
    EXPECT_EQ(values.tables.Ports(), (std::vector<SPortText>{{65536, "...", "..."}}));
    EXPECT_EQ(values.tables.Protocols(), (std::vector<SProtocolText>{{65537, "..."}}));
    EXPECT_TRUE(values.tables.Colours().empty());
    EXPECT_EQ(values.tables.LookupPortText(65536).longName, "...");
    EXPECT_EQ(values.tables.LookupProtocolText(65537).name, "...");
}

TEST(ConfigurationFile, DisplayStepOverridesSummaryAndSortFields)
{
    const ProfileFile file = Section("Display", "Summary=0\nSrtFld=\nPlayInterval=1\n");
    // A present but empty SrtFld replaces the "01" default with an empty text, and Summary=0
    // replaces "3*".
    const ConfigurationFileValues values = ReadConfigurationFileValues(&file);
    EXPECT_EQ(values.filter.summary, "0");
    EXPECT_EQ(values.filter.sortFields, "");
    EXPECT_EQ(values.playInterval, 1);
}

// ---- Tables

struct PortNameCase {
    const char* value;
    const char* shortName;
    const char* longName;
};

TEST(PortTable, SplitsShortAndLongNames)
{
    // A value shorter than three characters, or one with no comma, is used whole for both names.
    // Otherwise the text before the first comma is the short name and the text up to the next
    // comma is the long name. Spaces are kept and any further fields are dropped. For example,
    // "ssh,Secure Shell,extra" gives ssh and Secure Shell, and "ab," gives ab with an empty long
    // name.
    const PortNameCase cases[] = {
        {"smtp", "smtp", "smtp"},
        {"ssh,Secure Shell,extra", "ssh", "Secure Shell"},
        {"a,", "a,", "a,"},  // shorter than 3 characters: the whole value
        {"ab", "ab", "ab"},
        {"ab,", "ab", ""},
        {",xy", "", "xy"},
        {"http,Web, World Wide", "http", "Web"},
        {"www, Web", "www", " Web"},
    };
    for (const PortNameCase& c : cases) {
        // The marker entry is appended after the file's entries, so one line in the file gives two
        // entries.
        const std::vector<SPortText> table = BuildPortTable({{"25", c.value}});
        ASSERT_EQ(table.size(), 2u);
        EXPECT_EQ(table[0], (SPortText{25, c.shortName, c.longName})) << c.value;
        EXPECT_EQ(table[1], (SPortText{65536, "...", "..."}));
    }
}

TEST(PortTable, KeyIsConvertedLikeAtoi)
{
    // Only the leading number of a key counts: http gives 0, 8080tcp gives 8080 and -1 stays
    // negative.
    const std::vector<SPortText> table = BuildPortTable({{"http", "x"}, {"8080tcp", "y"}, {"-1", "z"}});
    EXPECT_EQ(table[0].port, 0);
    EXPECT_EQ(table[1].port, 8080);
    EXPECT_EQ(table[2].port, -1);
}

TEST(DisplayTablesLookup, LaterLineWinsAndUnknownNumbersGiveEmptyNames)
{
    const ProfileFile file = ProfileFile::FromText(
        "[Ports]\n80=http,Web\n443=https,Secure Web\n80=www,World Wide Web\n"
        "[Protocols]\n6=TCP\n17=UDP\n6=tcp\n");
    const DisplayTables tables = ReadDisplayTables(&file);
    // Both lines for port 80 stay in Ports(), but the lookup returns the later one.
    EXPECT_EQ(tables.LookupPortText(80), (SPortText{80, "www", "World Wide Web"}));
    EXPECT_EQ(tables.LookupPortText(443).longName, "Secure Web");
    EXPECT_EQ(tables.LookupPortText(65536).shortName, "...");
    // A port number with no line gives empty names, not the marker's names.
    EXPECT_EQ(tables.LookupPortText(81).shortName, "");
    EXPECT_EQ(tables.LookupPortText(81).longName, "");
    EXPECT_EQ(tables.LookupProtocolText(6).name, "tcp");
    EXPECT_EQ(tables.LookupProtocolText(17).name, "UDP");
    EXPECT_EQ(tables.LookupProtocolText(65537).name, "...");
    EXPECT_EQ(tables.LookupProtocolText(50).name, "");
    // The tables keep the file's order, the marker last.
    ASSERT_EQ(tables.Ports().size(), 4u);
    EXPECT_EQ(tables.Ports()[0].shortName, "http");
    EXPECT_EQ(tables.Ports()[3].port, 65536);
}

TEST(DisplayTablesLookup, MarkerCanBeOverriddenOnlyByItsOwnEntry)
{
    // The marker entry is appended after the file's lines, so it wins over a file line for 65536.
    const ProfileFile file = Section("Ports", "65536=other,Other ports\n");
    EXPECT_EQ(ReadDisplayTables(&file).LookupPortText(65536).shortName, "...");
}

TEST(DisplayTablesLookup, LongPortsSectionIsReadWhole)
{
    // A thousand lines come to more than 4000 characters, which the next assert confirms. All of
    // them, plus the marker, must be read.
    std::ostringstream lines;
    for (int port = 1; port <= 1000; ++port) lines << port << "=svc" << port << ",Service number " << port << "\n";
    ASSERT_GT(lines.str().size(), 4000u);
    const ProfileFile file = Section("Ports", lines.str());
    const DisplayTables tables = ReadDisplayTables(&file);
    EXPECT_EQ(tables.Ports().size(), 1001u);
    EXPECT_EQ(tables.LookupPortText(1000), (SPortText{1000, "svc1000", "Service number 1000"}));
}

struct ColourLineCase {
    const char* key;
    const char* value;
    std::optional<SPortColour> expected;  // nothing: the line is skipped
};

TEST(ColourTable, UsesOnlyPortCommaProtocolKeys)
{
    // A key is used only when it has at least three characters and contains a comma. The number
    // before the comma is the port and the one after it is the protocol. A third field is ignored,
    // and a missing or non-numeric number gives 0. An unknown colour name keeps the line, with
    // colour 0.
    const ColourLineCase cases[] = {
        {"80,6", "Red", SPortColour{80, 6, 0x000000FF}},
        {"80", "red", std::nullopt},
        {"80,6", "yellow", SPortColour{80, 6, 0x0000FFFF}},
        {"80,6", "nosuchcolour", SPortColour{80, 6, 0}},
        {"53,17,x", "blue", SPortColour{53, 17, 0x00FF0000}},
        {",17", "red", SPortColour{0, 17, 0x000000FF}},
        {",6", "red", std::nullopt},  // two characters
        {"1,", "red", std::nullopt},  // two characters
        {"8080", "red", std::nullopt},
        {"http,tcp", "red", SPortColour{0, 0, 0x000000FF}},
    };
    for (const ColourLineCase& c : cases) {
        const std::vector<SPortColour> table = BuildColourTable({{c.key, c.value}});
        if (c.expected) {
            ASSERT_EQ(table.size(), 1u) << c.key;
            EXPECT_EQ(table[0], *c.expected) << c.key << "=" << c.value;
        } else {
            EXPECT_TRUE(table.empty()) << c.key;
        }
    }
}

TEST(ColourTable, KeepsFileOrderFromTheColoursSection)
{
    const ProfileFile file = Section("Colours", "443,6=green\n80=red\n80,6=blue\n");
    EXPECT_EQ(ReadDisplayTables(&file).Colours(),
              (std::vector<SPortColour>{{443, 6, ColourFromName("green")}, {80, 6, ColourFromName("blue")}}));
}

// ---- Debug log echo

class ConfigurationEchoTest : public ::testing::Test {
protected:
    std::string Log() const { return log_.DebugText(); }

    // folder_ is declared before log_, so it is already constructed when log_ is built from its
    // path. Swapping the two declarations would call Path() on a folder not yet constructed.
    testing::ScratchFolder folder_;
    testing::LogCapture log_{folder_.Path()};
};

TEST_F(ConfigurationEchoTest, DetailLevelEchoesTheLogLevelAndEverySwitch)
{
    // PlayInterval=9 is outside the choices, so the echo shows 2. The other switches echo their
    // values as 1 or 0, defaults included.
    const ProfileFile file =
        ProfileFile::FromText("[Connection]\nLogLevel=129\nOfflineData=true\n[Display]\nPlayInterval=9\n");
    const int level = ReadLogLevel(&file);
    ApplyLogLevel(level);
    // The mask is set through the shared CHarrowUtils instance before the readers run, and the
    // echo checks below are made at this level.
    EXPECT_EQ(CHarrowUtils::Instance().LevelMask(), 129);
    ReadConnectionSwitches(&file, level);
    ReadDisplayValues(&file);

    const std::string log = Log();
    for (const char* line : {"] LogLevel=129\n", "] INI/Default OfflineData=1\n", "] INI/Default ValidateRawData=1\n",
                             "] INI/Default UseShowConfig=0\n", "] INI/Default HistoricalLogging=1\n",
                             "] INI/Default PlayInterval=2\n", "] INI/Default Fixup=1\n",
                             "] INI/Default ZoomInPause=0\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    }
}

TEST_F(ConfigurationEchoTest, GeneralLevelWritesNoEcho)
{
    const ProfileFile file = Section("Connection", "LogLevel=1\n");
    ApplyLogLevel(ReadLogLevel(&file));
    ReadConnectionSwitches(&file, 1);
    // With level 1 applied first, the readers write nothing to the debug log.
    EXPECT_EQ(Log(), "");
}

// ---- The shipped file

TEST(ShippedConfigurationFile, LoadsWithDefaultsAndUsableTables)
{
    // Load returns no value when the file cannot be read, so the assert stops the test before the
    // dereference below.
    const std::optional<ProfileFile> file = ProfileFile::Load(QM_SOURCE_DIR "/share/Quillmarten.ini");
    ASSERT_TRUE(file.has_value());
    const ConfigurationFileValues values = ReadConfigurationFileValues(&*file);

    EXPECT_EQ(values.connection.logLevel, 1);
    EXPECT_FALSE(values.connection.offlineData);
    EXPECT_TRUE(values.connection.validateRawData);
    EXPECT_FALSE(values.connection.useShowConfig);
    EXPECT_EQ(values.filter.summary, "3*");
    EXPECT_EQ(values.filter.sortFields, "01");
    EXPECT_EQ(values.filter.srcIP, "");
    EXPECT_EQ(values.playInterval, 0);
    EXPECT_TRUE(values.fixup);
    EXPECT_FALSE(values.zoomInPause);

    const DisplayTables& tables = values.tables;
    EXPECT_EQ(tables.LookupPortText(22), (SPortText{22, "ssh", "Secure Shell"}));
    EXPECT_EQ(tables.LookupPortText(443).shortName, "https");
    EXPECT_EQ(tables.LookupPortText(3389).shortName, "rdp");
    EXPECT_EQ(tables.LookupProtocolText(6).name, "TCP");
    EXPECT_EQ(tables.LookupProtocolText(17).name, "UDP");
    EXPECT_EQ(tables.LookupProtocolText(50).name, "ESP");
    // There must be at least 81 port entries, the marker included.
    EXPECT_GE(tables.Ports().size(), 81u);

    // Each port once, each with both names (a line that lost its comma would repeat one name).
    std::set<std::int32_t> ports;
    for (const SPortText& entry : tables.Ports()) {
        EXPECT_TRUE(ports.insert(entry.port).second) << "port " << entry.port << " twice";
        // The marker is still checked for duplicates but skips the name checks, because both of
        // its names are "...".
        if (entry.port == 65536) continue;
        EXPECT_FALSE(entry.shortName.empty()) << entry.port;
        EXPECT_NE(entry.shortName, entry.longName) << entry.port;
    }

    // Every colour line is used, known, visible and distinct; the busiest port's line (port 0)
    // and the black line of all traffic (100000), which the total field's tooltip names, are
    // there too.
    EXPECT_EQ(tables.Colours().size(), file->SectionLines("Colours").size());
    EXPECT_GE(tables.Colours().size(), 14u);
    std::set<std::uint32_t> colours;
    std::set<std::int32_t> summaryLines;
    for (const SPortColour& entry : tables.Colours()) {
        // Each colour value may occur only once in the table.
        EXPECT_TRUE(colours.insert(entry.colour).second) << entry.port << "," << entry.protocol;
        if (entry.port == 0 || entry.port == 100000) {
            summaryLines.insert(entry.port);
            if (entry.port == 100000) EXPECT_EQ(entry.colour, 0u) << "all traffic is drawn black";
            continue;
        }
        // Unknown names give 0, so a nonzero colour shows that the name was known and is not
        // black.
        EXPECT_NE(entry.colour, 0u) << entry.port << "," << entry.protocol;
        // Every coloured port must also have a short name in the Ports table.
        EXPECT_FALSE(tables.LookupPortText(entry.port).shortName.empty()) << "colour for unnamed port " << entry.port;
    }
    // Both summary lines, for port 0 and port 100000, must be present.
    EXPECT_EQ(summaryLines, (std::set<std::int32_t>{0, 100000}));
}

}  // namespace
}  // namespace qm
