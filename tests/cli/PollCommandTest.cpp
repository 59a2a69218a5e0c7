// quillmarten-cli poll against the simulator program, run as a user runs both.

#include "ServedSimulator.h"
#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <regex>
#include <thread>

namespace {

using qm::testing::ProcessResult;
using qm::testing::ReadWholeFile;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using ::testing::HasSubstr;
using ::testing::Not;

using qm::testing::ServedSimulator;

const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";

class PollCliTest : public ::testing::Test {
protected:
    std::filesystem::path DataDir() const { return home_.Path() / "data"; }

    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        return RunProgram(kCli, arguments,
                          {{"QM_DATA_DIR", DataDir().string()}, {"QM_CONFIG_DIR", (home_.Path() / "config").string()}},
                          input);
    }
    void SetProfile(const std::string& port, const std::string& password)
    {
        const ProcessResult set = Run({"profile", "set", "lab", "--firewall", "fortigate", "--address", "127.0.0.1",
                                       "--port", port, "--login", "admin", "--password-stdin"},
                                      password + "\n");
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }

    ScratchFolder home_;
};

TEST_F(PollCliTest, PollsRecordsAndPrintsOneLinePerPoll)
{
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), "Pw-s3cret");

    const ProcessResult poll = Run({"poll", "--profile", "lab", "--count", "2", "--interval", "1"});
    ASSERT_EQ(poll.exitCode, 0) << poll.err;
    const std::regex line("poll ([12]): ([0-9]+) sessions, in [0-9,]+ bytes/s, out [0-9,]+ bytes/s, record (.+\\.qmr)");
    std::istringstream lines(poll.out);
    std::string text;
    int count = 0;
    while (std::getline(lines, text)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        EXPECT_EQ(match[1], std::to_string(++count));
        EXPECT_GT(std::stoi(match[2]), 0);
        EXPECT_TRUE(std::filesystem::exists(std::string(match[3]))) << match[3];
    }
    EXPECT_EQ(count, 2);

    const std::string transcript = sim.Transcript();
    EXPECT_THAT(transcript, HasSubstr("line=\"diag sys session list\""));
    EXPECT_THAT(transcript, Not(HasSubstr("line=\"diagnose sys session clear\"")));
    EXPECT_THAT(transcript, Not(HasSubstr("Pw-s3cret")));
    // At the default log level the capture files go when the run ends.
    for (const auto& entry : std::filesystem::directory_iterator(DataDir()))
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr("Unit")));
}

TEST_F(PollCliTest, WrongPasswordExitsWithTheReason)
{
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), "not-the-password");
    const ProcessResult poll = Run({"poll", "--profile", "lab", "--count", "1"});
    EXPECT_NE(poll.exitCode, 0);
    EXPECT_THAT(poll.err, HasSubstr("SSH authentication failed."));
    EXPECT_EQ(poll.out, "");
}

// The headless monitor: one status line per recorded and shown poll on stderr.
TEST_F(PollCliTest, MonitorEndsAfterTheAskedPollsWithAStatusLineForEach)
{
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), "Pw-s3cret");
    ASSERT_EQ(Run({"profile", "set", "lab", "--record-interval", "1"}).exitCode, 0);

    const ProcessResult monitor = Run({"monitor", "--profile", "lab", "--polls", "2", "--duration", "120"});
    ASSERT_EQ(monitor.exitCode, 0) << monitor.err;
    const std::regex status(
        "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} sessions ([0-9]+)/([0-9]+) in/out [0-9,]+/[0-9,]+ kbit/s top port "
        "[0-9]+/[0-9]+");
    std::istringstream lines(monitor.err);
    int shown = 0;
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, status)) continue;
        ++shown;
        EXPECT_GT(std::stoi(match[2]), 0) << text;
    }
    EXPECT_GE(shown, 2) << monitor.err;
    std::size_t records = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DataDir() / "RecordedData"))
        if (entry.path().extension() == ".qmr") ++records;
    EXPECT_GE(records, 2u);
}

TEST_F(PollCliTest, MonitorEndsCleanlyOnSigint)
{
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), "Pw-s3cret");
    // timeout(1) sends SIGINT after 8 seconds and passes the monitor's own exit status on.
    const ProcessResult monitor = RunProgram(
        "/usr/bin/timeout", {"--preserve-status", "-s", "INT", "8", kCli.string(), "monitor", "--profile", "lab"},
        {{"QM_DATA_DIR", DataDir().string()}, {"QM_CONFIG_DIR", (home_.Path() / "config").string()}});
    EXPECT_EQ(monitor.exitCode, 0) << monitor.err;
    EXPECT_THAT(monitor.err, HasSubstr("Application closed by signal"));
    EXPECT_THAT(monitor.err, HasSubstr(" sessions "));
}

TEST_F(PollCliTest, UnknownProfileIsRefused)
{
    const ProcessResult poll = Run({"poll", "--profile", "nosuch"});
    EXPECT_EQ(poll.exitCode, 2);
    EXPECT_THAT(poll.err, HasSubstr("no connection profile named nosuch"));
}

}  // namespace
