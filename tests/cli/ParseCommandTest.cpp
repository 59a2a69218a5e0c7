// quillmarten-cli parse over captures made by the simulator's generator, as a user runs it.

#include "testsupport/CsvFields.h"
#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <sstream>

namespace {

using qm::testing::CsvFields;
using qm::testing::CsvNumber;
using qm::testing::ProcessResult;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using ::testing::HasSubstr;

// Folder of the built programs, fixed by QM_BUILD_BIN_DIR when the tests are compiled; both the
// CLI and the simulator's generator are run from it.
const std::filesystem::path kBin = QM_BUILD_BIN_DIR;

// Runs once per simulator personality given to INSTANTIATE_TEST_SUITE_P below, and each run gets
// its own scratch home, so the captures, data and settings of one personality never meet
// another's.
class ParseCommandTest : public ::testing::TestWithParam<const char*> {
protected:
    // Points QM_DATA_DIR and QM_CONFIG_DIR into the scratch home, so the CLI reads and writes
    // nothing outside it.
    ProcessResult Cli(const std::vector<std::string>& arguments)
    {
        return RunProgram(kBin / "quillmarten-cli", arguments,
                          {{"QM_DATA_DIR", (home_ / "data").string()}, {"QM_CONFIG_DIR", (home_ / "config").string()}});
    }
    // The fixed seed 11 makes a rerun produce the same sessions. ASSERT_EQ in a void helper
    // returns only from the helper, so a failed generate still lets the calling test go on to
    // parse.
    void Generate(const std::string& personality, int sessions, int polls)
    {
        const ProcessResult made = RunProgram(
            kBin / "quillmarten-fwsim", {"generate", "--firewall", personality, "--sessions", std::to_string(sessions),
                                         "--polls", std::to_string(polls), "--seed", "11", "--no-idle", "--out",
                                         (home_ / "captures").string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    // Folder of the k-th generated poll, counting from 1: Poll(2) is home/captures/poll-2.
    std::string Poll(int k) const { return (home_ / "captures" / ("poll-" + std::to_string(k))).string(); }

    ScratchFolder home_;
};

// Every session that survived from the first poll shows its counter growth over the
// interval as its rate, and its cumulative total is that growth.
TEST_P(ParseCommandTest, SurvivingSessionsShowGrowthOverTheIntervalAsRate)
{
    const std::string personality = GetParam();
    Generate(personality, 60, 2);
    // The CLI is given one of two firewall kinds: "fortigate" stays "fortigate", and each other
    // personality ("asa8", "asa7", "pix") is parsed as "cisco".
    const std::string firewall = personality == std::string("fortigate") ? "fortigate" : "cisco";
    // Two polls, read as 5 seconds apart, with the CSV written to standard output ("-"); the
    // summary goes to standard error.
    const ProcessResult parsed =
        Cli({"parse", "--firewall", firewall, "--dir", Poll(1), "--dir", Poll(2), "--interval", "5", "--csv", "-"});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    // MatchesRegex must match the whole string, so standard error holds exactly this one summary
    // line and nothing else.
    EXPECT_THAT(parsed.err, ::testing::MatchesRegex("Sessions: [0-9]+, In: [0-9,]+ bytes/s, Out: [0-9,]+ bytes/s\n"));

    std::istringstream lines(parsed.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // Column 12 of the header must be the inbound rate, which pins the column indexes the loop
    // below relies on.
    ASSERT_EQ(CsvFields(line)[12], "In Bytes/s");
    int survivors = 0;
    int newcomers = 0;
    while (std::getline(lines, line)) {
        const auto f = CsvFields(line);
        ASSERT_EQ(f.size(), 18u) << line;
        EXPECT_EQ(f[3], "1");
        // Columns 12 and 13 are the rates in and out, and columns 14 and 15 are the cumulative
        // totals in and out.
        const std::uint64_t rateIn = CsvNumber(f[12]), rateOut = CsvNumber(f[13]);
        const std::uint64_t cumIn = CsvNumber(f[14]), cumOut = CsvNumber(f[15]);
        // A session first seen in the second poll has no earlier counter to grow from, so all four
        // of its figures are zero.
        if (rateIn == 0 && rateOut == 0 && cumIn == 0 && cumOut == 0) {
            ++newcomers;  // first seen in the second poll
            continue;
        }
        ++survivors;
        // The rate is the growth divided by the 5-second interval in integer arithmetic. For
        // example, 1000 bytes of inbound growth gives 200 bytes/s. The inbound total must also be
        // a multiple of 5.
        EXPECT_GT(rateIn + rateOut, 0u) << line;
        EXPECT_EQ(rateIn, cumIn / 5) << line;
        EXPECT_EQ(rateOut, cumOut / 5) << line;
        EXPECT_EQ(cumIn % 5, 0u) << line;
    }
    // All 60 generated sessions must appear as rows, and more than 40 of them must be survivors.
    EXPECT_GT(survivors, 40);
    EXPECT_EQ(survivors + newcomers, 60);
}

// Every TEST_P of this fixture runs once for each of these four personality values.
INSTANTIATE_TEST_SUITE_P(Personalities, ParseCommandTest, ::testing::Values("fortigate", "asa8", "asa7", "pix"));

// The newest record file under root.
std::filesystem::path NewestRecord(const std::filesystem::path& root)
{
    // "Newest" here means the .qmr file whose file name sorts last, not the newest modification
    // time. An empty path is returned when no .qmr file exists, and the caller treats that as a
    // failure.
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().extension() == ".qmr" && (newest.empty() || entry.path().filename() > newest.filename()))
            newest = entry.path();
    return newest;
}

// IPv6 sessions from the captures to the record and back: the record's sessions are the
// parse's, IPv6 addresses whole, and a filter by IPv6 prefix shows only theirs. A poll of
// IPv4 sessions alone is recorded as it always was.
TEST_P(ParseCommandTest, IPv6SessionsRoundTripThroughTheRecordFile)
{
    const std::string personality = GetParam();
    const std::string firewall = personality == std::string("fortigate") ? "fortigate" : "cisco";
    // One round with an IPv6 share of "30" and one with "0". Each round writes its own captures
    // and records folders, so the two rounds never mix.
    for (const std::string share : {"30", "0"}) {
        SCOPED_TRACE("IPv6 share " + share);
        const std::filesystem::path captures = home_ / ("captures-" + share);
        const ProcessResult made = RunProgram(
            kBin / "quillmarten-fwsim", {"generate", "--firewall", personality, "--sessions", "200", "--polls", "2",
                                         "--seed", "5", "--ipv6-share", share, "--out", captures.string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const std::filesystem::path records = home_ / ("records-" + share);
        // --record-dir makes the parse write a record file as well as printing its CSV.
        const ProcessResult parsed = Cli({"parse", "--firewall", firewall, "--dir", (captures / "poll-1").string(),
                                          "--dir", (captures / "poll-2").string(), "--record-dir", records.string(),
                                          "--csv", "-"});
        ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
        const std::filesystem::path record = NewestRecord(records);
        ASSERT_FALSE(record.empty());
        const ProcessResult shown = Cli({"show", record.string(), "--csv", "-"});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        // show must print exactly the same CSV text that the parse printed.
        EXPECT_EQ(shown.out, parsed.out) << "the record holds the parse's sessions";

        std::size_t ipv6 = 0;
        std::istringstream lines(shown.out);
        std::string line;
        // Skips the header line.
        std::getline(lines, line);
        while (std::getline(lines, line)) ipv6 += CsvFields(line)[4].find(':') != std::string::npos ? 1 : 0;
        const ProcessResult header = Cli({"show", record.string(), "--header"});
        ASSERT_EQ(header.exitCode, 0) << header.err;
        if (share == "0") {
            EXPECT_EQ(ipv6, 0u);
            EXPECT_THAT(header.out, HasSubstr("Version: 211\n"));
            const auto size = std::filesystem::file_size(record);
            // The file length beyond 5370 bytes must divide into whole 216-byte records. For
            // example, 5370 + 200 * 216 = 48570 bytes passes.
            EXPECT_EQ((size - 5370) % 216, 0u) << "version 211 records of 216 bytes";
            continue;
        }
        // About 30 of each 100 sessions are IPv6, so more than 20 of the 200 are expected, and the
        // record header must name version 212.
        EXPECT_GT(ipv6, 20u);
        EXPECT_THAT(header.out, HasSubstr("Version: 212 (with IPv6 addresses)\n"));

        // --summary 0 with the advanced view prints a table. Its session rows begin with
        // "Outbound" or "Inbound".
        const ProcessResult filtered =
            Cli({"show", record.string(), "--filter-src", "2001:db8::/32", "--view", "advanced", "--summary", "0"});
        ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
        std::istringstream table(filtered.out);
        std::getline(table, line);  // the column titles
        std::size_t rows = 0;
        // Reading stops at the first later line that contains "Source IP", and any line that is
        // not a session row is skipped.
        while (std::getline(table, line) && line.find("Source IP") == std::string::npos) {
            if (line.find("Outbound") != 0 && line.find("Inbound") != 0) continue;
            ++rows;
            EXPECT_THAT(line, HasSubstr(" 2001:db8:")) << "only sources in 2001:db8::/32";
        }
        EXPECT_GT(rows, 0u);
        // The filtered rows are a subset of the IPv6 rows counted from the CSV.
        EXPECT_LE(rows, ipv6);
    }
}

// An empty --dir folder has no UnitSession.txt. parse exits with code 2, names that file for poll
// 1, and prints nothing on standard output.
TEST(ParseCommandErrors, MissingCaptureFileIsAClearFailure)
{
    ScratchFolder home;
    std::filesystem::create_directories(home / "empty");
    const ProcessResult result =
        RunProgram(kBin / "quillmarten-cli", {"parse", "--firewall", "fortigate", "--dir", (home / "empty").string()},
                   {{"QM_DATA_DIR", (home / "data").string()}, {"QM_CONFIG_DIR", (home / "config").string()}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("poll 1: cannot read capture file " + (home / "empty" / "UnitSession.txt").string()));
    EXPECT_TRUE(result.out.empty());
}

}  // namespace
