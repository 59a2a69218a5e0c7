#pragma once

#include "monitor/ProgramStart.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace qm::cli {

struct ShowOptions {
    std::filesystem::path file;
    bool header = false;
    std::string csv;  // file, "-" for standard output, empty for none
};

// Prints a record file's header and/or writes its sessions as CSV. Returns the exit code.
int RunShow(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ShowOptions& options);

struct ReplayOptions {
    std::filesystem::path from;
    std::int64_t count = 0;  // 0: until replay would wait for newer data
};

// Prints the record files replay would show from the given one on, one per line.
int RunReplay(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ReplayOptions& options);

}  // namespace qm::cli
