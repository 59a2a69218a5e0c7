#pragma once
// The one-line text of the active filter, shown in "Active Session Filter" and used in the
// filter-match alert lines.

#include "session/SessionFilter.h"

#include <string>

namespace qm::gui {

// "D=%s S/DP=%s SIP=%s SP=%s DIP=%s IPP=%s PID=%s": the direction as "Outbound", "Inbound"
// or "*", then service port, source IP, source port, destination IP, protocol and policy
// texts, each "*" when empty.
std::string ActiveFilterText(const SessionFilterRecord& filter);

}  // namespace qm::gui
