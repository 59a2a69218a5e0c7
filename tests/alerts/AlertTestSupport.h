#pragma once
// Helpers of the alert tests: the process-wide logs in a scratch folder, and loopback servers
// run as child processes.

#include "support/HarrowUtils.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qm::testing {

// A fixture whose debug and alert logs are files of its own scratch folder.
class AlertLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CHarrowUtils& log = CHarrowUtils::Instance();
        log.Reset();
        log.OpenDebugChannel(folder_.Path() / kDebugLogFileName, "QM1", true, LOG_GENERAL);
        log.OpenAlertChannel(folder_.Path() / kAlertLogFileName, "QM1", true, LOG_GENERAL);
        log.SetLevelMask(LOG_GENERAL | LOG_PROGRESS | LOG_DETAIL);
    }
    void TearDown() override { CHarrowUtils::Instance().Reset(); }

    std::string DebugLog() const { return ReadWholeFile(folder_.Path() / kDebugLogFileName); }
    std::string AlertLog() const { return ReadWholeFile(folder_.Path() / kAlertLogFileName); }
    // The alert log's messages, without the time and tag of each line.
    std::vector<std::string> AlertLines() const { return MessageLines(AlertLog()); }

    static std::vector<std::string> MessageLines(const std::string& log)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < log.size()) {
            std::size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            std::string line = log.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // "[time] [tag:n] message"
            const std::size_t tag = line.find("] [");
            const std::size_t text = tag == std::string::npos ? std::string::npos : line.find("] ", tag + 3);
            lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
            start = end + 1;
        }
        return lines;
    }

    ScratchFolder folder_;
};

// A child process that lives as long as this object. Readiness is a file the child writes.
class ChildProcess {
public:
    // The child's standard output and error go to logFile.
    ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& logFile)
    {
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running() const
    {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
};

// Waits (bounded) for a file to appear; it is how a child says it is ready.
inline bool WaitForFile(const std::filesystem::path& file, const ChildProcess& child,
                        std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (std::filesystem::exists(file)) return true;
        if (!child.Running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace qm::testing
