#pragma once

#include "monitor/ProgramStart.h"
#include "session/SessionFilter.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qm::cli {

// The session filter as command-line options; an option not given leaves its field alone.
struct FilterOptions {
    std::optional<std::string> src;
    std::optional<std::string> dst;
    std::optional<std::string> port;
    std::optional<std::string> sport;
    std::optional<std::string> proto;
    std::optional<std::string> dir;
    std::optional<std::string> policy;
    std::optional<std::string> summary;
    std::optional<std::string> sort;
    bool descending = false;
    bool ascending = false;
    std::optional<std::string> view;  // "basic" or "advanced"
    std::optional<bool> pauseOnMatch;

    bool Any() const;
};

// Adds --filter-src ... --filter-policy, --summary, --sort, --descending, --ascending, --view
// and --pause-on-match to a command.
void AddFilterOptions(CLI::App& command, FilterOptions& options);

// Puts the given options into filter and validates the result; the messages name each
// offending term (empty when the filter is valid).
std::vector<std::string> ApplyFilterOptions(const FilterOptions& options, SessionFilterRecord& filter);

struct FilterCommandOptions {
    CLI::App* list = nullptr;
    CLI::App* show = nullptr;
    CLI::App* set = nullptr;
    CLI::App* remove = nullptr;
    std::string name;
    FilterOptions filter;
};

// Adds "filter list|show NAME|set NAME [options]|delete NAME" to app.
CLI::App* AddFilterCommand(CLI::App& app, FilterCommandOptions& options);

// Runs the chosen filter subcommand. Returns the exit code.
int RunFilterCommand(std::ostream& out, std::ostream& err, const ProgramEnvironment& env,
                     const FilterCommandOptions& options);

}  // namespace qm::cli
