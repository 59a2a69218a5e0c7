#pragma once
// What the alerts tell the main window: which texts carry the raised-alert asterisk, and
// when a filter match pauses the monitor.

namespace qm {

struct AlertMarks {
    bool inbound = false;   // "%s*/%s"
    bool outbound = false;  // "%s/%s*"
    bool sessions = false;  // "%d/%d*"

    bool operator==(const AlertMarks&) const = default;
};

class AlertObserver {
public:
    virtual ~AlertObserver() = default;
    // Called after the marks changed, outside the alerts' lock.
    virtual void AlertMarksChanged(const AlertMarks& /*marks*/) {}
    // A filter match paused the monitor: the window disables pause and enables resume.
    virtual void PauseRequested() {}
};

}  // namespace qm
