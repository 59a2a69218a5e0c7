#pragma once
// HOME, "Default Table View": no filter texts, summarised by direction and service, sorted
// by direction then service port.

#include "session/SessionFilter.h"

namespace qm::gui {

inline constexpr const char* kHomeSortFields = "01";
inline constexpr int kHomeSortColumn = 1;

// Empties the seven texts and sets the summary, sort fields and sort indicator (column 1,
// ascending); view mode and flags stay.
void ApplyHomeView(SessionFilterRecord& filter);

}  // namespace qm::gui
