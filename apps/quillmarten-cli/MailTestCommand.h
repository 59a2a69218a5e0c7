#pragma once
// quillmarten-cli mail-test: sends the settings page's test message with the stored SMTP
// settings and says plainly whether it worked.

#include "monitor/ProgramStart.h"

#include <filesystem>
#include <iosfwd>

namespace CLI {
class App;
}  // namespace CLI

namespace qm::cli {

class MailTestCommand {
public:
    explicit MailTestCommand(CLI::App& app);
    MailTestCommand(const MailTestCommand&) = delete;
    MailTestCommand& operator=(const MailTestCommand&) = delete;

    bool Chosen() const;
    int Run(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;

private:
    CLI::App* command_ = nullptr;
    std::filesystem::path caFile_;
};

}  // namespace qm::cli
