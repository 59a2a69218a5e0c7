/*
 * Overwrites only the filter texts, summary and sort state of the caller's record, so the rest of
 * the record carries over into the home view.
 */
#include "gui/table/HomeView.h"

namespace qm::gui {

void ApplyHomeView(SessionFilterRecord& filter)
{
    filter.srcIPFlt.clear();
    filter.dstIPFlt.clear();
    filter.dstSvcFlt.clear();
    filter.ipProtFlt.clear();
    filter.origIntFlt.clear();
    filter.policyIDFlt.clear();
    filter.sourcePrtFlt.clear();
    filter.summarise = kSummaryDirectionAndService;
    filter.sortFields = kHomeSortFields;
    filter.sortColumn = kHomeSortColumn;
    filter.sortAscending = true;
}

}  // namespace qm::gui
