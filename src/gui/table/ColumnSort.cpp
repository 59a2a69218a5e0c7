/*
 * Header click to filter sort state: one sort field, the column's code. A repeat click flips the
 * direction; a new column starts descending.
 */
#include "gui/table/ColumnSort.h"

#include "gui/table/TableColumns.h"

namespace qm::gui {

bool ApplyColumnSort(SessionFilterRecord& filter, int column)
{
    const std::optional<char> code = ColumnSortCode(column);
    if (!code) return false;
    filter.sortAscending = filter.sortColumn == column && !filter.sortAscending;
    filter.sortColumn = column;
    filter.sortFields.assign(1, *code);
    return true;
}

}  // namespace qm::gui
