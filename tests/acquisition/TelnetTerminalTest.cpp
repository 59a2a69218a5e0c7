// The terminal over Telnet against a peer the test plays byte by byte.

#include "acquisition/TelnetTransport.h"
#include "acquisition/Terminal.h"
#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <libtelnet.h>

#include <atomic>
#include <thread>

namespace qm {
namespace {

using namespace std::string_literals;
using testing::RecordingObserver;
using testing::TcpPeer;

std::string Iac(unsigned char command, unsigned char option)
{
    return std::string{static_cast<char>(TELNET_IAC), static_cast<char>(command), static_cast<char>(option)};
}

const std::string kTtypeSend = "\xff\xfa\x18\x01\xff\xf0"s;        // IAC SB TTYPE SEND IAC SE
const std::string kTtypeIsVt100 = "\xff\xfa\x18\x00vt100\xff\xf0"s;  // IAC SB TTYPE IS vt100 IAC SE

class TelnetTerminalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        terminal_.SetHost("127.0.0.1");
        terminal_.SetPort(peer_.Port());
        terminal_.SetProtocol(TerminalProtocol::Telnet);
        terminal_.SetTimeout(10);
        terminal_.SetObserver(&observer_);
    }
    void TearDown() override { terminal_.SetObserver(nullptr); }

    // Connects and plays the server's side of option negotiation.
    void ConnectAndNegotiate()
    {
        ASSERT_TRUE(terminal_.Connect()) << "connect";
        ASSERT_TRUE(peer_.Accept());
        ASSERT_TRUE(peer_.Send(Iac(TELNET_DO, TELNET_TELOPT_TTYPE) + Iac(TELNET_WILL, TELNET_TELOPT_ECHO) +
                               Iac(TELNET_WILL, TELNET_TELOPT_SGA) + Iac(TELNET_DO, TELNET_TELOPT_NAWS)));
        peer_.ReceiveUntil(Iac(TELNET_WILL, TELNET_TELOPT_TTYPE));
        ASSERT_TRUE(peer_.Send(kTtypeSend));
        const std::string negotiated = peer_.ReceiveUntil(kTtypeIsVt100);
        EXPECT_NE(negotiated.find(kTtypeIsVt100), std::string::npos);
        EXPECT_NE(negotiated.find(Iac(TELNET_DO, TELNET_TELOPT_ECHO)), std::string::npos);
        EXPECT_NE(negotiated.find(Iac(TELNET_WILL, TELNET_TELOPT_NAWS)), std::string::npos);
    }

    TcpPeer peer_;
    Terminal terminal_;
    RecordingObserver observer_{&terminal_, true};
};

TEST_F(TelnetTerminalTest, LoginPromptSplitAcrossWritesIsFoundAndLinesGoOutAsCrLf)
{
    ConnectAndNegotiate();
    EXPECT_TRUE(observer_.WaitForCount("connected:0", 1));
    EXPECT_EQ(terminal_.State(), TerminalState::Connected);

    ASSERT_TRUE(peer_.Send("\r\nFortiGate-60C\r\nlog"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(peer_.Send("in: "));
    const auto banner = terminal_.WaitForText("login:", 10);
    ASSERT_TRUE(banner) << banner.ErrorText();
    EXPECT_EQ(banner.Value(), "\r\nFortiGate-60C\r\n");
    EXPECT_EQ(terminal_.PeekPending(), " ");

    ASSERT_TRUE(terminal_.SendText("admin\n"));
    EXPECT_NE(peer_.ReceiveUntil("admin\r\n").find("admin\r\n"), std::string::npos);
}

TEST_F(TelnetTerminalTest, NulBytesInOutputAreDroppedAndTheTextGoesOn)
{
    ConnectAndNegotiate();
    ASSERT_TRUE(peer_.Send("session 1\r\0\nproto=6\0 state=01\r\nEND"s));
    const auto text = terminal_.WaitForText("END", 10);
    ASSERT_TRUE(text) << text.ErrorText();
    EXPECT_EQ(text.Value(), "session 1\r\nproto=6 state=01\r\n");
}

TEST_F(TelnetTerminalTest, WaitForTextTimesOutWithTheTimeoutTextAndKeepsPendingBytes)
{
    ConnectAndNegotiate();
    ASSERT_TRUE(peer_.Send("Password"));
    ASSERT_TRUE(terminal_.WaitForText("Pass", 10));
    const auto waited = terminal_.WaitForText("never sent", 1);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.ErrorText(), kTerminalTimeoutText);
    EXPECT_EQ(waited.Error().code, TerminalErrorCode::Timeout);
    EXPECT_EQ(terminal_.PeekPending(), "word");
}

// One wait for every text a step accepts: the first in the stream wins; a prompt counts only
// where it ends what has arrived, so the same characters inside a banner are passed over.
TEST_F(TelnetTerminalTest, WaitForAnyTextTakesTheFirstAndPromptsOnlyAtTheEnd)
{
    ConnectAndNegotiate();
    const AwaitedText modes[] = {{"#", true}, {">", true}};
    ASSERT_TRUE(peer_.Send("#### NOTICE > audited #\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(peer_.Send("asa5510> "));
    auto prompt = terminal_.WaitForAnyText(modes, std::chrono::seconds(10));
    ASSERT_TRUE(prompt) << prompt.ErrorText();
    EXPECT_EQ(prompt.Value().index, 1u);
    EXPECT_EQ(prompt.Value().before, "#### NOTICE > audited #\r\nasa5510");
    EXPECT_EQ(terminal_.PeekPending(), " ");

    // A notice before a prompt: the notice, and a peek leaves everything for the next wait.
    const AwaitedText notices[] = {{"Password:", true}, {"Auto backup config", false}};
    ASSERT_TRUE(peer_.Send("Auto backup config done.\r\nPassword: "));
    auto notice = terminal_.WaitForAnyText(notices, std::chrono::seconds(10), WaitConsumes::Nothing);
    ASSERT_TRUE(notice) << notice.ErrorText();
    EXPECT_EQ(notice.Value().index, 1u);
    EXPECT_EQ(notice.Value().before, " ");
    EXPECT_EQ(terminal_.PeekPending(), " Auto backup config done.\r\nPassword: ");
    const AwaitedText password[] = {{"Password:", true}};
    auto question = terminal_.WaitForAnyText(password, std::chrono::seconds(10));
    ASSERT_TRUE(question);
    EXPECT_EQ(question.Value().before, " Auto backup config done.\r\n");

    const auto none = terminal_.WaitForAnyText(modes, std::chrono::milliseconds(200));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.ErrorText(), kTerminalTimeoutText);
}

TEST_F(TelnetTerminalTest, PeekLeavesPendingBytesAndReadConsumesAtMostTheCount)
{
    ConnectAndNegotiate();
    ASSERT_TRUE(peer_.Send("0123456789#"));
    ASSERT_TRUE(terminal_.WaitForText("#", 10));
    ASSERT_TRUE(peer_.Send("abcdef!"));
    ASSERT_TRUE(testing::Eventually([&] { return terminal_.PeekPending() == "abcdef!"; }));
    EXPECT_EQ(terminal_.PeekPending(), "abcdef!");
    auto first = terminal_.ReadPending(4);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Value(), "abcd");
    auto rest = terminal_.ReadPending(100);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest.Value(), "ef!");
    EXPECT_EQ(terminal_.PeekPending(), "");
}

TEST_F(TelnetTerminalTest, NonBlockingPromptSplitAcrossReadsFiresOnceAfterItsBytes)
{
    ConnectAndNegotiate();
    terminal_.SetPrompt("FGT60C # ");
    terminal_.SetBlocking(false);
    ASSERT_TRUE(peer_.Send("line one\r\nFGT6"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(peer_.Send("0C # "));
    ASSERT_TRUE(observer_.WaitForCount("prompt", 1));
    ASSERT_TRUE(peer_.Send("more\r\n"));
    ASSERT_TRUE(testing::Eventually([&] { return observer_.Captured().size() == 25; }));

    const auto events = observer_.Events();
    EXPECT_EQ(testing::Count(events, "prompt"), 1u);
    // The handler of Received had consumed every byte up to the prompt before the prompt came.
    ASSERT_EQ(observer_.CapturedAtPrompt().size(), 1u);
    EXPECT_EQ(observer_.CapturedAtPrompt()[0], "line one\r\nFGT60C # ");
    EXPECT_EQ(observer_.Captured(), "line one\r\nFGT60C # more\r\n");
    EXPECT_FALSE(observer_.Overlapped());
}

TEST_F(TelnetTerminalTest, BlockingModeRaisesNoDataNotifications)
{
    ConnectAndNegotiate();
    terminal_.SetPrompt("#");
    ASSERT_TRUE(peer_.Send("router#"));
    ASSERT_TRUE(terminal_.WaitForText("router", 10));
    // The prompt consumed while blocking raises nothing, even once blocking is switched off.
    ASSERT_TRUE(terminal_.WaitForText("#", 10));
    terminal_.SetBlocking(false);
    ASSERT_TRUE(peer_.Send("x#"));
    ASSERT_TRUE(observer_.WaitForCount("prompt", 1));
    const auto events = observer_.Events();
    EXPECT_EQ(testing::Count(events, "prompt"), 1u);
    EXPECT_EQ(observer_.CapturedAtPrompt()[0], "x#");
}

TEST_F(TelnetTerminalTest, PeerClosingEndsTheConnectionWithTheExactTexts)
{
    ConnectAndNegotiate();
    ASSERT_TRUE(peer_.Send("bye"));
    peer_.CloseConnection();
    const auto waited = terminal_.WaitForText("login:", 10);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.ErrorText(), kTerminalResetText);
    EXPECT_EQ(terminal_.State(), TerminalState::Disconnected);
    // What arrived before the end can still be read.
    EXPECT_EQ(terminal_.PeekPending(), "bye");
    const auto sent = terminal_.SendText("\n");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.ErrorText(), kTerminalNotConnectedText);
    terminal_.Disconnect();
}

TEST_F(TelnetTerminalTest, DisconnectReturnsWhileThePeerTricklesForever)
{
    ConnectAndNegotiate();
    terminal_.SetPrompt("never-seen# ");
    terminal_.SetBlocking(false);
    std::atomic<bool> stop{false};
    std::thread trickler([&] {
        while (!stop && peer_.Send(".")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(observer_.WaitForCount("received", 3));
    terminal_.Disconnect();
    EXPECT_EQ(terminal_.State(), TerminalState::Disconnected);
    EXPECT_TRUE(peer_.PeerClosed());
    stop = true;
    trickler.join();
    const auto sent = terminal_.SendText("exit\n");
    EXPECT_EQ(sent.ErrorText(), kTerminalNotConnectedText);
}

// Bytes nobody consumes stop the reader at a bound: a peer that sends far more waits in the
// transport's flow control, every byte still arrives once the consumer drains them, and a
// disconnect while the reader is held back returns.
TEST_F(TelnetTerminalTest, UnconsumedBytesHoldThePeerBackAtTheBoundAndNothingIsLost)
{
    ConnectAndNegotiate();
    // Far beyond the bound plus what the kernel buffers on both sides of a loopback hold.
    constexpr std::size_t kPiece = 64 * 1024;
    constexpr std::size_t kTotal = 8 * kTerminalPendingLimit;
    // One read may carry the reader past the bound.
    constexpr std::size_t kBound = kTerminalPendingLimit + 1024 * 1024;
    std::string piece(kPiece, 'x');
    for (std::size_t k = 0; k < kPiece; k += 64) piece[k] = '\n';
    std::jthread sender([&] {
        for (std::size_t sent = 0; sent < kTotal && peer_.Send(piece);) sent += kPiece;
    });
    std::jthread flooder;
    // Whatever fails, the terminal goes before the senders are joined: that ends their sends.
    struct DisconnectFirst {
        Terminal& terminal;
        ~DisconnectFirst() { terminal.Disconnect(); }
    } disconnectFirst{terminal_};

    ASSERT_TRUE(testing::Eventually([&] { return terminal_.PeekPending().size() >= kTerminalPendingLimit; }));
    std::size_t received = 0;
    while (received < kTotal) {
        const std::size_t pending = terminal_.PeekPending().size();
        ASSERT_LE(pending, kBound) << "after " << received << " bytes";
        if (pending == 0) {
            ASSERT_TRUE(testing::Eventually([&] { return !terminal_.PeekPending().empty(); }))
                << "only " << received << " of " << kTotal << " bytes arrived";
            continue;
        }
        auto read = terminal_.ReadPending(256 * 1024);
        ASSERT_TRUE(read);
        EXPECT_EQ(read.Value().find_first_not_of("x\n"), std::string::npos);
        received += read.Value().size();
    }
    EXPECT_EQ(received, kTotal);
    sender.join();

    // A flood without end, until the terminal goes: its socket closed with bytes unread
    // fails the blocked send.
    flooder = std::jthread([&] {
        while (peer_.Send(piece)) {}
    });
    ASSERT_TRUE(testing::Eventually([&] { return terminal_.PeekPending().size() >= kTerminalPendingLimit; }));
    EXPECT_LE(terminal_.PeekPending().size(), kBound);
    terminal_.Disconnect();
    EXPECT_EQ(terminal_.State(), TerminalState::Disconnected);
    flooder.join();
}

TEST_F(TelnetTerminalTest, OperationsWithoutConnectionAndRefusedConnect)
{
    EXPECT_EQ(terminal_.SendText("x").ErrorText(), kTerminalNotConnectedText);
    EXPECT_EQ(terminal_.WaitForText("x", 1).ErrorText(), kTerminalNotConnectedText);
    EXPECT_EQ(terminal_.ReadPending(10).ErrorText(), kTerminalNotConnectedText);

    // A port nobody listens on any more.
    int closedPort = 0;
    {
        TcpPeer gone;
        closedPort = gone.Port();
    }
    terminal_.SetPort(closedPort);
    const auto connected = terminal_.Connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.ErrorText(), kTerminalResetText);
    EXPECT_TRUE(observer_.WaitForCount("connected:2:"s + kTerminalResetText, 1));
    EXPECT_EQ(terminal_.State(), TerminalState::Disconnected);
}

TEST(TelnetLineEndsTest, LineFeedsBecomeCrLfOnce)
{
    EXPECT_EQ(TelnetLineEnds("show conn\n"), "show conn\r\n");
    EXPECT_EQ(TelnetLineEnds("a\r\nb\nc"), "a\r\nb\r\nc");
    EXPECT_EQ(TelnetLineEnds("\n\n"), "\r\n\r\n");
    EXPECT_EQ(TelnetLineEnds("a"), "a");
}

TEST(TerminalVersionTest, NamesBothLibraries)
{
    const std::string version = Terminal::Version();
    EXPECT_EQ(version.rfind("libssh 0.", 0), 0u) << version;
    EXPECT_NE(version.find(" / libtelnet 0."), std::string::npos) << version;
}

}  // namespace
}  // namespace qm
