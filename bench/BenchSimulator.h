#pragma once
// What the benchmarks that talk to `quillmarten-fwsim serve` share: a scratch folder of their
// own and the simulator program on free loopback ports, stopped with the object.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qm::bench {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, removed afterwards.
class WorkFolder {
public:
    explicit WorkFolder(const char* name)
    {
        std::string pattern = (fs::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

struct SimulatorOptions {
    std::string firewall = "fortigate";  // fortigate, asa8, asa7, pix or fwsm
    std::string user = "admin";
    std::string password = "bench-pw";
    std::string sessions = "1000";
    bool telnet = false;                 // a Telnet port beside the SSH port
};

// `quillmarten-fwsim serve` on free loopback ports until destroyed.
class SimulatorProcess {
public:
    SimulatorProcess(const fs::path& folder, const SimulatorOptions& options)
    {
        const std::string program = std::string(QM_BUILD_BIN_DIR) + "/quillmarten-fwsim";
        std::vector<std::string> arguments{program, "serve", "--firewall", options.firewall, "--ssh-port", "0",
                                           "--user", options.user, "--password", options.password, "--sessions",
                                           options.sessions, "--host-key", (folder / "host_key").string()};
        if (options.telnet) arguments.insert(arguments.end(), {"--telnet-port", "0"});
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        std::FILE* output = ::fdopen(pipeFds[0], "r");
        // "ssh 127.0.0.1:PORT", then "telnet 127.0.0.1:PORT" when asked for.
        char line[256];
        for (int lines = options.telnet ? 2 : 1; output != nullptr && lines > 0; --lines) {
            if (std::fgets(line, sizeof line, output) == nullptr) break;
            const std::string text = line;
            const int port = std::atoi(text.c_str() + text.rfind(':') + 1);
            if (text.rfind("ssh ", 0) == 0) sshPort_ = port;
            if (text.rfind("telnet ", 0) == 0) telnetPort_ = port;
        }
        if (output != nullptr) std::fclose(output);
    }
    ~SimulatorProcess()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    int SshPort() const { return sshPort_; }
    int TelnetPort() const { return telnetPort_; }

private:
    pid_t pid_ = -1;
    int sshPort_ = 0;
    int telnetPort_ = 0;
};

// A script that answers OpenSSH's password question, for SSH_ASKPASS.
inline fs::path WriteAskPass(const fs::path& folder, const std::string& password)
{
    const fs::path askpass = folder / "askpass.sh";
    if (std::FILE* file = std::fopen(askpass.c_str(), "w")) {
        std::fprintf(file, "#!/bin/sh\necho '%s'\n", password.c_str());
        std::fclose(file);
    }
    fs::permissions(askpass, fs::perms::owner_all);
    return askpass;
}

// The OpenSSH client command that runs remoteCommand on the simulator as user, its output
// to outputFile.
inline std::string OpenSshCommand(const fs::path& askpass, int port, const std::string& user,
                                  const std::string& remoteCommand, const fs::path& outputFile)
{
    return "SSH_ASKPASS=" + askpass.string() +
           " SSH_ASKPASS_REQUIRE=force ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
           "-o LogLevel=ERROR -p " +
           std::to_string(port) + " " + user + "@127.0.0.1 '" + remoteCommand + "' < /dev/null > " +
           outputFile.string();
}

}  // namespace qm::bench
