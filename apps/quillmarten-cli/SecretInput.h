#pragma once
// Passwords reach the command-line tool only on standard input, never as arguments, where
// the process list and the shell history would keep them. Typed at a terminal, they are
// not echoed.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace qm::cli {

// One line of in without its line end; no value at the end of the input. When in is the
// standard input and that is a terminal, prompt goes to err and the typing is not echoed.
std::optional<std::string> ReadSecretLine(std::istream& in, std::ostream& err, std::string_view prompt);

}  // namespace qm::cli
