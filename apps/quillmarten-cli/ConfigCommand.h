#pragma once

#include "monitor/ProgramStart.h"

#include <iosfwd>
#include <string>

namespace qm::cli {

// Prints the effective configuration file values, tables and global settings.
void PrintConfiguration(std::ostream& out, const ProgramEnvironment& env);

// Changes one global setting by its stored name; a secret given as "-" is read from the
// first line of standard input. Returns the process exit code.
int SetConfigurationValue(std::ostream& out, std::ostream& err, const ProgramEnvironment& env,
                          const std::string& name, std::string value);

}  // namespace qm::cli
