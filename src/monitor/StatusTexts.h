#pragma once
// The status texts the monitor prepares for the window's fields from values: the total
// bandwidth field and the recording pane.

#include "alerts/AlertObserver.h"
#include "session/UnitInfo.h"

#include <cstdint>
#include <string>

namespace qm {

// "%s/%s" in Kbits/s with thousands separators, "*" after a side whose bandwidth alert is
// raised.
std::string BandwidthText(std::uint64_t inKbits, std::uint64_t outKbits, const AlertMarks& marks);

// Pane 0 once the unit is identified: " Recording: name, address, model, firmware build.
// Download Filter: <filter>", "*" for an empty filter.
std::string RecordingText(const UnitInfo& unit, const std::string& downloadFilter);

}  // namespace qm
