#pragma once
// Drill-down ("zoom"): a click on a cell narrows the active filter to the row's values, and
// where the row stands for several values in the clicked column, summarises by that column.

#include "session/SessionFilter.h"
#include "session/SessionRecord.h"

namespace qm::gui {

// Whether the row stands for more than one value in some field: a marker for several
// values, or more than one session behind it.
bool RowHoldsSeveralValues(const SessionRecord& row);

// Whether the row holds the marker for several values in the field shown in column.
bool ColumnHoldsSeveralValues(const SessionRecord& row, int column);

// The filter after a drill-down on column of row: every single value of the row copied in;
// then, on a column with a drill-down summary, a summary by that column when the row holds
// several values there, else no summary (and for a lone session only the clicked column's
// value kept); on any other column no summary.
SessionFilterRecord DrillDown(const SessionFilterRecord& filter, const SessionRecord& row, int column);

}  // namespace qm::gui
