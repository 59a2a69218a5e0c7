#pragma once
// quillmarten-cli poll --profile NAME [--count N] [--interval S] [--token-stdin]: connect to the profile's
// firewall, log in, run N polls with parsing, tracking and a record of each, then disconnect.

#include "monitor/ProgramStart.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace qm::cli {

class PollCommand {
public:
    // Adds "poll" to app; the options are bound to this object.
    explicit PollCommand(CLI::App& app);
    PollCommand(const PollCommand&) = delete;
    PollCommand& operator=(const PollCommand&) = delete;

    bool Chosen() const;
    // Prints one line per poll; returns the process exit code.
    int Run(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;

private:
    CLI::App* poll_ = nullptr;
    std::string profile_;
    std::int32_t count_ = 1;
    std::int32_t interval_ = 5;
    bool tokenFromStdin_ = false;
};

}  // namespace qm::cli
