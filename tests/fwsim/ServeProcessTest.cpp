// The quillmarten-fwsim program itself: serve prints its ports, answers over Telnet and
// the OpenSSH client, writes the transcript and stops cleanly on SIGTERM; --stdio runs one
// session on standard input and output.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "FwsimTestSupport.h"
#include "NetworkTestClients.h"
#include "ServeTestSupport.h"

namespace qm::fwsim::testing {
namespace {

// Runs the built simulator binary as a child process and checks it from outside. ServeProcess
// forks and execs it with standard output on a pipe, so a test can read the ports it prints line
// by line. The test then drives it over Telnet and the system ssh client and ends it with SIGTERM
// before reading the transcript it wrote. The --stdio case and the refused fault go through popen
// and system instead. Each test works in a temporary folder named after the process id and the
// test, removed before and after.
const std::string kProgram = std::string(QM_BUILD_BIN_DIR) + "/quillmarten-fwsim";

// A child process with its standard output on a pipe.
class ServeProcess {
public:
    // Arguments are taken by value so their buffers can serve as execv's mutable argv strings,
    // with the program path as argv[0] and a null at the end. If pipe fails, pid_ stays -1 and
    // output_ null, so ReadLine returns empty and the port checks fail.
    explicit ServeProcess(std::vector<std::string> arguments)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        pid_ = ::fork();
        // In the child, stdout becomes the pipe's write end and both original descriptors are
        // closed. After a failed execv, _exit(127) leaves without running the parent's destructors
        // or test framework in the child.
        if (pid_ == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(kProgram.c_str()));
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(kProgram.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The parent has closed its write end, so this read end sees end of file once the child
        // exits.
        output_ = ::fdopen(pipeFds[0], "r");
    }
    ~ServeProcess()
    {
        // A process that was never terminated is killed outright and reaped, so no child outlives
        // the test.
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ != nullptr) std::fclose(output_);
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    std::string ReadLine()
    {
        char line[512];
        // Reads one line of up to 511 characters, keeping its newline; end of file or a missing
        // pipe gives an empty string.
        if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) return {};
        return line;
    }
    // Sends SIGTERM; the exit status.
    int Terminate()
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        // A child ended by a signal rather than by exit gives -1, so an expectation of 0 shows it
        // handled SIGTERM and exited itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
    bool waited_ = false;
};

int PortOf(const std::string& line, const std::string& transport)
{
    if (line.rfind(transport + " 127.0.0.1:", 0) != 0) return 0;
    return std::stoi(line.substr(line.rfind(':') + 1));
}

std::string ReadFile(const std::filesystem::path& path)
{
    // A missing file reads as an empty string.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ServeProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qm-fwsim-process-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(ServeProcessTest, ServePrintsPortsAnswersAndStopsOnSigterm)
{
    const std::filesystem::path transcript = folder_ / "transcript.txt";
    // Ports of 0 leave the choice to the system, and ssh is printed before telnet, as the two
    // reads expect. An IPv6 share of 0 keeps all 25 sessions in the IPv4 listing the ssh command
    // reads.
    ServeProcess serve({"serve", "--firewall", "fortigate", "--ssh-port", "0", "--telnet-port", "0", "--user",
                        "admin", "--password", "secret", "--sessions", "25", "--ipv6-share", "0", "--host-key",
                        (folder_ / "key").string(), "--transcript", transcript.string()});
    const int sshPort = PortOf(serve.ReadLine(), "ssh");
    const int telnetPort = PortOf(serve.ReadLine(), "telnet");
    ASSERT_GT(sshPort, 0);
    ASSERT_GT(telnetPort, 0);
    {
        TelnetTestClient client(telnetPort);
        client.ReadUntil("login: ");
        client.Line("admin");
        client.ReadUntil("Password: ");
        client.Line("secret");
        client.ReadUntil("FGT60E # ");
        client.Line("diagnose sys session clear");
        client.ReadUntil("FGT60E # ");
    }
    // The OpenSSH client, with the password handed over by an askpass program.
    if (std::filesystem::exists("/usr/bin/ssh")) {
        const std::filesystem::path askpass = folder_ / "askpass.sh";
        std::ofstream(askpass) << "#!/bin/sh\necho secret\n";
        std::filesystem::permissions(askpass, std::filesystem::perms::owner_all);
        // SSH_ASKPASS_REQUIRE=force makes ssh run the script even without a terminal, and stdin
        // from /dev/null plus the host key options keep it from prompting.
        const std::string command = "SSH_ASKPASS=" + askpass.string() +
                                    " SSH_ASKPASS_REQUIRE=force ssh -o StrictHostKeyChecking=no "
                                    "-o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -p " +
                                    std::to_string(sshPort) + " admin@127.0.0.1 'diag sys session list' < /dev/null";
        std::FILE* ssh = ::popen(command.c_str(), "r");
        ASSERT_NE(ssh, nullptr);
        std::string listing;
        char buffer[65536];
        while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, ssh)) listing.append(buffer, count);
        EXPECT_EQ(::pclose(ssh), 0);
        EXPECT_EQ(ReadFortiGateListing(listing).total, 25U);
    }
    // The server is stopped before its transcript is read. The transcript must tag the clear
    // command as destructive, mask the password and never hold it in plain text.
    EXPECT_EQ(serve.Terminate(), 0);
    const std::string log = ReadFile(transcript);
    EXPECT_NE(log.find("context=\"FGT60E #\" line=\"diagnose sys session clear\" [DESTRUCTIVE]"), std::string::npos);
    EXPECT_NE(log.find("line=\"********\""), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_NE(log.find("summary destructive=1"), std::string::npos);
}

TEST_F(ServeProcessTest, StdioRunsOneSessionOnStandardInputAndOutput)
{
    const std::filesystem::path input = folder_ / "input.txt";
    // Enables with the enable password and turns the pager off so the count is not paged.
    std::ofstream(input) << "enable\nenablepw\nterminal pager 0\nshow conn count\nexit\n";
    const std::string command = kProgram +
                                " serve --firewall asa8 --user admin --password secret --enable-password enablepw "
                                "--sessions 12 --stdio < " +
                                input.string();
    std::FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, count);
    EXPECT_EQ(::pclose(child), 0);
    EXPECT_NE(output.find("Type help or '?' for a list of available commands."), std::string::npos);
    EXPECT_NE(output.find("asa5510# show conn count\r\n12 in use, "), std::string::npos);
    EXPECT_NE(output.find("Logoff"), std::string::npos);
}

TEST_F(ServeProcessTest, UnknownFaultIsRefused)
{
    const std::string command = kProgram +
                                " serve --firewall pix --user a --password b --fault bogus 2>/dev/null";
    // An unknown fault name must make the program exit non-zero; its error text is discarded.
    EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace qm::fwsim::testing
