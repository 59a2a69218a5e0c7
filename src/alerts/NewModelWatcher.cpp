/*
 * Turns each polled model text into at most one unknown-model report per change. It remembers the
 * last text seen and consults the catalogue only when the text differs from it.
 */
#include "alerts/NewModelWatcher.h"

#include "support/HarrowUtils.h"

namespace qm {

std::string UnknownModelEvent(std::string_view model)
{
    return "unknown=" + std::string(model);
}

NewModelWatcher::NewModelWatcher(const CFirewallModel& catalogue, ModelReportSink& sink)
    : catalogue_(catalogue), sink_(sink)
{
}

bool NewModelWatcher::OnModelSeen(std::string_view model)
{
    // lastModel_ is updated for known models too, so a sequence of unknown X, known Y, then X
    // again reports X twice.
    if (model.empty() || model == lastModel_) return false;
    lastModel_ = std::string(model);
    if (catalogue_.IsKnownModel(model)) return false;
    WriteDebug(LOG_PROGRESS, "Firewall model not in the catalogue: %s", lastModel_.c_str());
    sink_.ReportUnknownModel(model);
    return true;
}

}  // namespace qm
