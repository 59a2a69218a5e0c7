// Showing a recorded poll as the monitor's session table: filtered, summarised and sorted,
// with a filter given on the command line or saved as a profile, as a new user would.

#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using qm::testing::ProcessResult;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::filesystem::path kBin = QM_BUILD_BIN_DIR;

// Splits the text on newlines. A trailing newline adds no empty last entry, and a final line
// without a newline is still kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ShowDisplayTest : public ::testing::Test {
protected:
    // Builds two polls of 120 sessions with seed 11 and records both. An ASSERT failure here stops
    // the test before its body runs. Only the path of the second record is kept.
    void SetUp() override
    {
        const ProcessResult made =
            RunProgram(kBin / "quillmarten-fwsim", {"generate", "--firewall", "fortigate", "--sessions", "120",
                                                    "--polls", "2", "--seed", "11", "--out", (home_.Path() / "captures").string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const ProcessResult parsed = Cli({"parse", "--firewall", "fortigate", "--interval", "5", "--address", "192.0.2.1",
                                          "--record-dir", (home_.Path() / "store").string(), "--dir",
                                          (home_.Path() / "captures" / "poll-1").string(), "--dir",
                                          (home_.Path() / "captures" / "poll-2").string()});
        ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.Path() / "store"))
            if (entry.path().extension() == ".qmr") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        ASSERT_EQ(files.size(), 2u);
        second_ = files[1].string();
    }

    // The data and config folders point into the scratch home, so a profile saved with filter set
    // is found by later show calls in the same test.
    ProcessResult Cli(const std::vector<std::string>& arguments)
    {
        return RunProgram(kBin / "quillmarten-cli", arguments,
                          {{"QM_DATA_DIR", (home_.Path() / "data").string()},
                           {"QM_CONFIG_DIR", (home_.Path() / "config").string()}});
    }

    // The rows of a text table (without the header and the sessions line).
    static std::vector<std::string> Rows(const std::string& out)
    {
        auto lines = Lines(out);
        EXPECT_GE(lines.size(), 2u);
        // With fewer than two lines there is no header and sessions line to drop, and
        // lines.begin() + 1 could pass lines.end() - 1. For five lines, the rows are entries 1 to
        // 3.
        if (lines.size() < 2) return {};
        return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
    }

    ScratchFolder home_;
    std::string second_;
};

TEST_F(ShowDisplayTest, SummaryByDirectionAndServiceSortedByDirectionThenPort)
{
    // The options are "3*" for summary, "01" for sort fields and the advanced view. The checks
    // below state what the header, the row order and the totals must be for these values.
    const ProcessResult shown = Cli({"show", second_, "--summary", "3*", "--sort", "01", "--view", "advanced"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto lines = Lines(shown.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_THAT(lines.front(), StartsWith("Direction  Service/Destination Port  Sessions"));
    EXPECT_THAT(lines.front(), HasSubstr("Policy ID (FortiGate only)"));
    EXPECT_EQ(lines.back(), "Sessions: 120/120");  // Advanced view hides nothing here

    // Inbound rows first, then outbound; one row per direction and port; sessions add up.
    bool seenOutbound = false;
    int sessions = 0;
    for (const std::string& row : Rows(shown.out)) {
        // Calling rfind at position 0 tests whether the row starts with the given text.
        const bool outbound = row.rfind("Outbound", 0) == 0;
        EXPECT_TRUE(outbound || row.rfind("Inbound", 0) == 0) << row;
        // Once an outbound row has appeared, any inbound row after it is out of order.
        EXPECT_FALSE(seenOutbound && !outbound) << "inbound after outbound: " << row;
        seenOutbound = seenOutbound || outbound;
        std::istringstream cells(row);
        std::string direction, port;
        int count = 0;
        // The first three whitespace-separated cells are direction, port and session count, so the
        // port cell must be a single word.
        cells >> direction >> port >> count;
        sessions += count;
    }
    EXPECT_EQ(sessions, 120);
    EXPECT_TRUE(seenOutbound);
}

TEST_F(ShowDisplayTest, SourceFilterShowsOnlyThatNetwork)
{
    const ProcessResult shown =
        Cli({"show", second_, "--filter-src", "10.0.0.0/8", "--summary", "0", "--view", "advanced"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto rows = Rows(shown.out);
    ASSERT_FALSE(rows.empty());
    // With summary 0, each row counts one session, and its next cell must start with the 10.
    // source address.
    for (const std::string& row : rows) EXPECT_THAT(row, ContainsRegex("^[A-Za-z]+ +[^ ]+ +1 +10\\.")) << row;
    // The sessions line gives the shown sessions over the 120 in the record.
    EXPECT_THAT(Lines(shown.out).back(), ContainsRegex("^Sessions: [0-9]+/120$"));

    // The rows shown as CSV, the sessions text on standard error.
    const ProcessResult csv =
        Cli({"show", second_, "--filter-src", "10.0.0.0/8", "--summary", "0", "--view", "advanced", "--csv", "-"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const auto csvLines = Lines(csv.out);
    // The CSV holds one header line plus one line per text row. The sessions line is not part of
    // it.
    ASSERT_EQ(csvLines.size(), rows.size() + 1);
    EXPECT_THAT(csvLines[0], StartsWith("\"Direction\",\"Service/Desintation Port Number\""));
    for (std::size_t i = 1; i < csvLines.size(); ++i) EXPECT_THAT(csvLines[i], ContainsRegex("^\"[^\"]+\",\"[0-9]+\",\"[^\"]*\",\"1\",\"10\\."));
    // The text table's last line goes to standard error instead, together with its newline.
    EXPECT_EQ(csv.err, Lines(shown.out).back() + "\n");
}

TEST_F(ShowDisplayTest, AnInvalidFilterNamesTheTermAndFails)
{
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    // Each bad option must fail before anything is printed, and the message must name the term.
    // The cases are an octet over 255, a port over 65535, a sort text the parser refuses and a
    // profile that was never saved.
    const Case cases[] = {
        {{"--filter-src", "10.0.0.300"}, "Source IP: value (10.0.0.300)"},
        {{"--filter-port", "70000"}, "Service/Dest Port: value (70000) should not exceed 65535."},
        {{"--sort", "0z"}, "Sort Fields"},
        {{"--filter-profile", "nobody"}, "There is no filter profile named \"nobody\"."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"show", second_};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProcessResult shown = Cli(arguments);
        EXPECT_NE(shown.exitCode, 0) << c.message;
        EXPECT_THAT(shown.err, HasSubstr(c.message));
        EXPECT_EQ(shown.out, "");
    }
}

TEST_F(ShowDisplayTest, AFilterProfileSavedWithFilterSetIsShown)
{
    // "80 443" is one argument holding two ports. The profile saved by this run is read back by
    // the next show call.
    const ProcessResult saved = Cli({"filter", "set", "Web", "--filter-port", "80 443", "--summary", "2", "--sort", "1",
                                     "--view", "advanced"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;

    const ProcessResult shown = Cli({"show", second_, "--filter-profile", "Web"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto rows = Rows(shown.out);
    ASSERT_FALSE(rows.empty());
    int sessions = 0;
    for (const std::string& row : rows) {
        std::istringstream cells(row);
        std::string direction, port;
        int count = 0;
        cells >> direction >> port >> count;
        sessions += count;
        // Only the two named ports may appear as port cells, apart from the "..." text.
        EXPECT_TRUE(port == "http" || port == "https" || port == "...") << row;
    }
    EXPECT_THAT(Lines(shown.out).back(), ::testing::EndsWith("/120"));
    // The row counts must add up to the number in the sessions line.
    EXPECT_EQ(Lines(shown.out).back(), "Sessions: " + std::to_string(sessions) + "/120");

    // An option given with the profile changes it for this run only.
    const ProcessResult narrowed = Cli({"show", second_, "--filter-profile", "Web", "--filter-port", "443"});
    ASSERT_EQ(narrowed.exitCode, 0) << narrowed.err;
    // The direction cell may contain dots. Every row's port cell must be https, so the 80 from the
    // profile is left out for this run.
    for (const std::string& row : Rows(narrowed.out)) EXPECT_THAT(row, ContainsRegex("^[A-Za-z.]+ +https ")) << row;
}

}  // namespace
