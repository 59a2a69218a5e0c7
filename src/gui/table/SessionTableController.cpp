/*
 * Keeps the table's current filter and its history in step. Each control operation edits filter_
 * and, only when something changed, records the result with Push. Back and Forward instead take
 * the history's current entry as the filter, without pushing. Show starts the history only when it
 * is empty, so a later outside filter replaces filter_ without being recorded.
 */
#include "gui/table/SessionTableController.h"

#include "gui/table/ColumnSort.h"
#include "gui/table/DrillDown.h"
#include "gui/table/HomeView.h"
#include "gui/table/SummaryList.h"
#include "session/FilterProfiles.h"

namespace qm::gui {

void SessionTableController::Push()
{
    // Records filter_ as it stands, so each caller changes filter_ first and pushes afterwards.
    history_.Push(filter_);
}

void SessionTableController::Show(const SessionFilterRecord& filter)
{
    filter_ = filter;
    if (history_.Empty()) history_.Start(filter_);
}

void SessionTableController::Home()
{
    ApplyHomeView(filter_);
    // Pushes when there is history beyond one entry, or when the single entry differs from the
    // home view. When the single entry already equals the home view, nothing is added, so BACK
    // gets no duplicate step.
    if (history_.Size() > 1 || (history_.Size() == 1 && !(history_.Current() == filter_))) Push();
    else if (history_.Empty()) history_.Start(filter_);
}

bool SessionTableController::Back()
{
    if (!history_.Back()) return false;
    filter_ = history_.Current();
    return true;
}

bool SessionTableController::Forward()
{
    if (!history_.Forward()) return false;
    filter_ = history_.Current();
    return true;
}

bool SessionTableController::ColumnClicked(int column)
{
    if (!ApplyColumnSort(filter_, column)) return false;
    Push();
    return true;
}

bool SessionTableController::SummaryChosen(int position)
{
    // The chosen position is turned into a summary code; choosing the code already in use changes
    // nothing and returns false.
    const std::string_view code = SummaryListCode(position);
    if (filter_.summarise == code) return false;
    filter_.summarise = code;
    Push();
    return true;
}

bool SessionTableController::ViewModeChosen(std::int32_t mode)
{
    // Modes other than basic and advanced are refused, and the filter and history stay as they
    // are.
    if (mode != kViewBasic && mode != kViewAdvanced) return false;
    if (filter_.viewMode == mode) return false;
    filter_.viewMode = mode;
    Push();
    return true;
}

bool SessionTableController::PauseOnMatchChosen(bool pause)
{
    if (filter_.pauseOnMatch == pause) return false;
    filter_.pauseOnMatch = pause;
    Push();
    return true;
}

bool SessionTableController::ProfileChosen(SettingsStore& store, std::string_view name)
{
    // Loads into a copy, so a failed load leaves filter_ and the history untouched.
    SessionFilterRecord loaded = filter_;
    if (!ApplyFilterProfile(store, name, loaded)) return false;
    filter_ = loaded;
    Push();
    return true;
}

void SessionTableController::EditedFilterApplied(const SessionFilterRecord& filter)
{
    filter_ = filter;
    Push();
}

void SessionTableController::DrillDown(const SessionRecord& row, int column)
{
    filter_ = gui::DrillDown(filter_, row, column);
    Push();
}

}  // namespace qm::gui
