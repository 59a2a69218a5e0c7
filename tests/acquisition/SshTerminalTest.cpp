// The terminal over SSH against a small in-process SSH server.

#include "acquisition/KnownHosts.h"
#include "acquisition/Terminal.h"
#include "SshTestServer.h"
#include "support/HarrowUtils.h"
#include "TerminalTestSupport.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/SilentListener.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace qm {
namespace {

using testing::RecordingObserver;
using testing::SshLoginMethod;
using testing::SshShell;
using testing::SshTestServer;
using testing::SilentListener;

// kPrompt must match what PromptingShell writes after each answer, or every wait for it times out.
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "s3cret-Pass";
constexpr const char* kPrompt = "lab-fw # ";

// Greets with the prompt split over two writes, then answers every line with its echo,
// one line of output and the prompt.
void PromptingShell(SshShell& shell)
{
    // The prompt is sent in two writes with a pause between them, so the client gets "lab-f" and
    // "w # " in separate reads; the split-prompt test depends on this.
    shell.Write("Welcome\r\nlab-f");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shell.Write("w # ");
    while (auto line = shell.ReadLine()) {
        if (*line == "exit") return;
        // The line is echoed first, like a terminal does, which is why each expected answer begins
        // with the command that was sent.
        shell.Write(*line + "\r\noutput of " + *line + "\r\n" + kPrompt);
    }
}

// Writes a dot every 5 ms until the channel closes or the server stops, so no prompt ever comes.
void TricklingShell(SshShell& shell)
{
    while (shell.Open() && shell.Write(".")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Each test gets its own scratch folder, and the known-hosts file is placed in it.
class SshTerminalTest : public ::testing::Test {
protected:
    void Configure(int port, const std::string& password = kPassword)
    {
        terminal_.SetHost("127.0.0.1");
        terminal_.SetPort(port);
        terminal_.SetProtocol(TerminalProtocol::Ssh);
        terminal_.SetLogin(kUser);
        terminal_.SetPassword(password);
        terminal_.SetTimeout(15);
        terminal_.SetKnownHostsFile(scratch_.Path() / kKnownHostsFileName);
        terminal_.SetObserver(&observer_);
    }
    // observer_ is destroyed before terminal_, so the terminal is disconnected and must stop
    // pointing at the observer before the members are torn down.
    void TearDown() override
    {
        terminal_.Disconnect();
        terminal_.SetObserver(nullptr);
    }

    testing::ScratchFolder scratch_;
    Terminal terminal_;
    RecordingObserver observer_{&terminal_, true};
};

// Each login test runs once with password login and once with keyboard-interactive login.
class SshLoginTest : public SshTerminalTest, public ::testing::WithParamInterface<SshLoginMethod> {};

TEST_P(SshLoginTest, LogsInOpensVt100ShellAndExchangesLines)
{
    SshTestServer server(kUser, kPassword, GetParam(), PromptingShell);
    Configure(server.Port());
    const auto connected = terminal_.Connect();
    ASSERT_TRUE(connected) << connected.ErrorText();
    EXPECT_EQ(terminal_.State(), TerminalState::Connected);
    EXPECT_TRUE(observer_.WaitForCount("connected:0", 1));
    EXPECT_EQ(server.TerminalType(), "vt100");

    // WaitForText returns the text before the prompt and leaves the prompt out, so the greeting is
    // "Welcome\r\n" alone.
    const auto greeting = terminal_.WaitForText(kPrompt, 10);
    ASSERT_TRUE(greeting) << greeting.ErrorText();
    EXPECT_EQ(greeting.Value(), "Welcome\r\n");
    ASSERT_TRUE(terminal_.SendText("get system status\n"));
    const auto answer = terminal_.WaitForText(kPrompt, 10);
    ASSERT_TRUE(answer) << answer.ErrorText();
    // The command shows up in the answer because PromptingShell echoes it before the output.
    EXPECT_EQ(answer.Value(), "get system status\r\noutput of get system status\r\n");
}

TEST_P(SshLoginTest, WrongPasswordGivesTheAuthenticationText)
{
    SshTestServer server(kUser, kPassword, GetParam(), PromptingShell);
    Configure(server.Port(), "wrong");
    const auto connected = terminal_.Connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.ErrorText(), kTerminalAuthenticationText);
    EXPECT_EQ(terminal_.State(), TerminalState::Disconnected);
    EXPECT_GE(server.FailedLogins(), 1);
}

INSTANTIATE_TEST_SUITE_P(Methods, SshLoginTest,
                         ::testing::Values(SshLoginMethod::Password, SshLoginMethod::KeyboardInteractive));

TEST_F(SshTerminalTest, MissingCredentialsAreRefusedBeforeConnecting)
{
    struct Case {
        const char* login;
        const char* password;
        const char* expected;
    };
    const Case cases[] = {
        {"", kPassword, kTerminalLoginMissingText},
        {kUser, "", kTerminalPasswordMissingText},
    };
    // Port 1 has no test server behind it, so these error texts can only come from the check made
    // before any connection is tried.
    for (const auto& credentials : cases) {
        Configure(1);
        terminal_.SetLogin(credentials.login);
        terminal_.SetPassword(credentials.password);
        EXPECT_EQ(terminal_.Connect().ErrorText(), credentials.expected);
    }
}

// The prompt only matches once both of its writes have arrived. Each prompt event gets the whole
// capture so far: the second one is the first plus the new exchange, so the capture is not cleared
// at a prompt.
TEST_F(SshTerminalTest, PromptSplitAcrossReadsFiresOnceAfterItsBytesWereReceived)
{
    SshTestServer server(kUser, kPassword, SshLoginMethod::Password, PromptingShell);
    Configure(server.Port());
    terminal_.SetPrompt(kPrompt);
    // With blocking off, prompts are seen as observer events, not through WaitForText.
    terminal_.SetBlocking(false);
    ASSERT_TRUE(terminal_.Connect());
    ASSERT_TRUE(observer_.WaitForCount("prompt", 1));
    ASSERT_TRUE(terminal_.SendText("diag sys session list\n"));
    ASSERT_TRUE(observer_.WaitForCount("prompt", 2));

    const auto events = observer_.Events();
    EXPECT_EQ(testing::Count(events, "prompt"), 2u);
    EXPECT_EQ(events.front(), "connected:0");
    const auto atPrompt = observer_.CapturedAtPrompt();
    ASSERT_EQ(atPrompt.size(), 2u);
    EXPECT_EQ(atPrompt[0], std::string("Welcome\r\n") + kPrompt);
    EXPECT_EQ(atPrompt[1], atPrompt[0] + "diag sys session list\r\noutput of diag sys session list\r\n" + kPrompt);
    EXPECT_FALSE(observer_.Overlapped());
}

TEST_F(SshTerminalTest, WaitForTextTimesOutAndPeerEndingGivesResetText)
{
    SshTestServer server(kUser, kPassword, SshLoginMethod::Password, PromptingShell);
    Configure(server.Port());
    ASSERT_TRUE(terminal_.Connect());
    ASSERT_TRUE(terminal_.WaitForText(kPrompt, 10));
    // No "Token:" is ever sent, so this wait must end by timing out after 1.
    const auto waited = terminal_.WaitForText("Token:", 1);
    EXPECT_EQ(waited.ErrorText(), kTerminalTimeoutText);

    // "exit" makes PromptingShell return. The server then sends EOF and closes the channel, so the
    // next wait ends with the reset text and the terminal is left disconnected.
    ASSERT_TRUE(terminal_.SendText("exit\n"));
    const auto ended = terminal_.WaitForText("never", 10);
    EXPECT_EQ(ended.ErrorText(), kTerminalResetText);
    EXPECT_EQ(terminal_.State(), TerminalState::Disconnected);
    EXPECT_EQ(terminal_.SendText("\n").ErrorText(), kTerminalNotConnectedText);
}

TEST_F(SshTerminalTest, HostKeyRecordedOnFirstUseAndAChangedKeyIsRefused)
{
    SshTestServer server(kUser, kPassword, SshLoginMethod::Password, PromptingShell);
    Configure(server.Port());
    ASSERT_TRUE(terminal_.Connect());
    terminal_.Disconnect();

    // The record is keyed by host and port together, and the fingerprint begins with "SHA256:".
    KnownHosts knownHosts(terminal_.KnownHostsFile());
    const auto entries = knownHosts.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string name = "127.0.0.1:" + std::to_string(server.Port());
    EXPECT_EQ(entries[0].hostAndPort, name);
    EXPECT_EQ(entries[0].key.type, "ssh-ed25519");
    EXPECT_EQ(entries[0].key.fingerprint.rfind("SHA256:", 0), 0u);

    // The same key is accepted again.
    ASSERT_TRUE(terminal_.Connect());
    terminal_.Disconnect();

    // Another key on record stands for a server whose key changed.
    ASSERT_TRUE(knownHosts.Remember("127.0.0.1", server.Port(), {"ssh-ed25519", "SHA256:someotherkey"}));
    // The refusal text must hold the key the server presented and the command that removes the
    // stale record.
    const auto refused = terminal_.Connect();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().code, TerminalErrorCode::HostKeyRefused);
    EXPECT_NE(refused.ErrorText().find(entries[0].key.fingerprint), std::string::npos) << refused.ErrorText();
    EXPECT_NE(refused.ErrorText().find("quillmarten-cli known-hosts forget " + name), std::string::npos);
    EXPECT_EQ(terminal_.State(), TerminalState::Disconnected);

    // After ForgetHost the record is gone, so the next connection is treated as a first use and
    // succeeds.
    ASSERT_TRUE(terminal_.ForgetHost("127.0.0.1", server.Port()));
    EXPECT_TRUE(terminal_.Connect());
}

TEST_F(SshTerminalTest, PinsFailClosed)
{
    SshTestServer server(kUser, kPassword, SshLoginMethod::Password, PromptingShell);
    Configure(server.Port());
    const std::filesystem::path file = terminal_.KnownHostsFile();

    // A folder where the file should be: no login, and the message names the file and why.
    std::filesystem::create_directory(file);
    const auto unreadable = terminal_.Connect();
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.Error().code, TerminalErrorCode::KnownHostsFailed);
    EXPECT_NE(unreadable.ErrorText().find("known-hosts file " + file.string() + " cannot be read (it is a folder"),
              std::string::npos)
        << unreadable.ErrorText();
    EXPECT_EQ(terminal_.State(), TerminalState::Disconnected);
    EXPECT_TRUE(std::filesystem::is_directory(file));
    // No password was received, so the known-hosts check happens before the login is sent.
    EXPECT_EQ(server.PasswordsReceived(), 0) << "the password was never sent";

    // A first key that cannot be put on record is not trusted either.
    std::filesystem::remove(file);
    // A folder at the known-hosts path plus ".tmp" and this process id makes recording the first
    // key fail, as the assertions below expect.
    std::filesystem::create_directory(file.string() + ".tmp" + std::to_string(::getpid()));
    const auto unrecorded = terminal_.Connect();
    ASSERT_FALSE(unrecorded);
    EXPECT_EQ(unrecorded.Error().code, TerminalErrorCode::KnownHostsFailed);
    EXPECT_NE(unrecorded.ErrorText().find("could not be recorded, so the connection was refused"), std::string::npos)
        << unrecorded.ErrorText();
    // The failed record leaves no known-hosts file behind.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(server.PasswordsReceived(), 0);
}

TEST_F(SshTerminalTest, DisconnectReturnsWhileThePeerTricklesForever)
{
    SshTestServer server(kUser, kPassword, SshLoginMethod::Password, TricklingShell);
    Configure(server.Port());
    terminal_.SetPrompt("never-seen# ");
    terminal_.SetBlocking(false);
    ASSERT_TRUE(terminal_.Connect());
    // Waiting for three received events makes sure the reader is busy with incoming data when
    // Disconnect is called.
    ASSERT_TRUE(observer_.WaitForCount("received", 3));
    terminal_.Disconnect();
    EXPECT_EQ(terminal_.State(), TerminalState::Disconnected);
    EXPECT_EQ(terminal_.SendText("\n").ErrorText(), kTerminalNotConnectedText);
}

// Counts this process's open descriptors from /proc, so it only works on Linux. The iterator's own
// descriptor is counted in every call, so it cancels out when two counts are compared.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The program ending while a login hangs: Abort ends the wait for the server at once, ends
// a WaitForText on an open connection, and refuses every later Connect.
TEST_F(SshTerminalTest, AbortEndsAHangingConnectAndAWaitAndRefusesLaterConnects)
{
    const SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    Configure(silent.Port());
    // A 60 s timeout means only Abort can end Connect inside the 5 s bound checked below.
    terminal_.SetTimeout(60);
    // jthread joins when it is destroyed, so the aborter has finished before the test returns.
    std::jthread aborter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        terminal_.Abort();
    });
    auto start = std::chrono::steady_clock::now();
    const auto connected = terminal_.Connect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.Error().code, TerminalErrorCode::Aborted);
    // A Connect after Abort fails at once with Aborted, so the abort stays in force.
    EXPECT_EQ(terminal_.Connect().Error().code, TerminalErrorCode::Aborted);

    SshTestServer server(kUser, kPassword, SshLoginMethod::Password, PromptingShell);
    Terminal open;
    open.SetHost("127.0.0.1");
    open.SetPort(server.Port());
    open.SetLogin(kUser);
    open.SetPassword(kPassword);
    open.SetKnownHostsFile(scratch_.Path() / kKnownHostsFileName);
    ASSERT_TRUE(open.Connect());
    // The lambda holds open by reference. open is declared first, so waitAborter is joined before
    // open is destroyed.
    std::jthread waitAborter([&open] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        open.Abort();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(open.WaitForText("never", 60).Error().code, TerminalErrorCode::Aborted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    open.Disconnect();
}

// The abort watches a copy of the socket of each connection being set up: a connection and
// its end leave no descriptor behind.
TEST_F(SshTerminalTest, ConnectionsLeaveNoDescriptorBehind)
{
    SshTestServer server(kUser, kPassword, SshLoginMethod::Password, PromptingShell);
    Configure(server.Port());
    // The first connection creates the known-hosts file, so the baseline is taken only after that
    // file exists.
    ASSERT_TRUE(terminal_.Connect());  // the first connection records the host key
    terminal_.Disconnect();
    const std::size_t before = OpenDescriptors();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(terminal_.Connect());
        terminal_.Disconnect();
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SshTerminalTest, PasswordNeverReachesTheDebugLog)
{
    const auto log = scratch_.Path() / "debug.txt";
    // Reset is called before the log is read, once both logins have been written to it.
    CHarrowUtils::Instance().OpenDebugChannel(log, "test", true, LOG_GENERAL | LOG_PROGRESS | LOG_DETAIL);
    {
        SshTestServer server(kUser, kPassword, SshLoginMethod::Password, PromptingShell);
        Configure(server.Port(), "wrong-s3cret");
        EXPECT_FALSE(terminal_.Connect());
        Configure(server.Port());
        ASSERT_TRUE(terminal_.Connect());
        terminal_.Disconnect();
    }
    CHarrowUtils::Instance().Reset();
    const std::string text = testing::ReadWholeFile(log);
    // Finding this text shows the log was written at all, so the two absence checks below cannot
    // pass on an empty file.
    EXPECT_NE(text.find("recorded on first connection"), std::string::npos) << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos);
    EXPECT_EQ(text.find("wrong-s3cret"), std::string::npos);
}

}  // namespace
}  // namespace qm
