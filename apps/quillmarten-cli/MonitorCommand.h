#pragma once
// quillmarten-cli monitor --profile NAME [--polls N] [--duration S] [--metrics-listen ADDR:PORT]:
// the whole monitor without a window: live polling, records, the display build, automatic
// reconnect; status texts and one line per displayed poll on stderr, and Prometheus metrics
// when asked. SIGINT and SIGTERM end it through the exit sequence.

#include "monitor/ProgramStart.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace qm::cli {

class MonitorCommand {
public:
    explicit MonitorCommand(CLI::App& app);
    MonitorCommand(const MonitorCommand&) = delete;
    MonitorCommand& operator=(const MonitorCommand&) = delete;

    bool Chosen() const;
    int Run(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;

private:
    CLI::App* monitor_ = nullptr;
    std::string profile_;
    std::int32_t duration_ = 0;  // seconds; 0 runs until a signal
    std::int64_t polls_ = 0;     // recorded and shown polls to end after; 0 no limit
    std::optional<std::string> metricsListen_;  // none: no metrics endpoint
};

}  // namespace qm::cli
