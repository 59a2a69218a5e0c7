// quillmarten-cli monitor left running as an operator leaves it: against the simulator
// program, with a record store that fills up or goes away, a firewall that drops the
// connection in the middle of a listing or goes away, signals at awkward moments, and alert
// mail to a real SMTP server on loopback.

#include "ServedSimulator.h"
#include "alerts/HttpTestServer.h"
#include "alerts/SmtpTestServer.h"
#include "testsupport/ProcessRunner.h"
#include "testsupport/SilentListener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qm::testing::ProcessResult;
using qm::testing::ReadWholeFile;
using qm::testing::RunningProgram;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using qm::testing::ServedSimulator;
using qm::testing::SilentListener;
using qm::testing::SmtpTestServer;
using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";

// The lines of a text that contain part.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

// The time of a debug-log line, "[13-Dec-26 07:16:09] ...", in seconds since 1970 (UTC
// stands for local time; only differences are used).
std::optional<std::int64_t> LogLineTime(const std::string& line)
{
    std::tm when{};
    if (line.size() < 20 || line[0] != '[' || ::strptime(line.c_str() + 1, "%d-%b-%y %H:%M:%S", &when) == nullptr)
        return std::nullopt;
    return static_cast<std::int64_t>(::timegm(&when));
}

// How a program ended after a signal: its status (none if it did not end) and how long it
// took to end.
struct Ending {
    std::optional<int> status;
    std::chrono::milliseconds took{0};
};

Ending SignalAndWait(RunningProgram& program, int signal)
{
    const auto signalled = std::chrono::steady_clock::now();
    program.Signal(signal);
    Ending ending;
    ending.status = program.WaitExit(30s);
    ending.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    return ending;
}

class MonitorCommandTest : public ::testing::Test {
protected:
    std::filesystem::path DataDir() const { return home_.Path() / "data"; }
    std::map<std::string, std::string> Environment() const
    {
        return {{"QM_DATA_DIR", DataDir().string()}, {"QM_CONFIG_DIR", (home_.Path() / "config").string()}};
    }
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        return RunProgram(kCli, arguments, Environment(), input);
    }
    void RunOk(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        const ProcessResult result = Run(arguments, input);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // The connection profile "lab" for the simulator on port, and further profile options.
    void SetProfile(const std::string& port, std::vector<std::string> options = {})
    {
        std::vector<std::string> arguments{"profile", "set",  "lab",      "--firewall",        "fortigate",
                                           "--address", "127.0.0.1", "--port", port, "--login", "admin",
                                           "--password-stdin"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        RunOk(arguments, "Pw-s3cret\n");
    }
    std::unique_ptr<RunningProgram> StartMonitor(std::vector<std::string> options = {})
    {
        std::vector<std::string> arguments{"monitor", "--profile", "lab"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<RunningProgram>(kCli, arguments, Environment(),
                                                home_.Path() / ("monitor-" + std::to_string(++runs_) + ".err"));
    }
    std::string DebugLog() const { return ReadWholeFile(DataDir() / "QuillmartenDebug.txt"); }
    std::string AlertLog() const { return ReadWholeFile(DataDir() / "QuillmartenAlert.txt"); }
    // What the log says after the last line that contains mark.
    std::string DebugLogAfter(const std::string& mark) const
    {
        const std::string log = DebugLog();
        const std::size_t at = log.rfind(mark);
        return at == std::string::npos ? std::string() : log.substr(at + mark.size());
    }
    static std::size_t RecordFiles(const std::filesystem::path& root)
    {
        std::size_t count = 0;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(root, error), end; !error && entry != end;
             entry.increment(error))
            if (entry->path().extension() == ".qmr") ++count;
        return count;
    }

    ScratchFolder home_;
    int runs_ = 0;
};

// A small file system of its own for the record store, mounted for the test; no value (and
// why) where the test may not mount one.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::filesystem::path& mountPoint) : mountPoint_(mountPoint)
    {
        std::filesystem::create_directories(mountPoint_);
        if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=256k") == 0) mounted_ = true;
        else error_ = std::string("cannot mount a small tmpfs (needs root): ") + std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }
    // Writes until the file system refuses more.
    void Fill() const
    {
        std::ofstream filler(mountPoint_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    void Free() const { std::filesystem::remove(mountPoint_ / "filler"); }

private:
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    std::string error_;
};

// The record store first cannot take a record (a full file system where the test may mount
// one, else a file standing where the store's folder must go), then takes them again, then
// is removed while the monitor runs: every poll is made on schedule, the unrecorded ones are
// told with their reason and counted, and --polls counts polls made.
TEST_F(MonitorCommandTest, RecordsThatCannotBeWrittenNeverStopThePolls)
{
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), {"--record-interval", "1"});

    const auto mountPoint = home_.Path() / "store";
    SmallFileSystem small(mountPoint);
    std::filesystem::path storeRoot = mountPoint;
    std::string expectedReason = "No space left on device";
    if (small.Mounted()) {
        small.Fill();
    } else {
        // Without the right to mount: a file where the store's folder must be made.
        std::cout << "[          ] full disk not tried: " << small.Error() << "; a blocked folder instead\n";
        storeRoot = mountPoint / "blocked" / "RecordedData";
        qm::testing::WriteWholeFile(mountPoint / "blocked", "not a folder");
        expectedReason = "Not a directory";
    }
    RunOk({"config", "set", "QMRDataLocation", storeRoot.string()});

    constexpr int kPolls = 8;
    auto monitor = StartMonitor({"--polls", std::to_string(kPolls), "--duration", "120"});
    ASSERT_TRUE(monitor->WaitForErr(" Recording failed: ", 2)) << monitor->Err();
    if (small.Mounted()) small.Free();
    else std::filesystem::remove(mountPoint / "blocked");
    ASSERT_TRUE(monitor->WaitForErr(" sessions ", 1)) << monitor->Err();
    // The store goes away under the running monitor: the next polls make it again.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(storeRoot, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    const auto status = monitor->WaitExit(120s);
    ASSERT_TRUE(status.has_value()) << monitor->Err();
    EXPECT_EQ(*status, 0) << monitor->Err();

    const std::string err = monitor->Err();
    const auto failures = LinesWith(err, " Recording failed: ");
    ASSERT_GE(failures.size(), 2u) << err;
    EXPECT_THAT(failures.front(), HasSubstr(expectedReason));
    EXPECT_THAT(failures.front(), HasSubstr("(polls not recorded so far: 1)"));
    std::smatch ended;
    ASSERT_TRUE(std::regex_search(err, ended, std::regex("Run ended: polls made ([0-9]+), not recorded ([0-9]+)")))
        << err;
    EXPECT_GE(std::stoi(ended[1]), kPolls);
    EXPECT_EQ(std::stoul(ended[2]), failures.size());
    EXPECT_GE(RecordFiles(storeRoot), 1u) << "nothing recorded after the store was removed";
    EXPECT_THAT(DebugLog(), HasSubstr("Recording resumed; polls not recorded in this run: "));
}

// A firewall that cuts the connection in the middle of every listing: each loss is followed
// by the first reconnect attempt a second later. When the firewall is gone for good, the
// monitor waits for the next point of the schedule, and a signal then ends it at once
// without a further attempt.
TEST_F(MonitorCommandTest, ListingCutOffIsRetriedAtOnceAndASignalEndsTheReconnectWait)
{
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate", "--fault", "drop-after-bytes=3000"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), {"--auto-reconnect", "1"});

    auto monitor = StartMonitor();
    ASSERT_TRUE(monitor->WaitForErr(" Connection lost", 3)) << monitor->Err();
    const std::string log = DebugLog();
    const auto losses = LinesWith(log, "connection closed during the poll");
    const auto attempts = LinesWith(log, "Auto Reconnecting after 1 seconds");
    ASSERT_GE(losses.size(), 2u) << log;
    ASSERT_GE(attempts.size(), 2u) << log;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto lost = LogLineTime(losses[i]);
        const auto attempt = LogLineTime(attempts[i]);
        ASSERT_TRUE(lost && attempt) << losses[i] << " / " << attempts[i];
        EXPECT_LE(*attempt - *lost, 2) << losses[i] << "\n" << attempts[i];
    }

    sim.Stop();
    ASSERT_TRUE(monitor->WaitForErr(" Delayed reconnect")) << monitor->Err();
    std::this_thread::sleep_for(1500ms);  // waiting for the schedule's next point, 30 s after the loss
    const Ending ending = SignalAndWait(*monitor, SIGINT);
    ASSERT_TRUE(ending.status.has_value());
    EXPECT_EQ(*ending.status, 0) << monitor->Err();
    EXPECT_LT(ending.took, 2s) << ending.took.count() << " ms";
    EXPECT_THAT(monitor->Err(), HasSubstr("Application closed by signal"));
    const std::string afterSignal = DebugLogAfter("Application closed by signal");
    EXPECT_THAT(afterSignal, Not(HasSubstr("Auto Reconnecting")));
    EXPECT_THAT(afterSignal, Not(HasSubstr("Connect error")));
}

// A firewall that takes the connection and never greets: the login would wait for its
// time-out, but a signal ends the run at once, as a success. Meanwhile the console tells of
// a newer version the product web site offers, and the exit report reaches the site in its
// days-hours-minutes-seconds form.
TEST_F(MonitorCommandTest, SignalDuringALoginThatHangsEndsTheRunAtOnce)
{
    const qm::testing::HttpTestServer site(home_.Path() / "site");
    ASSERT_EQ(site.Error(), "");
    site.SetVersionPage("<html>Release:9.99b991231 Beta:0.01b000101</html>");
    RunOk({"config", "set", "ProductWebSite", site.Site()});
    RunOk({"config", "set", "MiscAutoUpdateCheck", "1"});
    const SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    SetProfile(std::to_string(silent.Port()), {"--socket-timeout", "40"});
    auto monitor = StartMonitor();
    ASSERT_TRUE(monitor->WaitForErr(" Connecting")) << monitor->Err();
    ASSERT_TRUE(monitor->WaitForErr("The following official release is available: 9.99 b991231")) << monitor->Err();
    EXPECT_THAT(monitor->Err(), HasSubstr(" Quillmarten Upgrade Check: You are using Quillmarten version: "));
    std::this_thread::sleep_for(500ms);
    const Ending ending = SignalAndWait(*monitor, SIGTERM);
    ASSERT_TRUE(ending.status.has_value());
    EXPECT_EQ(*ending.status, 0) << monitor->Err();
    EXPECT_LT(ending.took, 2s) << ending.took.count() << " ms";
    EXPECT_THAT(monitor->Err(), Not(HasSubstr("cannot connect")));
    const auto requests = site.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& path) {
        return std::regex_search(path, std::regex("/Exit=0-00-00-[0-9]{2}$"));
    })) << ::testing::PrintToString(requests);
}

// The global default filter profile applies as in the window: the sessions count is the
// filtered one and its filter-match alert mails, without pausing the polls shown. With the
// mail server unreachable, a signal leaves the alert mail its grace and a second signal
// gives it up; and a firewall lost with AutoReconnect off ends the run with status 3.
TEST_F(MonitorCommandTest, GlobalFilterProfileMailsItsMatchAndTheEndsOfARunAreTold)
{
    const SmtpTestServer server(home_.Path() / "smtp", {});
    ASSERT_EQ(server.Error(), "");
    ServedSimulator sim(home_.Path(), {"--firewall", "fortigate"});
    ASSERT_FALSE(sim.Port().empty());
    SetProfile(sim.Port(), {"--record-interval", "1", "--auto-reconnect", "0"});
    RunOk({"filter", "set", "web", "--filter-port", "80"});
    // The filter-match alert is switched on by hand in the settings file.
    const auto settingsFile = home_.Path() / "config" / "settings.ini";
    std::string settings = ReadWholeFile(settingsFile);
    const std::string section = "[QM-Filters\\web]\n";
    ASSERT_NE(settings.find(section), std::string::npos) << settings;
    settings.replace(settings.find(section), section.size(), section + "AlertOnFilterMatchEnabled=1\n");
    qm::testing::WriteWholeFile(settingsFile, settings);
    RunOk({"config", "set", "DefaultSessionFilterProfile", "web"});
    RunOk({"config", "set", "SMTPEmailFrom", "monitor@example.test"});
    RunOk({"config", "set", "SMTPEmailTo", "ops@example.test"});

    // Mail to a port where nothing listens: the first send fails and waits to be tried again.
    int closedPort = 0;
    {
        const SilentListener taken;  // a free port, closed again at once
        closedPort = taken.Port();
    }
    RunOk({"config", "set", "SMTPServer", "127.0.0.1:" + std::to_string(closedPort)});
    {
        auto monitor = StartMonitor();
        ASSERT_TRUE(monitor->WaitForErr("Session filter matched: D=* S/DP=80")) << monitor->Err();
        for (int wait = 0; wait < 3000 && DebugLog().find("Email send attempt 1 of 3 failed") == std::string::npos;
             ++wait)
            std::this_thread::sleep_for(10ms);
        monitor->Signal(SIGINT);
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(monitor->Running()) << "the waiting alert mail got no grace";
        const Ending ending = SignalAndWait(*monitor, SIGINT);  // the second signal
        ASSERT_TRUE(ending.status.has_value());
        EXPECT_EQ(*ending.status, 0) << monitor->Err();
        EXPECT_LT(ending.took, 2s) << ending.took.count() << " ms";
        EXPECT_THAT(monitor->Err(), HasSubstr("alert e-mails not sent 1"));
        EXPECT_THAT(AlertLog(), HasSubstr("the program ended before 1 email was sent"));
    }

    RunOk({"config", "set", "SMTPServer", server.Server()});
    auto monitor = StartMonitor();
    for (int wait = 0; wait < 6000 && !server.Mail(1); ++wait) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(server.Mail(1)) << monitor->Err();
    EXPECT_EQ(ReadWholeFile(*server.Mail(1) / "subject"), "[Quillmarten Alert] lab - Filter Matched");
    // The view is not held by the match: polls go on being shown, filtered.
    const std::size_t shownAtMail = LinesWith(monitor->Err(), " sessions ").size();
    ASSERT_TRUE(monitor->WaitForErr(" sessions ", shownAtMail + 2)) << monitor->Err();
    const std::regex counts(" sessions ([0-9]+)/([0-9]+) ");
    for (const std::string& line : LinesWith(monitor->Err(), " sessions ")) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(line, match, counts)) << line;
        EXPECT_LT(std::stoi(match[1]), std::stoi(match[2])) << line;
    }
    EXPECT_FALSE(server.Mail(2).has_value()) << "one mail per run of matching polls";

    sim.Stop();
    const auto status = monitor->WaitExit(60s);
    ASSERT_TRUE(status.has_value()) << monitor->Err();
    EXPECT_EQ(*status, 3) << monitor->Err();
    EXPECT_THAT(monitor->Err(), HasSubstr("quillmarten-cli: the connection to 127.0.0.1 was lost and AutoReconnect is off: "));
    EXPECT_THAT(AlertLog(), HasSubstr("Filter Matched: D=* S/DP=80 SIP=* SP=* DIP=* IPP=* PID=*"));
}

// Only the commands that raise or manage alerts write the alert log; the exit statuses are
// in the monitor's help.
TEST_F(MonitorCommandTest, ReadOnlyCommandsLeaveTheAlertLogAloneAndHelpNamesTheExitStatuses)
{
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"config"}, {"profile", "list"}, {"filter", "list"}}) {
        RunOk(command);
        EXPECT_FALSE(std::filesystem::exists(DataDir() / "QuillmartenAlert.txt")) << command.front();
    }
    EXPECT_THAT(DebugLog(), HasSubstr("Library SSH:libssh "));
    EXPECT_THAT(DebugLog(), HasSubstr("Library SMTP:libcurl/"));
    RunOk({"alert", "list"});
    EXPECT_THAT(AlertLog(), HasSubstr(" startup\n\n"));

    const ProcessResult help = Run({"monitor", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("Exit status: 0 the run ended by --polls, --duration, SIGINT or SIGTERM"));
    EXPECT_THAT(help.out, HasSubstr("3 the connection to the firewall was lost"));
    EXPECT_THAT(help.out, HasSubstr("--mail-grace"));
}

}  // namespace
