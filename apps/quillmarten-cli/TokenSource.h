#pragma once
// Where the command-line tool takes the one-time token from when a FortiGate asks for one
// after the password: the next line of standard input (--token-stdin), else the controlling
// terminal with its echo off. With neither the login fails, and err says how to give one.

#include "acquisition/DialogueChannel.h"

#include <iosfwd>

namespace qm::cli {

TokenProvider CommandLineTokenSource(bool fromStdin, std::ostream& err);

}  // namespace qm::cli
