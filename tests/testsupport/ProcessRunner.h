#pragma once
// Runs one of our programs as a user would, with its own environment and standard input,
// and collects what it printed.

#include "testsupport/ScratchFolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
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

    std::vector<std::string> envText = ChildEnvironment(environment);
    std::vector<std::string> argText{program.string()};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = SpawnPointers(argText);
    const std::vector<char*> envp = SpawnPointers(envText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProcessResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + program.string();
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    return result;
}

}  // namespace qm::testing
