#pragma once
// Watches the monitored firewall's model text and reports, once per change, a model the
// catalogue does not know.

#include "alerts/FirewallModelCatalogue.h"

#include <string>
#include <string_view>

namespace qm {

// Receives the "unknown=<model>" report; it must not wait for the network.
class ModelReportSink {
public:
    virtual ~ModelReportSink() = default;
    virtual void ReportUnknownModel(std::string_view model) = 0;
};

// The event text of the report.
std::string UnknownModelEvent(std::string_view model);

// Used from the one background thread that polls the model; not for concurrent use.
class NewModelWatcher {
public:
    // Both must outlive the watcher.
    NewModelWatcher(const CFirewallModel& catalogue, ModelReportSink& sink);

    // Once per background cycle with the unit's current model text (empty before the first
    // status output). True when the model was reported.
    bool OnModelSeen(std::string_view model);

    const std::string& LastModel() const { return lastModel_; }

private:
    const CFirewallModel& catalogue_;
    ModelReportSink& sink_;
    std::string lastModel_;
};

}  // namespace qm
