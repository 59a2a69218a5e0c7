// The simulator over real sockets: Telnet with its negotiation, SSH with password and
// keyboard-interactive logins, shells and exec, the host key, several clients at once and
// the connection faults.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "FwsimTestSupport.h"
#include "NetworkTestClients.h"
#include "ServeTestSupport.h"
#include "server/FaultPlan.h"
#include "server/FwsimServer.h"

namespace qm::fwsim::testing {
namespace {

// Runs FwsimServer in process on loopback, with system-chosen ports, and drives it with the Telnet
// and SSH test clients. Start builds a simulated device from the shared test options plus any
// faults, then starts both listeners with the host key kept under the test's temporary folder. It
// may be called again after Stop, replacing the server. TearDown stops whatever server is left
// before removing the folder. Each test covers one protocol behaviour, login path or fault.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qm-fwsim-serve-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        if (server_) server_->Stop();
        std::filesystem::remove_all(folder_);
    }

    // Each fault string must apply without an error, since any returned value fails the
    // expectation. The key file name lets a test start a server with a different host key in the
    // same folder.
    FwsimServer& Start(Personality personality, std::initializer_list<std::string_view> faults = {},
                       std::size_t sessions = 40, const std::string& keyName = "host_key")
    {
        DeviceOptions options = TestDeviceOptions(personality, sessions);
        for (const std::string_view fault : faults) EXPECT_FALSE(ApplyFault(fault, options.faults).has_value());
        device_ = MakeSimulatedDevice(options);
        server_ = std::make_unique<FwsimServer>(device_);
        std::string error;
        // Port 0 binds a free port, which TelnetPort and SshPort report back.
        EXPECT_TRUE(server_->StartTelnet("127.0.0.1", 0, error)) << error;
        EXPECT_TRUE(server_->StartSsh("127.0.0.1", 0, folder_ / keyName, error)) << error;
        return *server_;
    }

    std::filesystem::path folder_;
    std::shared_ptr<const SimulatedDevice> device_;
    std::unique_ptr<FwsimServer> server_;
};

TEST_F(ServeTest, TelnetNegotiatesEchoAndTerminalTypeAndTakesCrNulLines)
{
    FwsimServer& server = Start(Personality::FortiGate);
    TelnetTestClient client(server.TelnetPort());
    ASSERT_TRUE(client.Connected());
    EXPECT_NE(client.ReadUntil("FGT60E login: ").find("FGT60E login: "), std::string::npos);
    EXPECT_NE(client.Raw().find("\xff\xfb\x01"), std::string::npos);  // WILL ECHO
    EXPECT_NE(client.Raw().find("\xff\xfb\x03"), std::string::npos);  // WILL SUPPRESS-GO-AHEAD
    EXPECT_NE(client.Raw().find("\xff\xfd\x18"), std::string::npos);  // DO TERMINAL-TYPE
    client.Line("admin");
    // The user name comes back echoed before the password prompt.
    EXPECT_NE(client.ReadUntil("Password: ").find("admin\r\nPassword: "), std::string::npos);
    client.Line("secret");
    client.ReadUntil("FGT60E # ");
    EXPECT_TRUE(client.sentTerminalType_);
    client.Line("");
    client.Line("");
    // One prompt per line: two empty lines, two prompts, nothing more.
    std::string prompts = client.ReadUntil("FGT60E # ");
    prompts += client.ReadUntil("FGT60E # ");
    // Reading 200 ms more catches any extra prompt.
    EXPECT_EQ(CountOf(prompts + client.ReadFor(200ms), "FGT60E # "), 2U);
    client.Line("exit");
    client.ReadFor(300ms);
    // exit must close the connection from the server side within 300 ms.
    EXPECT_TRUE(client.Closed());
}

TEST_F(ServeTest, SeveralTelnetClientsLogInAtOnce)
{
    FwsimServer& server = Start(Personality::Asa7);
    std::vector<std::thread> clients;
    // Results are ints rather than a vector<bool>, so the threads write separate objects instead
    // of bits of one shared word.
    std::vector<int> results(4, 0);
    for (std::size_t i = 0; i < results.size(); ++i) {
        clients.emplace_back([&, i] {
            TelnetTestClient client(server.TelnetPort());
            client.ReadUntil("Username: ");
            client.Line("admin");
            client.ReadUntil("Password: ");
            client.Line("secret");
            const std::string banner = client.ReadUntil("asa5510> ");
            // A thread stores 1 only if its own session reached the user prompt with the banner.
            results[i] = banner.find("Type help or '?' for a list of available commands.") != std::string::npos;
        });
    }
    for (std::thread& client : clients) client.join();
    for (const int ok : results) EXPECT_EQ(ok, 1);
}

TEST_F(ServeTest, SshPasswordLoginToACiscoShell)
{
    FwsimServer& server = Start(Personality::Asa8);
    SshTestClient client(server.SshPort());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.LoginWithPassword("secret"));
    ASSERT_TRUE(client.OpenShell());
    EXPECT_NE(client.ReadUntil("asa5510> ").find("Type help or '?' for a list of available commands."),
              std::string::npos);
    // Enables with the enable password, then turns the pager off so the long listing arrives
    // without a More prompt.
    client.Send("enable\n");
    client.ReadUntil("Password: ");
    client.Send("enablepw\n");
    client.ReadUntil("asa5510# ");
    client.Send("terminal pager 0\n");
    client.ReadUntil("asa5510# ");
    client.Send("show conn all detail long\n");
    const std::string listing = client.ReadUntil("asa5510# ");
    EXPECT_NE(listing.find("in use, "), std::string::npos);
    EXPECT_EQ(listing.find("<--- More --->"), std::string::npos);
}

TEST_F(ServeTest, SshRefusesAWrongPasswordAndTakesKeyboardInteractive)
{
    FwsimServer& server = Start(Personality::FortiGate);
    {
        SshTestClient client(server.SshPort());
        ASSERT_TRUE(client.Connected());
        // Each wrong attempt uses a fresh connection, for the password login and for the
        // keyboard-interactive one.
        EXPECT_FALSE(client.LoginWithPassword("wrong"));
    }
    {
        SshTestClient client(server.SshPort());
        ASSERT_TRUE(client.Connected());
        EXPECT_FALSE(client.LoginKeyboardInteractive("wrong"));
    }
    SshTestClient client(server.SshPort());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.LoginKeyboardInteractive("secret"));
    const FortiGateListing listing = ReadFortiGateListing(client.Exec("diag sys session list"));
    // One command per login, as an exec channel runs it.
    SshTestClient second(server.SshPort());
    ASSERT_TRUE(second.Connected());
    ASSERT_TRUE(second.LoginKeyboardInteractive("secret"));
    const FortiGateListing ipv6 = ReadFortiGateListing(second.Exec("diagnose sys session6 list"));
    // Each listing's block count must equal the total it reports, and the two lists split the 40
    // sessions with at least one IPv6 session.
    EXPECT_EQ(listing.blocks.size(), listing.total);
    EXPECT_EQ(ipv6.blocks.size(), ipv6.total);
    EXPECT_GT(ipv6.total, 0U);
    EXPECT_EQ(listing.total + ipv6.total, 40U) << "the IPv4 and IPv6 lists together";
}

TEST_F(ServeTest, HostKeyIsKeptInItsFileAndAnotherFileGivesAnotherKey)
{
    Start(Personality::FortiGate);
    std::string first;
    {
        SshTestClient client(server_->SshPort());
        first = client.HostKeyHash();
    }
    ASSERT_FALSE(first.empty());
    server_->Stop();
    // Start replaces server_ after Stop, and the new server reads the key file the first one
    // wrote.
    Start(Personality::FortiGate);  // same file: same key
    {
        SshTestClient client(server_->SshPort());
        EXPECT_EQ(client.HostKeyHash(), first);
    }
    server_->Stop();
    Start(Personality::FortiGate, {}, 40, "other_key");
    SshTestClient client(server_->SshPort());
    EXPECT_NE(client.HostKeyHash(), first);
}

TEST_F(ServeTest, RefuseForResetsConnectionsAtFirst)
{
    // While refusing, the server closes at once, with no negotiation bytes and no login prompt.
    FwsimServer& server = Start(Personality::FortiGate, {"refuse-for=60"});
    TelnetTestClient client(server.TelnetPort());
    client.ReadFor(500ms);
    EXPECT_TRUE(client.Closed());
    EXPECT_EQ(client.Raw(), "");
}

TEST_F(ServeTest, DropAfterBytesClosesTheConnectionMidListing)
{
    // 200 sessions make the listing longer than the 5000-byte cut.
    FwsimServer& server = Start(Personality::FortiGate, {"drop-after-bytes=5000"}, 200);
    TelnetTestClient client(server.TelnetPort());
    client.ReadUntil("login: ");
    client.Line("admin");
    client.ReadUntil("Password: ");
    client.Line("secret");
    client.ReadUntil("FGT60E # ");
    // These lines set the console output before the listing; each is answered with a prompt ending
    // in "# ".
    for (const char* line : {"config global", "config sys console", "set output standard", "end", "end"}) {
        client.Line(line);
        client.ReadUntil("# ");
    }
    client.Line("diag sys session list");
    const std::string listing = client.ReadFor(1000ms);
    EXPECT_TRUE(client.Closed());
    // What arrives after the command is its echoed line plus exactly 5000 bytes of output,
    // followed by the close.
    EXPECT_EQ(listing.size(), std::string("diag sys session list\r\n").size() + 5000);
}

TEST_F(ServeTest, StopEndsOpenConnections)
{
    FwsimServer& server = Start(Personality::Pix);
    TelnetTestClient client(server.TelnetPort());
    // The PIX asks for its password first, and Stop must end the connection while it waits there.
    client.ReadUntil("Password: ");
    server.Stop();
    client.ReadFor(300ms);
    EXPECT_TRUE(client.Closed());
}

TEST_F(ServeTest, StopEndsConnectionsStuckInTheSshHandshake)
{
    FwsimServer& server = Start(Personality::FortiGate);
    // A Telnet client serves as a plain TCP socket: it reads the server's SSH version line and
    // then sends nothing, leaving the handshake open.
    TelnetTestClient silent(server.SshPort());  // connects, then never speaks SSH
    EXPECT_NE(silent.ReadUntil("\r\n").find("SSH-2.0-"), std::string::npos);
    server.Stop();
    silent.ReadFor(300ms);
    EXPECT_TRUE(silent.Closed());
}

}  // namespace
}  // namespace qm::fwsim::testing
