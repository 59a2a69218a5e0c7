// A FortiGate poll through Debian's OpenSSH server rather than our simulator's own SSH
// code: sshd on loopback runs the simulator's --stdio mode as a forced command, so the
// terminal layer meets a real server's key exchange, authentication, pty and channel
// handling.
//
// Our client authenticates only by password or keyboard-interactive, and root has no
// usable password, so the test logs in as a dedicated system account whose random
// password is set for the run and locked again afterwards. That needs root; elsewhere the
// test is skipped.

#include "ConnectionControlTestSupport.h"

#include "acquisition/KnownHosts.h"
#include "testsupport/ProcessRunner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kSshKeygen = "/usr/bin/ssh-keygen";
constexpr const char* kAccount = "qmtest-ssh";
// Two test runs on one machine would otherwise reset each other's password.
constexpr const char* kAccountLock = "/run/lock/qmtest-ssh.lock";

std::string RandomPassword()
{
    static constexpr char kAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string password;
    for (int i = 0; i < 24; ++i) password += kAlphabet[pick(source)];
    return password;
}

// The system account sshd lets in: created when absent, given a fresh password for this
// run, and locked again when the run ends so it cannot be used between runs.
class TestAccount {
public:
    TestAccount()
    {
        lockFd_ = ::open(kAccountLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX) != 0) {
            error_ = std::string("cannot lock ") + kAccountLock;
            return;
        }
        if (::getpwnam(kAccount) == nullptr) {
            const auto created = RunProgram("/usr/sbin/useradd", {"--system", "--no-create-home", "--home-dir", "/",
                                                                  "--shell", "/bin/sh", kAccount});
            if (created.exitCode != 0) {
                error_ = "useradd failed: " + created.err;
                return;
            }
        }
        const passwd* entry = ::getpwnam(kAccount);
        if (entry == nullptr) {
            error_ = std::string("no account ") + kAccount;
            return;
        }
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
        password_ = RandomPassword();
        const auto changed = RunProgram("/usr/sbin/chpasswd", {}, {}, std::string(kAccount) + ":" + password_ + "\n");
        if (changed.exitCode != 0) error_ = "chpasswd failed: " + changed.err;
    }
    ~TestAccount()
    {
        if (!password_.empty()) RunProgram("/usr/sbin/usermod", {"--lock", kAccount});
        if (lockFd_ >= 0) ::close(lockFd_);
    }
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;

    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Password() const { return password_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }

private:
    int lockFd_ = -1;
    std::string password_;
    std::string error_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// sshd in the foreground on a free loopback port with its own configuration and host key,
// letting in only the test account and running `forcedCommand` for it; stopped with the
// object.
class OpenSshServer {
public:
    OpenSshServer(const fs::path& folder, const std::string& forcedCommand) : folder_(folder)
    {
        const auto key = folder_ / "ssh_host_ed25519_key";
        const auto generated = RunProgram(kSshKeygen, {"-q", "-t", "ed25519", "-N", "", "-f", key.string()});
        if (generated.exitCode != 0) {
            error_ = "ssh-keygen failed: " + generated.err;
            return;
        }
        // sshd refuses to start without its privilege separation folder.
        std::error_code ignored;
        fs::create_directories("/run/sshd", ignored);
        for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) Start(key, forcedCommand);
    }
    ~OpenSshServer() { Stop(); }
    OpenSshServer(const OpenSshServer&) = delete;
    OpenSshServer& operator=(const OpenSshServer&) = delete;

    int Port() const { return port_; }
    const std::string& Error() const { return error_; }
    // "SHA256:..." of the host key, as ssh-keygen prints it.
    std::string Fingerprint() const
    {
        const auto listed =
            RunProgram(kSshKeygen, {"-l", "-E", "sha256", "-f", (folder_ / "ssh_host_ed25519_key.pub").string()});
        const auto start = listed.out.find("SHA256:");
        if (start == std::string::npos) return {};
        return listed.out.substr(start, listed.out.find(' ', start) - start);
    }
    std::string Log() const { return ReadWholeFile(folder_ / "sshd.log"); }

private:
    void Start(const fs::path& key, const std::string& forcedCommand)
    {
        const int port = FreeLoopbackPort();
        const auto config = folder_ / "sshd_config";
        std::ofstream(config) << "ListenAddress 127.0.0.1:" << port << "\n"
                              << "HostKey " << key.string() << "\n"
                              << "PidFile none\n"
                              << "UsePAM no\n"
                              << "PasswordAuthentication yes\n"
                              << "KbdInteractiveAuthentication no\n"
                              << "PubkeyAuthentication no\n"
                              << "AuthorizedKeysFile none\n"
                              << "PermitRootLogin no\n"
                              << "AllowUsers " << kAccount << "\n"
                              << "PermitTTY yes\n"
                              << "PrintMotd no\n"
                              << "PrintLastLog no\n"
                              << "UseDNS no\n"
                              << "X11Forwarding no\n"
                              << "AllowTcpForwarding no\n"
                              << "AllowAgentForwarding no\n"
                              << "ForceCommand " << forcedCommand << "\n";
        const auto check = RunProgram(kSshd, {"-t", "-f", config.string()});
        if (check.exitCode != 0) {
            error_ = "sshd -t refused the configuration: " + check.err;
            return;
        }
        const auto log = folder_ / "sshd.log";
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // most likely someone took the port in between
                error_ = "sshd ended at once: " + Log();
                return;
            }
            if (Accepts(port)) {
                port_ = port;
                error_.clear();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error_ = "sshd did not listen within 10 s: " + Log();
        Stop();
    }

    void Stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    fs::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

// Waits until the simulator process has ended and written its closing summary.
std::string FinishedTranscript(const fs::path& file)
{
    // sshd ends the forced command only after the client has gone; under load that takes a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text = ReadWholeFile(file);
    while (text.find(" summary ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = ReadWholeFile(file);
    }
    return text;
}

// The processes whose real user is uid.
std::vector<pid_t> ProcessesOf(uid_t uid)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Uid:", 0) != 0) continue;
            std::istringstream ids(line.substr(4));
            uid_t real = 0;
            if (ids >> real && real == uid) found.push_back(static_cast<pid_t>(std::stol(name)));
            break;
        }
    }
    return found;
}

// Waits for every process of the account (sshd's session, the simulator) to end; whatever
// is left after that is killed, so nothing outlives the test, and counted.
std::size_t LeftRunningAfter(uid_t uid, std::chrono::seconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<pid_t> left = ProcessesOf(uid);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = ProcessesOf(uid);
    }
    for (const pid_t pid : left) ::kill(pid, SIGKILL);
    return left.size();
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(OpenSshForcedCommandTest, FortiGatePollThroughSshdRecordsEachPoll)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up the " << kAccount << " login account for sshd";
    if (!fs::exists(kSshd) || !fs::exists(kSshKeygen))
        GTEST_SKIP() << "OpenSSH server not installed (package openssh-server)";

    TestAccount account;
    ASSERT_TRUE(account.Ready()) << account.Error();

    // Everything the account's process touches lives in a folder it may read; the build
    // folder may not be reachable for it, so the simulator is run from a copy.
    ScratchFolder folder;
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const auto simulator = folder.Path() / "quillmarten-fwsim";
    fs::copy_file(fs::path(QM_BUILD_BIN_DIR) / "quillmarten-fwsim", simulator);
    fs::permissions(simulator, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                   fs::perms::group_read | fs::perms::others_read);
    const auto transcriptFolder = folder.Path() / "transcript";
    fs::create_directories(transcriptFolder);
    ASSERT_EQ(::chown(transcriptFolder.c_str(), account.Uid(), account.Gid()), 0);
    const auto transcript = transcriptFolder / "transcript.txt";

    // The simulator's own login is not used: with --stdio the session starts logged in.
    const std::string forcedCommand = simulator.string() + " serve --stdio --firewall fortigate --user " + kSimUser +
                                      " --password " + kSimPassword + " --sessions 50 --transcript " +
                                      transcript.string();
    OpenSshServer sshd(folder.Path(), forcedCommand);
    ASSERT_GT(sshd.Port(), 0) << sshd.Error();

    MonitorRun run(true, false, sshd.Port());
    run.settings.profile.loginName = kAccount;
    run.settings.profile.loginPassword = account.Password();

    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message() << "\nsshd: " << sshd.Log();
    EXPECT_STREQ(run.data.unit.hostName, "FGT60E");
    for (int poll = 1; poll <= 2; ++poll) {
        const PollResult result = run.Poll();
        ASSERT_TRUE(result.Succeeded()) << "poll " << poll << ": " << result.message;
        EXPECT_GT(run.data.LiveCount(), 0);
        EXPECT_TRUE(run.recorder->LastPollRecorded()) << run.recorder->LastError();
    }
    run.Session().Disconnect();
    EXPECT_EQ(run.RecordCount(), 2u);
    // The key taken on first use is sshd's own.
    const HostKeyCheck check =
        KnownHosts(run.settings.knownHostsFile).Check("127.0.0.1", sshd.Port(), {"ssh-ed25519", sshd.Fingerprint()});
    EXPECT_EQ(check.verdict, HostKeyVerdict::Match) << ReadWholeFile(run.settings.knownHostsFile);

    const std::string log = FinishedTranscript(transcript);
    EXPECT_EQ(CountOf(log, "line=\"diag sys session list\""), 2u) << log;
    EXPECT_NE(log.find("summary destructive=0"), std::string::npos) << log;
    EXPECT_EQ(log.find(account.Password()), std::string::npos);
    EXPECT_NE(sshd.Log().find(std::string("Accepted password for ") + kAccount), std::string::npos) << sshd.Log();
    // The simulator, and with it sshd's session, ends once the client has gone.
    EXPECT_EQ(LeftRunningAfter(account.Uid(), std::chrono::seconds(20)), 0u);
}

}  // namespace
}  // namespace qm::testing
