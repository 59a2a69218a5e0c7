#pragma once
// A program run in the background for an end-to-end test (a simulator, a monitor, a server):
// its output goes to files that the test reads while it runs, and it is stopped with
// SIGTERM (SIGKILL if it will not go) when the test is done.

#include "testsupport/ProcessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing {

class BackgroundProgram {
public:
    // environment: variables to set on top of this process's own (an empty value removes one).
    BackgroundProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& outputFolder, const std::string& name,
                      const std::map<std::string, std::string>& environment = {})
        : out_(outputFolder / (name + ".out")), err_(outputFolder / (name + ".err"))
    {
        std::vector<std::string> argText{program.string()};
        argText.insert(argText.end(), arguments.begin(), arguments.end());
        std::vector<std::string> envText = ChildEnvironment(environment);
        const std::vector<char*> argv = SpawnPointers(argText);
        const std::vector<char*> envp = SpawnPointers(envText);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundProgram() { Stop(); }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool Started() const { return pid_ != 0; }
    std::string Out() const { return ReadWholeFile(out_); }
    std::string Err() const { return ReadWholeFile(err_); }

    // The first group of the pattern's first match in the standard output and error
    // together, once it has been printed; nothing when the wait ran out or the program ended.
    std::optional<std::string> WaitForOutput(const std::regex& pattern, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (pid_ != 0) {
            const std::string printed = Out() + Err();
            std::smatch match;
            if (std::regex_search(printed, match, pattern)) return match.size() > 1 ? match[1].str() : match[0].str();
            if (std::chrono::steady_clock::now() >= end || Ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    // SIGTERM, then SIGKILL after the grace; the exit status (128 + signal when killed).
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(15))
    {
        if (pid_ == 0) return status_;
        ::kill(pid_, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + grace;
        while (!Ended()) {
            if (std::chrono::steady_clock::now() >= end) {
                ::kill(pid_, SIGKILL);
                Reap(0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

private:
    bool Ended() { return pid_ == 0 || Reap(WNOHANG); }
    bool Reap(int options)
    {
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
        }
        if (reaped != pid_) return false;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = 0;
        return true;
    }

    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = 0;
    int status_ = -1;
};

}  // namespace qm::testing
