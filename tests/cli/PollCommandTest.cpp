// quillmarten-cli poll against the simulator program, run as a user runs both.

#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";
const std::filesystem::path kSimulator = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-fwsim";

// "quillmarten-fwsim serve" in the background on free ports, stopped with SIGTERM.
class ServedSimulator {
public:
    ServedSimulator(const std::filesystem::path& folder, const std::vector<std::string>& extra)
        : out_(folder / "serve.out"), transcript_(folder / "transcript.txt")
    {
        std::vector<std::string> args{kSimulator.string(), "serve", "--ssh-port", "0", "--user", "admin",
                                      "--password", "Pw-s3cret", "--sessions", "30", "--host-key",
                                      (folder / "host_key").string(), "--transcript", transcript_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const int spawned = posix_spawn(&pid_, kSimulator.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid_ = 0;
        // The ports are printed once the listeners are up.
        const std::regex ssh("ssh 127\\.0\\.0\\.1:([0-9]+)");
        for (int attempt = 0; attempt < 200 && pid_ != 0 && port_.empty(); ++attempt) {
            std::smatch match;
            const std::string printed = ReadWholeFile(out_);
            if (std::regex_search(printed, match, ssh)) port_ = match[1];
            else std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ServedSimulator()
    {
        if (pid_ == 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    const std::string& Port() const { return port_; }
    std::string Transcript() const { return ReadWholeFile(transcript_); }

private:
    std::filesystem::path out_;
    std::filesystem::path transcript_;
    pid_t pid_ = 0;
    std::string port_;
};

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
    ASSERT_EQ(Run({"config", "set", "AutoExportFeature", "1"}).exitCode, 0);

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
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DataDir() / "RecordedData")) {
        if (entry.path().extension() != ".qmr") continue;
        ++records;
        // Automatic export: each recorded poll's live sessions beside its record.
        std::filesystem::path csv = entry.path();
        csv.replace_extension(".csv");
        const std::string exported = ReadWholeFile(csv);
        EXPECT_THAT(exported, ::testing::StartsWith("\"Direction\",\"Service/Desintation Port Number\"")) << csv;
        EXPECT_GT(std::count(exported.begin(), exported.end(), '\n'), 10) << csv;
    }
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
