/*
 * Runs the simulator's serve command as a child process with fixed login details and 30 sessions,
 * with its standard output written to serve.out and its input taken from /dev/null. The
 * constructor rereads serve.out until the SSH port has been printed, and also the telnet port when
 * --telnet-port is among the extra arguments, giving up after about ten seconds. Port and
 * TelnetPort stay empty if the ports never appear. Stop sends SIGTERM and waits for the child, and
 * the destructor calls it too. Copying is deleted so that one object owns the process.
 */
#pragma once
// "quillmarten-fwsim serve" in the background on a free port, stopped with SIGTERM, for the
// command-line tests that talk to a firewall.

#include "testsupport/ProcessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing {

inline const std::filesystem::path kSimulator = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-fwsim";

class ServedSimulator {
public:
    ServedSimulator(const std::filesystem::path& folder, const std::vector<std::string>& extra)
        : out_(folder / "serve.out"), transcript_(folder / "transcript.txt")
    {
        std::vector<std::string> args{"serve", "--ssh-port", "0", "--user", "admin", "--password", "Pw-s3cret",
                                      "--sessions", "30", "--host-key", (folder / "host_key").string(),
                                      "--transcript", transcript_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Truncating serve.out on open keeps port lines left by an earlier run in the same folder
        // from being read as this run's.
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_ = SpawnProgram(kSimulator, args, {}, actions);
        posix_spawn_file_actions_destroy(&actions);
        // The ports are printed once the listeners are up, SSH first.
        const bool telnet = std::find(extra.begin(), extra.end(), "--telnet-port") != extra.end();
        const std::regex ssh("ssh 127\\.0\\.0\\.1:([0-9]+)");
        const std::regex telnetLine("telnet 127\\.0\\.0\\.1:([0-9]+)");
        const auto listening = [&] { return !port_.empty() && (!telnet || !telnetPort_.empty()); };
        // The loop makes at most 200 tries with a 50 ms pause after each miss, and a pid of 0 ends
        // the wait at once.
        for (int attempt = 0; attempt < 200 && pid_ != 0 && !listening(); ++attempt) {
            std::smatch match;
            // The whole file is read again on every try, because the two port lines may be written
            // at different moments.
            const std::string printed = ReadWholeFile(out_);
            if (std::regex_search(printed, match, ssh)) port_ = match[1];
            if (std::regex_search(printed, match, telnetLine)) telnetPort_ = match[1];
            if (!listening()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ServedSimulator() { Stop(); }
    ServedSimulator(const ServedSimulator&) = delete;
    ServedSimulator& operator=(const ServedSimulator&) = delete;

    // The firewall goes away: its listener and every connection close.
    void Stop()
    {
        // Returns at once when no child is running, so calling Stop before the destructor does not
        // signal or wait twice.
        if (pid_ == 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Retries when a signal interrupts waitpid, so the child is always reaped and no zombie is
        // left.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
    }
    const std::string& Port() const { return port_; }
    const std::string& TelnetPort() const { return telnetPort_; }
    std::string Transcript() const { return ReadWholeFile(transcript_); }

private:
    std::filesystem::path out_;
    std::filesystem::path transcript_;
    pid_t pid_ = 0;
    std::string port_;
    std::string telnetPort_;
};

}  // namespace qm::testing
