/*
 * Tests the capture generator, which writes one poll folder per poll under the output folder, each
 * holding one text file per command the monitor would run on that unit's personality. CapturesOf
 * gives the expected file and command pairs for each personality, and Options builds a run of 300
 * sessions over 3 polls with a chosen seed. The tests check the folder layout and the shape of
 * each capture, that the seed alone decides the content, that a hostname reaches the version text
 * and the prompt, and that an unwritable output folder fails before any poll is reported.
 */
#include "FwsimTestSupport.h"
#include "model/CaptureGenerator.h"
#include "session/CaptureFiles.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm::fwsim {
namespace {

using qm::testing::ReadWholeFile;
using qm::testing::ScratchFolder;
using testing::kAllPersonalities;
using testing::Lines;

// Pairs a capture file name with the command whose echo must open that file.
struct ExpectedCapture {
    const char* file;
    const char* command;
};

// FortiGate gets five files, among them a separate IPv6 session list; Asa8 and Asa7 get three
// files whose connection commands differ, and every other personality, such as Pix or Fwsm, falls
// to the default with plain show conn.
std::vector<ExpectedCapture> CapturesOf(Personality personality)
{
    switch (personality) {
    case Personality::FortiGate:
        return {{kUnitSystemFile, "get system status"},
                {kUnitTtlFile, "diag sys session ttl"},
                {kUnitInterfaceFile, "diagnose netlink interface list"},
                {kUnitSessionFile, "diag sys session list"},
                {kUnitSession6File, "diagnose sys session6 list"}};
    case Personality::Asa8:
        return {{kPixVersionFile, "show version"}, {kPixConfigFile, "show running"},
                {kPixConnectionFile, "show conn all detail long"}};
    case Personality::Asa7:
        return {{kPixVersionFile, "show version"}, {kPixConfigFile, "show running"},
                {kPixConnectionFile, "show conn all"}};
    default:
        return {{kPixVersionFile, "show version"}, {kPixConfigFile, "show running"},
                {kPixConnectionFile, "show conn"}};
    }
}

// The seed defaults to 5, and SameSeedWritesIdenticalFiles passes 6 to get a run that must differ;
// every other GenerateOptions field keeps its default unless a test sets it.
GenerateOptions Options(Personality personality, const std::filesystem::path& out, std::uint64_t seed = 5)
{
    GenerateOptions options;
    options.personality = personality;
    options.sessions = 300;
    options.polls = 3;
    options.seed = seed;
    options.outFolder = out;
    return options;
}

TEST(CaptureGeneratorTest, EveryPollFolderHoldsTheUnitsCaptureFiles)
{
    for (const Personality personality : kAllPersonalities) {
        SCOPED_TRACE(std::string(PersonalityName(personality)));
        ScratchFolder scratch;
        std::vector<PollSummary> polls;
        std::string error;
        // The callback stores each summary in the order it is reported, so polls[k - 1] below must
        // be poll k.
        ASSERT_TRUE(GenerateCaptures(Options(personality, scratch.Path()),
                                     [&](const PollSummary& poll) { polls.push_back(poll); }, error))
            << error;
        ASSERT_EQ(polls.size(), 3U);
        for (int k = 1; k <= 3; ++k) {
            const PollSummary& poll = polls[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(poll.poll, k);
            // Polls land in folders named poll-1, poll-2 and poll-3 directly under the output
            // folder.
            EXPECT_EQ(poll.folder, scratch.Path() / ("poll-" + std::to_string(k)));
            EXPECT_EQ(poll.sessions, 300U);
            std::uint64_t bytes = 0;
            const auto expected = CapturesOf(personality);
            std::size_t files = 0;
            // Counting every directory entry makes a stray extra file fail the test, not only a
            // missing one.
            for (const auto& entry : std::filesystem::directory_iterator(poll.folder)) {
                (void)entry;
                ++files;
            }
            EXPECT_EQ(files, expected.size());
            for (const ExpectedCapture& capture : expected) {
                const std::string text = ReadWholeFile(poll.folder / capture.file);
                ASSERT_FALSE(text.empty()) << capture.file;
                bytes += text.size();
                const auto lines = Lines(text);
                // As captured: the echo of the command first, the unit's prompt last.
                EXPECT_EQ(lines.front(), capture.command) << capture.file;
                // Asa8 and Asa7 both take the asa5510 prompt through the final branch.
                const std::string prompt = personality == Personality::FortiGate ? "FGT60E # "
                                           : personality == Personality::Pix ? "pixfirewall# "
                                           : personality == Personality::Fwsm ? "fwsm# "
                                                                               : "asa5510# ";
                EXPECT_EQ(lines.back(), prompt) << capture.file;
                // Every LF in the file must be preceded by a CR, so each line ends in CRLF as a
                // terminal would send it.
                for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
                    ASSERT_EQ(text[at - 1], '\r') << capture.file << " at " << at;
            }
            // With the file count checked above, this makes the summary's byte total cover exactly
            // the expected files.
            EXPECT_EQ(poll.bytes, bytes);
        }
    }
}

TEST(CaptureGeneratorTest, SameSeedWritesIdenticalFiles)
{
    ScratchFolder a;
    ScratchFolder b;
    ScratchFolder c;
    std::string error;
    // Runs a and b share seed 5 and must match byte for byte; run c uses seed 6, and its session
    // list must differ in every poll.
    ASSERT_TRUE(GenerateCaptures(Options(Personality::FortiGate, a.Path()), {}, error)) << error;
    ASSERT_TRUE(GenerateCaptures(Options(Personality::FortiGate, b.Path()), {}, error)) << error;
    ASSERT_TRUE(GenerateCaptures(Options(Personality::FortiGate, c.Path(), 6), {}, error)) << error;
    for (const char* poll : {"poll-1", "poll-2", "poll-3"}) {
        for (const char* file : {kUnitSystemFile, kUnitTtlFile, kUnitInterfaceFile, kUnitSessionFile}) {
            EXPECT_EQ(ReadWholeFile(a.Path() / poll / file), ReadWholeFile(b.Path() / poll / file)) << poll << file;
        }
        EXPECT_NE(ReadWholeFile(a.Path() / poll / kUnitSessionFile), ReadWholeFile(c.Path() / poll / kUnitSessionFile));
    }
    // Consecutive polls differ: counters grew, sessions came and went.
    EXPECT_NE(ReadWholeFile(a.Path() / "poll-1" / kUnitSessionFile), ReadWholeFile(a.Path() / "poll-2" / kUnitSessionFile));
}

TEST(CaptureGeneratorTest, HostNameReachesPromptAndIdentity)
{
    ScratchFolder scratch;
    GenerateOptions options = Options(Personality::Asa8, scratch.Path());
    // One poll is enough; the hostname must show both in the uptime line of show version and in
    // the trailing prompt.
    options.polls = 1;
    options.hostname = "dc-edge";
    std::string error;
    ASSERT_TRUE(GenerateCaptures(options, {}, error)) << error;
    const std::string version = ReadWholeFile(scratch.Path() / "poll-1" / kPixVersionFile);
    // Matching from the preceding CRLF puts the host name at the start of its line.
    EXPECT_NE(version.find("\r\ndc-edge up "), std::string::npos);
    EXPECT_EQ(Lines(version).back(), "dc-edge# ");
}

TEST(CaptureGeneratorTest, AFolderThatCannotBeWrittenIsAnErrorNamingIt)
{
    ScratchFolder scratch;
    // A file where the output folder should be.
    qm::testing::WriteWholeFile(scratch.Path() / "blocked", "x");
    std::string error;
    // This stays false when the failure comes before any poll summary is delivered.
    bool reported = false;
    EXPECT_FALSE(GenerateCaptures(Options(Personality::Pix, scratch.Path() / "blocked"),
                                  [&](const PollSummary&) { reported = true; }, error));
    EXPECT_FALSE(reported);
    // The message must contain the blocked path's name, so the folder that failed can be told from
    // the error alone.
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

}  // namespace
}  // namespace qm::fwsim
