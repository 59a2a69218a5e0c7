#pragma once

#include "monitor/ProgramStart.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace qm::cli {

// Prints the effective configuration file values, tables and global settings.
void PrintConfiguration(std::ostream& out, const ProgramEnvironment& env);

// What `config set` was given.
struct SetOptions {
    std::string name;
    std::optional<std::string> value;
    bool clear = false;  // wipe a stored password on purpose
};

// Changes one global setting by its stored name and prints the value stored. A password is
// taken only as "-": the first line of standard input (typed without echo at a terminal),
// never empty; --clear wipes it. Returns the process exit code.
int SetConfigurationValue(std::ostream& out, std::ostream& err, std::istream& in, const ProgramEnvironment& env,
                          const SetOptions& options);

}  // namespace qm::cli
