#pragma once

#include "FilterCommand.h"
#include "monitor/ProgramStart.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace qm::cli {

struct ShowOptions {
    std::filesystem::path file;
    bool header = false;
    std::string csv;  // file, "-" for standard output, empty for none
    // Any of these shows the session table as the monitor would: filtered, summarised, sorted.
    FilterOptions filter;
    std::optional<std::string> filterProfile;  // a stored filter profile to start from

    bool DisplayRequested() const { return filter.Any() || filterProfile.has_value(); }
};

// Prints a record file's header and/or writes its sessions as CSV; with display options the
// session table (as text, or as CSV) and the "shown/total" sessions text instead of the raw
// sessions. Returns the exit code.
int RunShow(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ShowOptions& options);

struct ReplayOptions {
    std::filesystem::path from;
    std::int64_t count = 0;  // 0: until replay would wait for newer data
};

// Prints the record files replay would show from the given one on, one per line.
int RunReplay(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ReplayOptions& options);

}  // namespace qm::cli
