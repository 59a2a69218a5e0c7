#pragma once
// quillmarten-cli alert list|show|set|delete: the stored alert profiles.

#include "monitor/ProgramStart.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace qm::cli {

class AlertCommand {
public:
    // Adds "alert" and its subcommands to app; the options are bound to this object.
    explicit AlertCommand(CLI::App& app);
    AlertCommand(const AlertCommand&) = delete;
    AlertCommand& operator=(const AlertCommand&) = delete;

    bool Chosen() const;
    // Returns the process exit code.
    int Run(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;

private:
    // One threshold alert's options of "set"; only those given change the stored values.
    struct AlertOptions {
        std::int32_t enabled = 0;
        std::int32_t threshold = 0;
        std::int32_t duration = 0;
        CLI::Option* enabledGiven = nullptr;
        CLI::Option* thresholdGiven = nullptr;
        CLI::Option* durationGiven = nullptr;
    };

    int List(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;
    int Show(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;
    int Set(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;
    int Delete(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;

    CLI::App* alert_ = nullptr;
    CLI::App* list_ = nullptr;
    CLI::App* show_ = nullptr;
    CLI::App* set_ = nullptr;
    CLI::App* delete_ = nullptr;
    std::string name_;
    std::array<AlertOptions, 3> options_;  // inbound, outbound, sessions
};

}  // namespace qm::cli
