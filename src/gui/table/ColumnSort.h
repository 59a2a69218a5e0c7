#pragma once
// Sorting by a header click: the table is sorted by the engine's rebuild, so a click only
// changes the filter's sort fields and the sort indicator.

#include "session/SessionFilter.h"

namespace qm::gui {

// The first click on a column sorts it descending, each further click toggles. The sort
// fields become the column's one-character code. False (nothing changed) for a column
// without a code.
bool ApplyColumnSort(SessionFilterRecord& filter, int column);

}  // namespace qm::gui
