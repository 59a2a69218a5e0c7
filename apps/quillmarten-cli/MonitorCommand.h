#pragma once
// quillmarten-cli monitor --profile NAME [--polls N] [--duration S] [--mail-grace S]
// [--metrics-listen ADDR:PORT]: the whole monitor without a window, to be left running under a
// service manager: live polling, records, the display build with the filter profiles, alerts
// and their e-mail, automatic reconnect; status texts and one line per displayed poll on
// stderr, and Prometheus metrics when asked. A record that cannot be written never stops the
// polls; SIGINT and SIGTERM end the run at once through the exit sequence, and the exit
// status says why it ended.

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
    std::int64_t polls_ = 0;     // polls made (recorded or not) to end after; 0 no limit
    std::int32_t mailGrace_ = 15;  // seconds for alert e-mails still waiting at the end
    bool tokenFromStdin_ = false;
    std::optional<std::string> metricsListen_;  // none: no metrics endpoint
};

}  // namespace qm::cli
