#pragma once
// Runs one of our programs as a user would, with its own environment and standard input,
// and collects what it printed; or runs it in the background for a test to act on.

#include "testsupport/ScratchFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qm::testing {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// This process's environment with the given variables set (an empty value removes one).
inline std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> envText;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto name = text.substr(0, text.find('='));
        if (environment.count(name) == 0) envText.push_back(text);
    }
    for (const auto& [name, value] : environment)
        if (!value.empty()) envText.push_back(name + "=" + value);
    return envText;
}

// What posix_spawn takes: a pointer to each text, then a null.
inline std::vector<char*> SpawnPointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts program with arguments and the environment changed by environment (an empty value
// removes the variable), its standard streams as actions sets them; 0 when it cannot start.
inline pid_t SpawnProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment,
                          const posix_spawn_file_actions_t& actions)
{
    std::vector<std::string> envText = ChildEnvironment(environment);
    std::vector<std::string> argText{program.string()};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = SpawnPointers(argText);
    const std::vector<char*> envp = SpawnPointers(envText);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) return 0;
    return pid;
}

inline int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// environment: variables to set (an empty value removes the variable).
inline ProcessResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment = {},
                                const std::string& input = {})
{
    ScratchFolder io;
    const auto inPath = io.Path() / "stdin";
    const auto outPath = io.Path() / "stdout";
    const auto errPath = io.Path() / "stderr";
    std::ofstream(inPath, std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProcessResult result;
    const pid_t pid = SpawnProgram(program, arguments, environment, actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid == 0) {
        result.err = "cannot start " + program.string();
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = ExitCodeOf(status);
    result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    return result;
}

// One of our programs running in the background, its standard error collected in a file, so
// that a test can act on what it prints (signal it, take its firewall away) and time its end.
// Killed when the test leaves it running.
class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment, const std::filesystem::path& errFile)
        : errFile_(errFile)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_ = SpawnProgram(program, arguments, environment, actions);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningProgram()
    {
        if (pid_ == 0) return;
        ::kill(pid_, SIGKILL);
        WaitExit(std::chrono::seconds(30));
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    std::string Err() const { return ReadWholeFile(errFile_); }
    // Waits until standard error holds text count times; false when the program ended first
    // or the limit passed (a hang).
    bool WaitForErr(const std::string& text, std::size_t count = 1,
                    std::chrono::seconds limit = std::chrono::seconds(90))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Occurrences(Err(), text) < count) {
            if (!Running() || std::chrono::steady_clock::now() > end) return Occurrences(Err(), text) >= count;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    void Signal(int signal) const
    {
        if (pid_ != 0) ::kill(pid_, signal);
    }
    bool Running()
    {
        if (pid_ == 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        exitCode_ = ExitCodeOf(status);
        pid_ = 0;
        return false;
    }
    // The exit status, or no value when the program still runs after limit.
    std::optional<int> WaitExit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Running()) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exitCode_;
    }

    static std::size_t Occurrences(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
        return count;
    }

private:
    std::filesystem::path errFile_;
    pid_t pid_ = 0;
    std::optional<int> exitCode_;
};

}  // namespace qm::testing
