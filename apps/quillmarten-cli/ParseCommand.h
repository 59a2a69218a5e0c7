#pragma once

#include "monitor/ProgramStart.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace qm::cli {

struct ParseOptions {
    std::string firewall;                      // fortigate | cisco
    std::vector<std::filesystem::path> polls;  // one folder of capture files per poll
    std::string prefix;                        // capture file prefix
    std::int64_t interval = 5;                 // seconds between polls
    std::string csv;                           // file, "-" for standard output, empty for none
    std::string externalInterfaces = "wan1, wan2, external, port2";
    bool timing = false;                       // per-poll parse times on standard error
    std::filesystem::path recordDir;           // record every poll into a store rooted here
    std::string address = "capture";           // the firewall's address as a profile would give it
};

// Parses each folder as one poll, tracking from one to the next, then prints a summary and
// writes the live sessions as CSV. Returns the exit code.
int RunParse(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ParseOptions& options);

}  // namespace qm::cli
