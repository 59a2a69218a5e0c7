// quillmarten-cli poll against the simulator program, run as a user runs both.

#include "ServedSimulator.h"
#include "testsupport/CsvFields.h"
#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <csignal>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qm::testing::CsvFields;
using qm::testing::CsvNumber;
using qm::testing::ProcessResult;
using qm::testing::ReadWholeFile;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using ::testing::HasSubstr;
using ::testing::Not;

using qm::testing::ServedSimulator;

// Full path of the CLI under the build's bin folder.
const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";

class PollCliTest : public ::testing::Test {
protected:
    std::filesystem::path DataDir() const { return home_.Path() / "data"; }

    // input is given to the program's standard input, which is how --password-stdin and
    // --token-stdin receive their values.
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        return RunProgram(kCli, arguments,
                          {{"QM_DATA_DIR", DataDir().string()}, {"QM_CONFIG_DIR", (home_.Path() / "config").string()}},
                          input);
    }
    void SetProfile(const std::string& port, const std::string& password, const std::string& protocol = "ssh")
    {
        const ProcessResult set = Run({"profile", "set", "lab", "--firewall", "fortigate", "--address", "127.0.0.1",
                                       "--protocol", protocol, "--port", port, "--login", "admin", "--password-stdin"},
                                      password + "\n");
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }
    // Without a controlling terminal, as a service runs.
    ProcessResult RunDetached(const std::vector<std::string>& arguments)
    {
        // setsid starts the CLI in a new session with no controlling terminal. --wait makes setsid
        // wait and return the CLI's own exit status, so exitCode is the CLI's.
        std::vector<std::string> detached{"--wait", kCli.string()};
        detached.insert(detached.end(), arguments.begin(), arguments.end());
        return RunProgram("/usr/bin/setsid", detached,
                          {{"QM_DATA_DIR", DataDir().string()}, {"QM_CONFIG_DIR", (home_.Path() / "config").string()}});
    }
    // The record files below the store, and whether an unfinished one is left.
    std::vector<std::filesystem::path> StoreFiles(const std::string& extension) const
    {
        std::vector<std::filesystem::path> files;
        // recursive_directory_iterator throws if RecordedData does not exist, so call this only
        // after some poll has recorded.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(DataDir() / "RecordedData"))
            if (entry.path().extension() == extension) files.push_back(entry.path());
        return files;
    }

    ScratchFolder home_;
};

TEST_F(PollCliTest, PollsRecordsAndPrintsOneLinePerPoll)
{
    // An empty Port() means the simulator never started listening, so nothing below could connect.
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), "Pw-s3cret");

    const ProcessResult poll = Run({"poll", "--profile", "lab", "--count", "2", "--interval", "1"});
    ASSERT_EQ(poll.exitCode, 0) << poll.err;
    // regex_match requires the whole line to match. Group 1 is the poll number, group 2 the
    // session count, and group 3 the record path.
    const std::regex line("poll ([12]): ([0-9]+) sessions, in [0-9,]+ bytes/s, out [0-9,]+ bytes/s, record (.+\\.qmr)");
    std::istringstream lines(poll.out);
    std::string text;
    int count = 0;
    while (std::getline(lines, text)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        // Poll numbers must run 1 then 2 in order, and each record path that is printed must exist
        // on disk.
        EXPECT_EQ(match[1], std::to_string(++count));
        EXPECT_GT(std::stoi(match[2]), 0);
        EXPECT_TRUE(std::filesystem::exists(std::string(match[3]))) << match[3];
    }
    EXPECT_EQ(count, 2);

    const std::string transcript = sim.Transcript();
    // The transcript lists the lines the simulator received. The session list must have been asked
    // for, the clear command must never have been sent, and the password must never appear.
    EXPECT_THAT(transcript, HasSubstr("line=\"diag sys session list\""));
    EXPECT_THAT(transcript, Not(HasSubstr("line=\"diagnose sys session clear\"")));
    EXPECT_THAT(transcript, Not(HasSubstr("Pw-s3cret")));
    // At the default log level the capture files go when the run ends.
    for (const auto& entry : std::filesystem::directory_iterator(DataDir()))
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr("Unit")));
    // Everything the programs made is their owner's alone: records, logs, key pins, settings.
    for (const auto& folder : {DataDir(), home_.Path() / "config"}) {
        // Each top folder must be 0700, every folder inside it 0700, and every file 0600, whatever
        // kind of file it is.
        EXPECT_EQ(qm::testing::FileMode(folder), 0700) << folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            EXPECT_EQ(qm::testing::FileMode(entry.path()), entry.is_directory() ? 0700 : 0600) << entry.path();
    }
}

// IPv6 sessions polled live from both kinds of unit (the FortiGate over SSH, the ASA over
// Telnet): the CSV of the second poll lists them with the addresses the unit printed, their
// rates the growth over the time between the polls, and the record is the version that
// carries them.
TEST_F(PollCliTest, IPv6SessionsArePolledWithTheirAddressesAndRates)
{
    // Each personality gets its own folder and simulator. --telnet-port makes the simulator serve
    // Telnet too, and TelnetPort() reports the port it uses.
    for (const std::string personality : {"fortigate", "asa8"}) {
        SCOPED_TRACE(personality);
        const std::filesystem::path folder = home_.Path() / personality;
        std::filesystem::create_directories(folder);
        ServedSimulator sim(folder, {"--firewall", personality, "--ipv6-share", "50", "--seed", "3",
                                     "--telnet-port", "0"});
        const bool fortigate = personality == "fortigate";
        // SSH for the "fortigate" personality, Telnet for "asa8".
        const std::string port = fortigate ? sim.Port() : sim.TelnetPort();
        ASSERT_FALSE(port.empty());
        std::vector<std::string> profile{"profile",   "set",       personality,
                                         "--firewall", fortigate ? "fortigate" : "cisco",
                                         "--address", "127.0.0.1", "--protocol",
                                         fortigate ? "ssh" : "telnet",
                                         "--port",    port,        "--login",
                                         "admin",     "--password-stdin"};
        // The "cisco" kind also needs an enable password, so standard input carries a second line
        // for it.
        if (!fortigate) profile.push_back("--enable-password-stdin");
        ASSERT_EQ(Run(profile, fortigate ? "Pw-s3cret\n" : "Pw-s3cret\nPw-s3cret\n").exitCode, 0);

        const ProcessResult poll = Run({"poll", "--profile", personality, "--count", "2", "--interval", "2"});
        ASSERT_EQ(poll.exitCode, 0) << poll.err;
        std::vector<std::string> records;
        const std::regex recordAt("record (.+\\.qmr)");
        // Collects every "record <path>.qmr" in the output. Two polls must give exactly two
        // records.
        for (auto it = std::sregex_iterator(poll.out.begin(), poll.out.end(), recordAt); it != std::sregex_iterator(); ++it)
            records.push_back((*it)[1]);
        ASSERT_EQ(records.size(), 2u) << poll.out;

        // Reads the poll time, the integer in parentheses after "Poll time:" in the header, and
        // checks on the way that the record is version 212.
        const auto pollTime = [&](const std::string& record) {
            const ProcessResult header = Run({"show", record, "--header"});
            std::smatch match;
            EXPECT_TRUE(std::regex_search(header.out, match, std::regex("Poll time: .* \\(([0-9]+)\\)"))) << header.out;
            EXPECT_THAT(header.out, HasSubstr("Version: 212 (with IPv6 addresses)\n"));
            return std::stoll(match[1]);
        };
        // Rates are checked against the real gap between the recorded poll times, not the
        // requested 2 seconds. For example, with a 3-second gap, 900 bytes of growth gives 300
        // bytes/s.
        const long long seconds = pollTime(records[1]) - pollTime(records[0]);
        ASSERT_GT(seconds, 0);

        const ProcessResult csv = Run({"show", records[1], "--csv", "-"});
        ASSERT_EQ(csv.exitCode, 0) << csv.err;
        std::istringstream lines(csv.out);
        std::string line;
        std::getline(lines, line);
        int ipv6 = 0;
        int growing = 0;
        while (std::getline(lines, line)) {
            const auto f = CsvFields(line);
            ASSERT_EQ(f.size(), 18u) << line;
            // Only rows whose column 4 holds an IPv6 address are checked. Column 8 must then be
            // IPv6 as well, and one of the two addresses must lie in 2001:db8:.
            if (f[4].find(':') == std::string::npos) continue;
            ++ipv6;
            EXPECT_NE(f[8].find(':'), std::string::npos) << line;
            EXPECT_TRUE(f[4].starts_with("2001:db8:") || f[8].starts_with("2001:db8:"))
                << "an inside host of the unit's network, as printed: " << line;
            const std::uint64_t rateIn = CsvNumber(f[12]), cumIn = CsvNumber(f[14]);
            const std::uint64_t rateOut = CsvNumber(f[13]), cumOut = CsvNumber(f[15]);
            EXPECT_EQ(rateIn, cumIn / static_cast<std::uint64_t>(seconds)) << line;
            EXPECT_EQ(rateOut, cumOut / static_cast<std::uint64_t>(seconds)) << line;
            growing += rateIn + rateOut > 0 ? 1 : 0;
        }
        // Expects more than two IPv6 rows, and at least one of them must have grown between the
        // polls.
        EXPECT_GT(ipv6, 2) << csv.out;
        EXPECT_GT(growing, 0) << csv.out;
        // The IPv6 list command is checked only for the "fortigate" personality, whose command
        // text this transcript shows.
        if (fortigate) {
            EXPECT_THAT(sim.Transcript(), HasSubstr("line=\"diagnose sys session6 list\""));
        }
    }
}

TEST_F(PollCliTest, HostKeysAreListedForgottenAndAnUnreadableFileRefusesTheLogin)
{
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), "Pw-s3cret");
    // The first poll records the host key it meets, and the list below shows that key.
    ASSERT_EQ(Run({"poll", "--profile", "lab"}).exitCode, 0);
    const std::string entry = "127.0.0.1:" + sim.Port();

    const ProcessResult listed = Run({"known-hosts", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // Exactly one line: the host:port entry, the key type, and a SHA256 fingerprint.
    EXPECT_THAT(listed.out, ::testing::MatchesRegex(entry + " ssh-ed25519 SHA256:[A-Za-z0-9+/]+\n"));
    const ProcessResult forgotten = Run({"known-hosts", "forget", entry});
    ASSERT_EQ(forgotten.exitCode, 0) << forgotten.err;
    EXPECT_EQ(forgotten.out,
              "Forgot the SSH host key of " + entry + "; the next connection records the key it meets.\n");
    EXPECT_EQ(Run({"known-hosts", "list"}).out, "");
    // Forgetting an entry that is already gone exits with 1. An address without its port names no
    // stored entry either, so it also exits with 1.
    const ProcessResult again = Run({"known-hosts", "forget", entry});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.err, HasSubstr("No SSH host key is recorded for " + entry));
    EXPECT_EQ(Run({"known-hosts", "forget", "127.0.0.1"}).exitCode, 1);

    // A folder in the file's place: every SSH login is refused, naming the file and why.
    const auto file = DataDir() / "QuillmartenKnownHosts.txt";
    // Puts a folder where the known-hosts file was, so the file cannot be read.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    const ProcessResult refused = Run({"poll", "--profile", "lab"});
    EXPECT_EQ(refused.exitCode, 1);
    const std::string reason =
        "The SSH known-hosts file " + file.string() + " cannot be read (it is a folder, not a file)";
    EXPECT_THAT(refused.err, HasSubstr(reason));
    // The password was sent for the first poll only.
    const std::string transcript = sim.Transcript();
    // find equal to rfind means "ssh password" appears at most once, so the refused poll never
    // reached the point of sending a password.
    EXPECT_EQ(transcript.find("ssh password"), transcript.rfind("ssh password")) << transcript;
    const ProcessResult list = Run({"known-hosts", "list"});
    EXPECT_EQ(list.exitCode, 1);
    // list fails with the same reason, and the folder is left in place rather than removed or
    // replaced.
    EXPECT_THAT(list.err, HasSubstr(reason));
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(PollCliTest, TelnetIsNamedForWhatItIs)
{
    // The exact warning that must appear on standard error whenever a Telnet profile is saved or
    // used.
    const std::string warning =
        "quillmarten-cli: warning: profile lab uses Telnet, which sends the login name and the passwords across the "
        "network in clear text; SSH is recommended.\n";
    const ProcessResult set = Run({"profile", "set", "lab", "--firewall", "fortigate", "--address", "127.0.0.1",
                                   "--protocol", "telnet", "--port", "1", "--login", "admin", "--password-stdin"},
                                  "Pw-s3cret\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // EXPECT_EQ, not HasSubstr: saving the profile prints nothing on standard error beyond the
    // warning.
    EXPECT_EQ(set.err, warning);
    // Nothing listens on port 1: the warning comes before the connection fails.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"poll", "--profile", "lab"}, {"monitor", "--profile", "lab", "--duration", "1"}}) {
        const ProcessResult run = Run(command);
        EXPECT_THAT(run.err, ::testing::StartsWith(warning)) << command[0];
    }
    // Switching the same profile to SSH changes only the protocol and prints no warning.
    const ProcessResult ssh = Run({"profile", "set", "lab", "--protocol", "ssh"});
    EXPECT_EQ(ssh.err, "");
}

// Two programs recording one unit under one profile into one store at the same time (the
// window and a headless monitor, or two monitors): every poll of both is kept, under a name
// of its own, and nothing unfinished is left behind.
TEST_F(PollCliTest, TwoRecordersOfTheSameUnitAndProfileKeepEveryPoll)
{
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), "Pw-s3cret");

    // Each of the two concurrent runs makes 4 polls, one second apart.
    constexpr int kPolls = 4;
    const std::vector<std::string> poll{"poll", "--profile", "lab", "--count", std::to_string(kPolls), "--interval", "1"};
    ProcessResult runs[2];
    {
        // The jthread joins when the block ends, so both runs have finished before any check. One
        // run goes on the new thread and the other on this one.
        std::jthread second([&] { runs[1] = Run(poll); });
        runs[0] = Run(poll);
    }
    std::set<std::string> recorded;
    // Every output line must be a poll line. A failed insert into the set means both runs printed
    // the same record path.
    const std::regex line("poll [0-9]+: .* record (.+\\.qmr)");
    for (const ProcessResult& run : runs) {
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::istringstream lines(run.out);
        for (std::string text; std::getline(lines, text);) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(text, match, line)) << text;
            EXPECT_TRUE(recorded.insert(match[1]).second) << "recorded twice: " << match[1];
        }
    }
    // 8 distinct printed paths, 8 .qmr files on disk, and no .tmp file left over. Each record must
    // then open with show --header.
    EXPECT_EQ(recorded.size(), 2u * kPolls);
    EXPECT_EQ(StoreFiles(".qmr").size(), 2u * kPolls);
    EXPECT_TRUE(StoreFiles(".tmp").empty());
    for (const std::string& file : recorded) {
        const ProcessResult shown = Run({"show", file, "--header"});
        EXPECT_EQ(shown.exitCode, 0) << file << ": " << shown.err;
    }
}

// A FortiGate that asks for a token after the password: the token comes from standard input
// with --token-stdin; with no terminal and no --token-stdin the login fails with the reason,
// for a poll as for a headless monitor.
TEST_F(PollCliTest, FortiGateTokenFromStandardInputOrTheLoginFailsWithTheReason)
{
    // The simulator's fault option makes the unit ask for a token after the password. Telnet is
    // used here.
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate", "--telnet-port", "0", "--fault", "token=424242"});
    ASSERT_FALSE(sim.TelnetPort().empty());
    SetProfile(sim.TelnetPort(), "Pw-s3cret", "telnet");

    // --token-stdin reads the token from standard input, and the token must never appear in the
    // transcript.
    const ProcessResult poll = Run({"poll", "--profile", "lab", "--count", "1", "--token-stdin"}, "424242\n");
    EXPECT_EQ(poll.exitCode, 0) << poll.err;
    EXPECT_THAT(poll.out, HasSubstr("poll 1: "));
    EXPECT_THAT(sim.Transcript(), Not(HasSubstr("424242")));

    for (const std::vector<std::string>& command : {std::vector<std::string>{"poll", "--profile", "lab"},
                                                     std::vector<std::string>{"monitor", "--profile", "lab",
                                                                              "--duration", "30"}}) {
        SCOPED_TRACE(command.front());
        // With no terminal and no --token-stdin, both a poll and a 30-second monitor must fail
        // with a message naming the token request.
        const ProcessResult headless = RunDetached(command);
        EXPECT_NE(headless.exitCode, 0);
        EXPECT_THAT(headless.err, HasSubstr("asks for a token"));
    }
}

TEST_F(PollCliTest, WrongPasswordExitsWithTheReason)
{
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), "not-the-password");
    // A wrong password must give a nonzero exit, the authentication reason, and nothing on
    // standard output.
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
    // Record interval 1 makes each poll a recorded one. AutoExportFeature 1 is what makes the CSV
    // files beside the records that are checked below.
    ASSERT_EQ(Run({"profile", "set", "lab", "--record-interval", "1"}).exitCode, 0);
    ASSERT_EQ(Run({"config", "set", "AutoExportFeature", "1"}).exitCode, 0);

    // The monitor stops after 2 polls, or after 120 seconds at most.
    const ProcessResult monitor = Run({"monitor", "--profile", "lab", "--polls", "2", "--duration", "120"});
    ASSERT_EQ(monitor.exitCode, 0) << monitor.err;
    // The first poll of the connection has no rates yet: its bandwidth and top ports read
    // "-/-", not 0/0 and the lowest ports.
    const std::regex status(
        "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} sessions ([0-9]+)/([0-9]+) in/out (-/-|[0-9,]+/[0-9,]+) kbit/s top port "
        "(-/-|[0-9]+/[0-9]+)");
    // Lines of standard error that are not status lines are skipped. Groups 3 and 4 are the
    // bandwidth and the top port, and group 2 is a session count that must be above zero.
    std::istringstream lines(monitor.err);
    std::vector<std::string> bandwidths;
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, status)) continue;
        bandwidths.push_back(std::string(match[3]) + " " + std::string(match[4]));
        EXPECT_GT(std::stoi(match[2]), 0) << text;
    }
    ASSERT_GE(bandwidths.size(), 2u) << monitor.err;
    EXPECT_EQ(bandwidths[0], "-/- -/-") << monitor.err;
    EXPECT_THAT(bandwidths[1], Not(HasSubstr("-/-"))) << monitor.err;
    std::size_t records = 0;
    // In the record tree, folders must be 0700 and each record 0600.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DataDir() / "RecordedData")) {
        if (entry.is_directory()) {
            EXPECT_EQ(qm::testing::FileMode(entry.path()), 0700) << entry.path();
        }
        if (entry.path().extension() != ".qmr") continue;
        ++records;
        // The monitor's records are their owner's alone.
        EXPECT_EQ(qm::testing::FileMode(entry.path()), 0600) << entry.path();
        // Automatic export: each recorded poll's live sessions beside its record.
        std::filesystem::path csv = entry.path();
        csv.replace_extension(".csv");
        EXPECT_EQ(qm::testing::FileMode(csv), 0600) << csv;
        const std::string exported = ReadWholeFile(csv);
        // The exported header must match this text exactly, including its spelling.
        EXPECT_THAT(exported, ::testing::StartsWith("\"Direction\",\"Service/Desintation Port Number\"")) << csv;
        // More than 10 newlines means the export holds more than the header.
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
    // After SIGINT the monitor must exit with 0, print the closing message, and leave at least one
    // status line.
    EXPECT_EQ(monitor.exitCode, 0) << monitor.err;
    EXPECT_THAT(monitor.err, HasSubstr("Application closed by signal"));
    EXPECT_THAT(monitor.err, HasSubstr(" sessions "));
}

TEST_F(PollCliTest, UnknownProfileIsRefused)
{
    // An unknown profile is refused with exit code 2, the code also used for the missing capture
    // file.
    const ProcessResult poll = Run({"poll", "--profile", "nosuch"});
    EXPECT_EQ(poll.exitCode, 2);
    EXPECT_THAT(poll.err, HasSubstr("no connection profile named nosuch"));
}

}  // namespace
