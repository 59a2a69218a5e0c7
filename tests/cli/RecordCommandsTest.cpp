// Recording parsed polls, showing a record file and listing what replay would show, as a
// new user would run them.

#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using qm::testing::ProcessResult;
using qm::testing::ReadWholeFile;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using ::testing::HasSubstr;

// Each test runs in a new fixture with its own ScratchFolder, so the captures, store and exports
// belong to that test alone.
const std::filesystem::path kBin = QM_BUILD_BIN_DIR;

class RecordCommandsTest : public ::testing::Test {
protected:
    // The data and config folders the CLI is given both lie inside the test's scratch home.
    ProcessResult Cli(const std::vector<std::string>& arguments)
    {
        return RunProgram(kBin / "quillmarten-cli", arguments,
                          {{"QM_DATA_DIR", (home_ / "data").string()}, {"QM_CONFIG_DIR", (home_ / "config").string()}});
    }

    // Generates and parses polls of IPv4 sessions alone into a store (records of the version
    // without IPv6, whose layout the tests check); the record files in name order.
    std::vector<std::filesystem::path> RecordPolls(int polls, int sessions)
    {
        // Seed 5 makes the generated captures the same on every run. The simulator writes one
        // poll-<k> folder per poll under captures, and the parse arguments below rely on those
        // names.
        const ProcessResult made = RunProgram(
            kBin / "quillmarten-fwsim", {"generate", "--firewall", "fortigate", "--sessions", std::to_string(sessions),
                                         "--polls", std::to_string(polls), "--seed", "5", "--ipv6-share", "0",
                                         "--out", (home_ / "captures").string()});
        // EXPECT is used rather than ASSERT because ASSERT cannot be used in a function that
        // returns a value. A failed step therefore shows up later as a wrong file count.
        EXPECT_EQ(made.exitCode, 0) << made.err;
        std::vector<std::string> arguments{"parse", "--firewall", "fortigate", "--interval", "5", "--address",
                                           "192.0.2.1", "--record-dir", (home_ / "store").string()};
        // Polls are numbered from 1, so three polls give --dir arguments for poll-1, poll-2 and
        // poll-3, in that order.
        for (int k = 1; k <= polls; ++k) {
            arguments.push_back("--dir");
            arguments.push_back((home_ / "captures" / ("poll-" + std::to_string(k))).string());
        }
        const ProcessResult parsed = Cli(arguments);
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
        std::vector<std::filesystem::path> files;
        // Records sit several folders deep (address, day, hour), so the walk is recursive and
        // keeps only the .qmr files.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_ / "store"))
            if (entry.path().extension() == ".qmr") files.push_back(entry.path());
        // Record names have the form yymmdd-HHMMSS under the same host folder, so sorting the
        // paths puts the polls in time order. The tests rely on this when they take files[0] as
        // the first poll.
        std::sort(files.begin(), files.end());
        return files;
    }

    ScratchFolder home_;
};

TEST_F(RecordCommandsTest, ParsedPollsAreRecordedShownAndReplayedInOrder)
{
    const auto files = RecordPolls(3, 40);
    ASSERT_EQ(files.size(), 3u);
    // <store>/<address> <host name>/yy-mm-dd/HH-hour/yymmdd-HHMMSS.qmr
    EXPECT_THAT(files[0].parent_path().parent_path().parent_path().filename().string(),
                ::testing::StartsWith("192.0.2.1 "));
    EXPECT_THAT(files[0].parent_path().filename().string(), ::testing::EndsWith("-hour"));
    // Worked size: 5370 + 216 × 40 = 14010 bytes, that is a fixed 5370 bytes plus 216 for each of
    // the 40 sessions.
    EXPECT_EQ(std::filesystem::file_size(files[0]), 5370u + 216u * 40u);

    const ProcessResult header = Cli({"show", files[1].string(), "--header"});
    ASSERT_EQ(header.exitCode, 0) << header.err;
    EXPECT_THAT(header.out, HasSubstr("Version: 211\n"));
    EXPECT_THAT(header.out, HasSubstr("Address: 192.0.2.1\n"));
    EXPECT_THAT(header.out, HasSubstr("Sessions: 40\n"));
    EXPECT_THAT(header.out, ::testing::ContainsRegex("Model: FortiGate-[^\n]+\n"));

    // The argument "-" sends the CSV to standard output. Its first line is the column header and
    // each later line is one session.
    const ProcessResult csv = Cli({"show", files[1].string(), "--csv", "-"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string line;
    int count = 0;
    std::getline(lines, line);
    EXPECT_THAT(line, ::testing::StartsWith("\"Direction\",\"Service/Desintation Port Number\""));
    while (std::getline(lines, line)) ++count;
    // There must be forty data lines after the header, one for each generated session.
    EXPECT_EQ(count, 40);

    // The records and a CSV export are their owner's alone, whatever the user's umask.
    const auto exported = home_ / "export.csv";
    // Giving a file path instead of "-" writes the export to that file, whose mode must be 0600
    // (read and write for the owner only).
    ASSERT_EQ(Cli({"show", files[1].string(), "--csv", exported.string()}).exitCode, 0);
    EXPECT_EQ(qm::testing::FileMode(exported), 0600);
    // Every folder the store created must have mode 0700, and every record must have mode 0600.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_ / "store"))
        EXPECT_EQ(qm::testing::FileMode(entry.path()), entry.is_directory() ? 0700 : 0600) << entry.path();

    const ProcessResult replay = Cli({"replay", "--from", files[0].string()});
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    // Replaying from the first record lists it and every later record, one path per line, in the
    // sorted order.
    EXPECT_EQ(replay.out, files[0].string() + "\n" + files[1].string() + "\n" + files[2].string() + "\n");
    // With --count 1, replay stops after the record it starts from.
    EXPECT_EQ(Cli({"replay", "--from", files[1].string(), "--count", "1"}).out, files[1].string() + "\n");
}

TEST_F(RecordCommandsTest, RefusedFilesGiveTheReadersMessage)
{
    std::filesystem::create_directories(home_ / "bad");
    struct Case {
        std::string name;
        std::string content;
        std::string message;
    };
    // The empty file must fail as a format error. The second file holds a newer version signature,
    // a NUL and 6000 filler bytes, which is longer than the 5370-byte fixed part. It must fail
    // with the version message instead.
    const Case cases[] = {
        {"empty.qmr", "", "Data format error in "},
        {"newer.qmr", std::string("QMR:00213") + '\0' + std::string(6000, 'x'),
         "is version QMR:00213 which is not compatible with current version QMR:00212 - open cancelled"},
    };
    for (const Case& c : cases) {
        const auto path = home_ / "bad" / c.name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the CLI reads it.
        std::ofstream(path, std::ios::binary) << c.content;
        const ProcessResult shown = Cli({"show", path.string()});
        EXPECT_NE(shown.exitCode, 0) << c.name;
        EXPECT_THAT(shown.err, HasSubstr(c.message)) << c.name;
        // Replay does not start at a file it could not show.
        const ProcessResult replayed = Cli({"replay", "--from", path.string()});
        EXPECT_NE(replayed.exitCode, 0) << c.name;
        EXPECT_THAT(replayed.err, HasSubstr(c.message)) << c.name;
        // Nothing may be printed on standard output before the refusal.
        EXPECT_EQ(replayed.out, "") << c.name;
    }
    // A file that does not exist gives the opening error, not the format error.
    const ProcessResult missing = Cli({"show", (home_ / "bad" / "none.qmr").string()});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_THAT(missing.err, HasSubstr("Error opening file "));
}

// A record file from elsewhere: its texts are printed escaped, its size bounds the reading,
// and the header is shown without reading the sessions.
TEST_F(RecordCommandsTest, AHostileFileIsShownEscapedAndBoundedByItsSize)
{
    // One poll of five sessions gives a small valid record to copy and alter.
    const auto files = RecordPolls(1, 5);
    ASSERT_EQ(files.size(), 1u);
    const auto path = home_ / "hostile.qmr";
    // Only the copy is altered, so the record in the store stays as it was.
    std::filesystem::copy_file(files[0], path);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(25);  // the model field
        // The explicit length of 20 keeps the three trailing NULs, which the const char*
        // constructor would cut off at the first NUL. The text mixes terminal control bytes with
        // printable characters.
        const std::string model("FGT\x1b]0;owned\x07\x1b[2J\0\0\0", 20);
        file.write(model.data(), static_cast<std::streamsize>(model.size()));
    }
    // Worked size: 5370 + 216 × 3,000,000 = 648,005,370 bytes. The header then reports 3000000
    // sessions, so the count shown follows the file size and not the five sessions written.
    std::filesystem::resize_file(path, 5370 + 216ull * 3'000'000);  // sparse: costs no disk

    const ProcessResult header = Cli({"show", path.string(), "--header"});
    ASSERT_EQ(header.exitCode, 0) << header.err;
    // Each control byte is printed as a \xNN escape, and the printable text between them is kept
    // as it is.
    EXPECT_THAT(header.out, HasSubstr("Model: FGT\\x1b]0;owned\\x07\\x1b[2J\n"));
    EXPECT_THAT(header.out, HasSubstr("Sessions: 3000000\n"));
    // No raw escape byte may reach the output.
    EXPECT_EQ(header.out.find('\x1b'), std::string::npos);

    // At 20,000,000,000 bytes the same formula would give about 92.6 million sessions. All three
    // commands must refuse this file with exit code 1 and print nothing on standard output.
    std::filesystem::resize_file(path, 20'000'000'000ull);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"show", path.string(), "--header"}, {"show", path.string(), "--csv", "-"},
          {"replay", "--from", path.string()}}) {
        const ProcessResult refused = Cli(arguments);
        EXPECT_EQ(refused.exitCode, 1) << arguments[0] << ": " << refused.err;
        EXPECT_THAT(refused.err, HasSubstr("more than any real poll")) << arguments[0];
        EXPECT_EQ(refused.out, "");
    }
}

}  // namespace
