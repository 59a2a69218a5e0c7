// Logging in to and polling the simulated units end to end, over SSH and Telnet: the
// commands the firewall receives, the records written, and the failures that must end
// with a closed connection or a failed poll rather than a hang or a wrong record.

#include "ConnectionControlTestSupport.h"

#include "support/HarrowUtils.h"
#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <sstream>

namespace qm::testing {
namespace {

using fwsim::Personality;

// One case per simulated unit: the firewall personality to mimic, Telnet instead of SSH, and the
// listing command each poll must send once.
struct UnitCase {
    const char* name;
    Personality personality;
    bool telnet;
    const char* sessionCommand;  // the listing command every poll must send
};

class PollEndToEndTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(PollEndToEndTest, LogsInPollsTwiceAndRecordsEachPoll)
{
    const UnitCase& unit = GetParam();
    SimulatedUnit sim(unit.personality);
    // The second argument marks a FortiGate run and the third selects Telnet; both follow the
    // case.
    MonitorRun run(sim, unit.personality == Personality::FortiGate, unit.telnet);

    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    // By the time login returns, the unit's host name has been read into the run's data.
    EXPECT_STRNE(run.data.unit.hostName, "");
    for (int poll = 1; poll <= 2; ++poll) {
        // Each poll must succeed, find live sessions and leave a record; two polls therefore give
        // two records.
        const PollResult result = run.Poll();
        ASSERT_TRUE(result.Succeeded()) << "poll " << poll << ": " << result.message;
        EXPECT_GT(run.data.LiveCount(), 0);
        EXPECT_TRUE(run.recorder->LastPollRecorded()) << run.recorder->LastError();
    }
    EXPECT_EQ(run.RecordCount(), 2u);
    run.Session().Disconnect();

    const auto lines = sim.Lines();
    // An empty download filter leaves a blank after the Cisco command.
    const auto isSessionCommand = [&](std::string line) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Trailing blanks are stripped before the comparison, so "show conn " matches "show conn".
        return line == unit.sessionCommand;
    };
    // One listing per poll: a repeated or missing listing command shows up as a count other than
    // 2.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isSessionCommand), 2) << unit.sessionCommand;
    EXPECT_EQ(sim.Transcript().DestructiveCount(), 0);
    for (const auto& line : lines) {
        // Neither the login password nor the enable password may appear in any line the unit
        // recorded.
        EXPECT_EQ(line.find(kSimPassword), std::string::npos);
        EXPECT_EQ(line.find(kSimEnablePassword), std::string::npos);
    }
    // Command output stays private to the user.
    struct stat info{};
    // FortiGate units write their listing to the unit session capture; the other personalities
    // write to the PIX connection capture.
    const char* sessionFile = unit.personality == Personality::FortiGate ? kUnitSessionFile : kPixConnectionFile;
    ASSERT_EQ(::stat(run.settings.capture.PathOf(sessionFile).c_str(), &info), 0);
    // 0600 means owner read and write only; group and others get nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The second poll rotated the first one's listing.
    EXPECT_TRUE(std::filesystem::exists(run.settings.capture.PathOf(
        unit.personality == Personality::FortiGate ? kUnitSessionLastFile : kPixConnectionLastFile)));
}

// Seven cases over five personalities. Asa7 lists without "detail long", and PIX and FWSM use the
// short "show conn". The lambda names each instance after its case's name.
INSTANTIATE_TEST_SUITE_P(
    Units, PollEndToEndTest,
    ::testing::Values(UnitCase{"FortiGateSsh", Personality::FortiGate, false, "diag sys session list"},
                      UnitCase{"FortiGateTelnet", Personality::FortiGate, true, "diag sys session list"},
                      UnitCase{"Asa8Ssh", Personality::Asa8, false, "show conn all detail long"},
                      UnitCase{"Asa7Ssh", Personality::Asa7, false, "show conn all"},
                      UnitCase{"Asa8Telnet", Personality::Asa8, true, "show conn all detail long"},
                      UnitCase{"PixTelnet", Personality::Pix, true, "show conn"},
                      UnitCase{"FwsmSsh", Personality::Fwsm, false, "show conn"}),
    [](const ::testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.name); });

TEST(FortiGatePollTest, NeverClearsSessionsAndAppliesTheDownloadFilterJustBeforeTheList)
{
    SimulatedUnit sim(Personality::FortiGate);
    MonitorRun run(sim, true, false);
    run.settings.profile.downloadFilter = "diagnose sys session filter dport 443";
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    ASSERT_TRUE(run.Poll().Succeeded());

    const auto lines = sim.Lines();
    // The sport filter line marks the reset step of the poll. The download filter and the list are
    // searched for only after it, and a result equal to lines.size() is read as "never sent".
    const std::size_t reset = IndexOf(lines, "diagnose sys session filter sport 51287");
    const std::size_t filter = IndexOf(lines, run.settings.profile.downloadFilter, reset);
    const std::size_t list = IndexOf(lines, "diag sys session list", reset);
    ASSERT_LT(list, lines.size());
    EXPECT_LT(reset, filter);
    EXPECT_LT(filter, list);
    // No filter clear between the download filter and the list.
    EXPECT_EQ(IndexOf(lines, "diagnose sys session filter clear", filter), lines.size());
    // The session clear command must never reach the unit during a poll.
    EXPECT_EQ(IndexOf(lines, "diagnose sys session clear"), lines.size());
    EXPECT_EQ(sim.Transcript().DestructiveCount(), 0);
}

TEST(FortiGatePollTest, MultiLineDownloadFilterKeepsTheSequenceInStep)
{
    SimulatedUnit sim(Personality::FortiGate);
    MonitorRun run(sim, true, false);
    // The "|" separates two filter commands, which are sent as separate lines.
    run.settings.profile.downloadFilter = "diagnose sys session filter dport 443|diagnose sys session filter proto 6";
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    for (int poll = 0; poll < 2; ++poll) ASSERT_TRUE(run.Poll().Succeeded());
    const auto lines = sim.Lines();
    // Each poll: the second filter line, then the list; never a command sent out of turn.
    const std::size_t second = IndexOf(lines, "diagnose sys session filter proto 6");
    // The list must come right after the last filter line; any line in between would mean the
    // command sequence fell out of step.
    EXPECT_EQ(IndexOf(lines, "diag sys session list", second), second + 1);
    EXPECT_EQ(run.RecordCount(), 2u);
}

// The IPv6 sessions: the read-only list asked for after the session list into a capture of
// its own, tracked and recorded with the others; a unit without it is polled as before.
TEST(FortiGatePollTest, AsksForTheIPv6ListIntoItsOwnCaptureUnlessTheUnitRefusesIt)
{
    {
        SimulatedUnit sim(Personality::FortiGate, {}, 400);
        MonitorRun run(sim, true, false);
        ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
        for (int poll = 0; poll < 2; ++poll) ASSERT_TRUE(run.Poll().Succeeded());
        const auto lines = sim.Lines();
        const std::size_t list = IndexOf(lines, "diag sys session list");
        // The IPv6 list is asked for after the IPv4 list, once in each of the two polls.
        EXPECT_LT(list, IndexOf(lines, "diagnose sys session6 list", list));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "diagnose sys session6 list"), 2);
        EXPECT_GT(run.data.liveList.IPv6Count(), 0u);
        // Both address families are present: some of the live sessions are IPv6, but not all of
        // them.
        EXPECT_LT(run.data.liveList.IPv6Count(), run.data.liveList.size());
        // The IPv6 listing has its own capture, rotated by the second poll just as the IPv4 one
        // is.
        EXPECT_TRUE(std::filesystem::exists(run.settings.capture.PathOf(kUnitSession6File)));
        EXPECT_TRUE(std::filesystem::exists(run.settings.capture.PathOf(kUnitSession6LastFile)));
        std::ifstream record(run.recorder->LastWritten(), std::ios::binary);
        std::string magic(9, '\0');
        record.read(magic.data(), 9);
        EXPECT_EQ(magic, "QMR:00212");
        EXPECT_EQ(sim.Transcript().DestructiveCount(), 0);
    }
    // Second part: a unit that rejects the IPv6 command, reached over Telnet.
    SimulatedUnit sim(Personality::FortiGate, SimulatedUnit::Faults("no-ipv6"), 400);
    MonitorRun run(sim, true, true);
    LogCapture log(run.folder.Path());
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    for (int poll = 0; poll < 3; ++poll) ASSERT_TRUE(run.Poll().Succeeded());
    const auto lines = sim.Lines();
    // After the first refusal the connection stops asking, so only one IPv6 request appears while
    // all three IPv4 lists are sent.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "diagnose sys session6 list"), 1) << "asked once per connection";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "diag sys session list"), 3);
    EXPECT_EQ(run.data.liveList.IPv6Count(), 0u);
    EXPECT_EQ(run.RecordCount(), 3u);
    // A refused list leaves no IPv6 capture behind.
    EXPECT_FALSE(std::filesystem::exists(run.settings.capture.PathOf(kUnitSession6File)));
    const std::string text = log.DebugText();
    const std::string refused = "FortiGate refused the IPv6 session list; this connection polls without it: ";
    const std::size_t at = text.find(refused);
    ASSERT_NE(at, std::string::npos) << text;
    // Searching again from just past the first match checks that the refusal is logged only once.
    EXPECT_EQ(text.find(refused, at + 1), std::string::npos) << "logged once";
    // The unit's own error text follows the logged reason.
    EXPECT_NE(text.find("command parse error before 'session6'", at), std::string::npos);
}

TEST(FortiGatePollTest, NamedVdomIsEditedInsteadOfRoot)
{
    // The simulated unit has a single VDOM, vd1.
    SimulatedUnit sim(Personality::FortiGate, {}, 40, {"vd1"});
    MonitorRun run(sim, true, false);
    run.settings.profile.fgtVdom = "vd1";
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    ASSERT_TRUE(run.Poll().Succeeded());
    const auto lines = sim.Lines();
    // The named VDOM is entered, and root never is.
    EXPECT_LT(IndexOf(lines, "edit vd1"), lines.size());
    EXPECT_EQ(IndexOf(lines, "edit root"), lines.size());
}

TEST(FortiGatePollTest, VdomTheUnitDoesNotHaveFailsTheConnectionNamingIt)
{
    SimulatedUnit sim(Personality::FortiGate, {}, 40, {"vd1"});
    MonitorRun run(sim, true, true);
    // vd9 is not among the unit's VDOMs, so the edit fails.
    run.settings.profile.fgtVdom = "vd9";
    FirewallSession& session = run.Session();
    EXPECT_FALSE(session.ConnectAndLogin());
    EXPECT_NE(session.Message().find("no VDOM named \"vd9\""), std::string::npos) << session.Message();
    EXPECT_NE(session.Message().find("Command fail"), std::string::npos) << session.Message();
    // A failed login leaves the session in the connecting state, not a logged-in one.
    EXPECT_EQ(session.State(), kStateConnecting);
    // Nothing was read in the wrong context, and nothing is polled.
    const auto lines = sim.Lines();
    EXPECT_LT(IndexOf(lines, "edit vd9"), lines.size());
    // The interface list is never asked for after the failed edit.
    EXPECT_EQ(IndexOf(lines, "diagnose netlink interface list"), lines.size());
    // A session that never logged in refuses to poll and reports NotReady.
    EXPECT_EQ(run.Poll().status, PollStatus::NotReady);
}

// Every account type and greeting logs in over Telnet as over SSH, each login step waiting
// once for all it accepts, a banner's "#", ">" or "login:" never taken for a prompt.
struct AccountCase {
    const char* name;
    Personality personality;
    bool telnet;
    // Comma-separated simulator faults, parsed by SimulatedUnit::Faults; an empty text means none.
    const char* faults;
    const char* login;         // as stored in the profile
    const char* sentLine;      // the unit must have received this line ("" none)
    const char* neverSent;     // and never this one ("" none)
};

class AccountLoginTest : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountLoginTest, LogsInAndPolls)
{
    const AccountCase& account = GetParam();
    SimulatedUnit sim(account.personality, SimulatedUnit::Faults(account.faults));
    MonitorRun run(sim, account.personality == Personality::FortiGate, account.telnet);
    run.settings.profile.loginName = account.login;
    run.settings.profile.enableUserName = kSimUser;  // asked only under enable-username
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    const PollResult result = run.Poll();
    ASSERT_TRUE(result.Succeeded()) << result.message;
    EXPECT_EQ(run.RecordCount(), 1u);

    const auto lines = sim.Lines();
    // An empty expectation skips the check; testing the first character avoids building a string.
    if (*account.sentLine != '\0') EXPECT_LT(IndexOf(lines, account.sentLine), lines.size()) << account.sentLine;
    if (*account.neverSent != '\0') EXPECT_EQ(IndexOf(lines, account.neverSent), lines.size()) << account.neverSent;
    EXPECT_EQ(sim.Transcript().DestructiveCount(), 0);
}

// Level-15 cases store "admin 15" as the login. The unit must then receive "enable 15", and the
// Telnet cases also check that the raw "admin 15" is never sent. The auto-enable cases expect "no
// pager" and never "enable".
INSTANTIATE_TEST_SUITE_P(
    Accounts, AccountLoginTest,
    ::testing::Values(
        AccountCase{"Asa8TelnetPrivileged", Personality::Asa8, true, "auto-enable", "admin", "no pager", "enable"},
        AccountCase{"Asa8SshPrivileged", Personality::Asa8, false, "auto-enable", "admin", "no pager", "enable"},
        AccountCase{"Asa8TelnetLevel15", Personality::Asa8, true, "", "admin 15", "enable 15", "admin 15"},
        AccountCase{"Asa8SshLevel15", Personality::Asa8, false, "", "admin 15", "enable 15", ""},
        AccountCase{"Asa8TelnetEnableUser", Personality::Asa8, true, "enable-username", "admin", "enable", ""},
        AccountCase{"FortiGateTelnetLevel", Personality::FortiGate, true, "", "admin 15", "config vdom", "admin 15"},
        AccountCase{"Asa8SshBanner", Personality::Asa8, false, "tricky-banner", "admin", "enable", ""},
        AccountCase{"Asa8TelnetBanner", Personality::Asa8, true, "tricky-banner", "admin", "enable", ""},
        AccountCase{"PixTelnetBanner", Personality::Pix, true, "tricky-banner", "admin", "enable", ""},
        AccountCase{"FortiGateSshBanner", Personality::FortiGate, false, "tricky-banner", "admin", "config vdom", ""},
        AccountCase{"FortiGateTelnetBanner", Personality::FortiGate, true, "tricky-banner", "admin", "config vdom", ""},
        AccountCase{"FortiGateTelnetNotices", Personality::FortiGate, true, "access-banner,auto-backup", "admin",
                    "config vdom", ""}),
    [](const ::testing::TestParamInfo<AccountCase>& info) { return std::string(info.param.name); });

// The FortiGate's second factor: the token goes to the unit when someone can give it; a
// login with nobody to ask fails with the reason instead of waiting.
TEST(FortiGateTokenTest, GivenTokenLogsInAndNoTokenSourceFailsClearly)
{
    // The unit demands the token 424242 as a second factor. The same simulator serves both runs
    // below.
    SimulatedUnit sim(Personality::FortiGate, SimulatedUnit::Faults("token=424242"));
    {
        MonitorRun run(sim, true, true);
        int asked = 0;
        // Counts how often login asks for the token; exactly one request is expected.
        run.settings.dialogue.tokenProvider = [&asked]() -> std::optional<std::string> {
            ++asked;
            return "424242";
        };
        ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(run.Poll().Succeeded());
    }
    // No tokenProvider is set in this run, so login must fail with the reason instead of waiting.
    MonitorRun headless(sim, true, true);
    FirewallSession& session = headless.Session();
    EXPECT_FALSE(session.ConnectAndLogin());
    EXPECT_NE(session.Message().find("asks for a token"), std::string::npos) << session.Message();
    EXPECT_EQ(session.State(), kStateConnecting);
}

// What a failed login captured goes, as a run's captures go at its end, unless the log level
// keeps them for inspection.
TEST(FailedLoginTest, CaptureFilesAreRemovedUnlessTheLogLevelKeepsThem)
{
    // The interface list is asked for (its capture opened) and never answered.
    SimulatedUnit sim(Personality::FortiGate, SimulatedUnit::Faults("silent-after-command=4"));
    // At LOG_GENERAL the failed login's captures must be removed; at 0xff they must be kept.
    for (const std::int32_t logLevel : {LOG_GENERAL, 0xff}) {
        SCOPED_TRACE(logLevel);
        MonitorRun run(sim, true, false);
        run.settings.profile.switches.logLevel = logLevel;
        EXPECT_FALSE(run.Session().ConnectAndLogin());
        // The interface capture was opened before the unit fell silent, so its presence shows
        // whether the log level kept it.
        EXPECT_EQ(std::filesystem::exists(run.settings.capture.PathOf(kUnitInterfaceFile)), logLevel != LOG_GENERAL);
    }
}

TEST(FortiGatePollTest, ReadOnlyAccountLogsInButItsRefusedListWritesNoRecord)
{
    fwsim::FaultPlan faults;
    // The read-only account can log in, but the unit refuses its session list.
    faults.readOnly = true;
    SimulatedUnit sim(Personality::FortiGate, faults);
    MonitorRun run(sim, true, false);
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    const PollResult result = run.Poll();
    // The refusal counts as a parse failure with the AccessDenied outcome, and no record is
    // written.
    EXPECT_EQ(result.status, PollStatus::ParseFailed);
    EXPECT_EQ(result.parse.outcome, PollOutcome::AccessDenied);
    EXPECT_EQ(run.RecordCount(), 0u);
    EXPECT_EQ(sim.Transcript().DestructiveCount(), 0);
}

TEST(FortiGatePollTest, ActiveActiveClusterAlsoListsTheSubsidiaryUnit)
{
    fwsim::FaultPlan faults;
    faults.haActiveActive = true;
    SimulatedUnit sim(Personality::FortiGate, faults);
    MonitorRun run(sim, true, false);
    // HA monitoring must be on for the subsidiary unit to be visited.
    run.settings.profile.monitorHA = true;
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    const PollResult result = run.Poll();
    ASSERT_TRUE(result.Succeeded()) << result.message;
    const auto lines = sim.Lines();
    // After the manage command, the subsidiary's session list and an exit back must both follow. A
    // single record still covers the whole poll.
    const std::size_t manage = IndexOf(lines, "execute ha manage 1");
    ASSERT_LT(manage, lines.size());
    EXPECT_LT(IndexOf(lines, "diag sys session list", manage), lines.size());
    EXPECT_LT(IndexOf(lines, "exit", manage), lines.size());
    EXPECT_EQ(run.RecordCount(), 1u);
}

struct LoginFailureCase {
    const char* name;
    Personality personality;
    bool telnet;
    const char* messageStart;
};

class LoginFailureTest : public ::testing::TestWithParam<LoginFailureCase> {};

TEST_P(LoginFailureTest, WrongPasswordFailsWithItsMessageAndClosesTheConnection)
{
    const LoginFailureCase& failure = GetParam();
    SimulatedUnit sim(failure.personality);
    MonitorRun run(sim, failure.personality == Personality::FortiGate, failure.telnet);
    run.settings.profile.loginPassword = "wrong-password";
    FirewallSession& session = run.Session();
    EXPECT_FALSE(session.ConnectAndLogin());
    // rfind starting at position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(session.Message().rfind(failure.messageStart, 0), 0u) << session.Message();
    EXPECT_EQ(session.State(), kStateConnecting);
    // After the failure nothing is polled, so no record can appear.
    EXPECT_EQ(run.Poll().status, PollStatus::NotReady);
    EXPECT_EQ(run.RecordCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Units, LoginFailureTest,
    ::testing::Values(LoginFailureCase{"FortiGateSsh", Personality::FortiGate, false, "SSH authentication failed."},
                      LoginFailureCase{"FortiGateTelnet", Personality::FortiGate, true, "Authentication failed."},
                      LoginFailureCase{"Asa8Ssh", Personality::Asa8, false, "SSH authentication failed."},
                      LoginFailureCase{"Asa8Telnet", Personality::Asa8, true, "Telnet authentication failed."}),
    [](const ::testing::TestParamInfo<LoginFailureCase>& info) { return std::string(info.param.name); });

TEST(HostKeyTest, ChangedHostKeyIsRefusedWithTheFingerprint)
{
    SimulatedUnit sim(Personality::FortiGate);
    MonitorRun run(sim, true, false);
    {
        // Writes a known-hosts entry for the simulator's address and port whose fingerprint
        // differs from the key the simulator presents.
        std::ofstream known(run.settings.knownHostsFile);
        known << "127.0.0.1:" << sim.SshPort() << " ssh-ed25519 SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n";
    }
    EXPECT_FALSE(run.Session().ConnectAndLogin());
    EXPECT_NE(run.Session().Message().find("SHA256:"), std::string::npos) << run.Session().Message();
    // The key is refused before authentication, so the unit receives no line at all.
    EXPECT_TRUE(sim.Lines().empty());
}

struct FaultCase {
    const char* name;
    Personality personality;
    const char* fault;
};

class MidPollFaultTest : public ::testing::TestWithParam<FaultCase> {};

// A poll whose output stops or whose connection drops is a lost connection: nothing is
// parsed, no record is written, and the poll ends within its bounds.
TEST_P(MidPollFaultTest, LostPollWritesNoRecord)
{
    const FaultCase& fault = GetParam();
    fwsim::FaultPlan faults;
    // The fault text must be accepted: ApplyFault is expected to return no value.
    ASSERT_FALSE(fwsim::ApplyFault(fault.fault, faults).has_value());
    SimulatedUnit sim(fault.personality, faults, 400);
    MonitorRun run(sim, fault.personality == Personality::FortiGate, false);
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    // The live count before the poll; a lost poll must leave it unchanged.
    const std::int32_t sessionsBefore = run.data.LiveCount();
    const PollResult result = run.Poll();
    EXPECT_EQ(result.status, PollStatus::ConnectionLost) << result.message;
    EXPECT_EQ(run.RecordCount(), 0u);
    EXPECT_EQ(run.data.LiveCount(), sessionsBefore);
    EXPECT_EQ(sim.Transcript().DestructiveCount(), 0);
    // The connection is closed: no further poll runs until a reconnect.
    EXPECT_FALSE(run.Poll().Succeeded());
    EXPECT_EQ(run.RecordCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MidPollFaultTest,
    ::testing::Values(FaultCase{"FortiGateSilent", Personality::FortiGate, "silent-after-command=23"},
                      FaultCase{"FortiGateDrop", Personality::FortiGate, "drop-after-bytes=3000"},
                      FaultCase{"Asa8Silent", Personality::Asa8, "silent-after-command=10"},
                      FaultCase{"Asa8Drop", Personality::Asa8, "drop-after-bytes=3000"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(TricklingOutputTest, ListingThatNeverEndsIsGivenUpWithinTheExchangeLimit)
{
    fwsim::FaultPlan faults;
    // The unit keeps sending output, so the listing never ends on its own.
    faults.trickle = true;
    SimulatedUnit sim(Personality::FortiGate, faults);
    MonitorRun run(sim, true, false);
    // The exchange limit is cut to 3 seconds so the test gives up quickly; the expected message
    // names the same number.
    run.settings.timings.longestExchangeSeconds = 3;
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    const PollResult result = run.Poll();
    EXPECT_EQ(result.status, PollStatus::ConnectionLost);
    EXPECT_EQ(result.message,
              "The firewall's output did not end within 3 seconds; the capture was abandoned and the connection "
              "dropped.");
    EXPECT_EQ(run.RecordCount(), 0u);
    // The part captured is removed, not left for a parse or to pile up.
    EXPECT_FALSE(std::filesystem::exists(run.settings.capture.PathOf(kUnitSessionFile)));
}

TEST(IdlePromptTest, PromptsWhileIdleStartNothing)
{
    fwsim::FaultPlan faults;
    // Stray prompts arrive while the session sits idle.
    ASSERT_FALSE(fwsim::ApplyFault("stray-prompt=0.2", faults).has_value());
    SimulatedUnit sim(Personality::FortiGate, faults);
    MonitorRun run(sim, true, false);
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    const std::size_t afterLogin = sim.Lines().size();
    // Waits while stray prompts arrive; the unit must receive no new line, because an idle prompt
    // starts no command.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(sim.Lines().size(), afterLogin);
    EXPECT_TRUE(run.Poll().Succeeded());
    EXPECT_EQ(run.RecordCount(), 1u);
}

TEST(DebugLogTest, VerboseLogNeverHoldsThePasswords)
{
    ScratchFolder logFolder;
    CHarrowUtils& log = CHarrowUtils::Instance();
    // The debug channel opens at level 0xff, so the verbose traces of the exchange are written.
    log.OpenDebugChannel(logFolder.Path() / kDebugLogFileName, "QMTEST", true, 0xff);
    {
        SimulatedUnit sim(Personality::Asa8);
        MonitorRun run(sim, false, true);
        run.settings.profile.switches.logLevel = 0xff;
        ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
        ASSERT_TRUE(run.Poll().Succeeded());
    }
    const std::string text = ReadWholeFile(logFolder.Path() / kDebugLogFileName);
    // The shared log is reset before the checks, so a failed expectation below cannot leave it
    // pointing at this folder.
    log.Reset();
    // The presence of PromptReceived shows the verbose trace was really written, which gives
    // meaning to the passwords being absent.
    EXPECT_NE(text.find("PromptReceived"), std::string::npos);
    EXPECT_EQ(text.find(kSimPassword), std::string::npos);
    EXPECT_EQ(text.find(kSimEnablePassword), std::string::npos);
}

}  // namespace
}  // namespace qm::testing
