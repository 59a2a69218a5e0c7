#pragma once
// quillmarten-cli known-hosts list | forget HOST:PORT: the SSH host keys on record in the
// data folder. A host whose key changed is refused until its entry is forgotten; the next
// connection then records the key it meets.

#include "monitor/ProgramStart.h"

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace qm::cli {

class KnownHostsCommand {
public:
    // Adds "known-hosts" with "list" and "forget" to app.
    explicit KnownHostsCommand(CLI::App& app);
    KnownHostsCommand(const KnownHostsCommand&) = delete;
    KnownHostsCommand& operator=(const KnownHostsCommand&) = delete;

    bool Chosen() const;
    // Returns the process exit code.
    int Run(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;

private:
    CLI::App* command_ = nullptr;
    CLI::App* list_ = nullptr;
    CLI::App* forget_ = nullptr;
    std::string hostAndPort_;
};

}  // namespace qm::cli
