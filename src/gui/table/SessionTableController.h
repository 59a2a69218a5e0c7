#pragma once
// What the session table's controls do to the active filter and the filter history, apart
// from any widget: each operation changes the filter (with its sort state and view mode)
// and the history; the panel then shows the result and passes the filter on for a rebuild.

#include "gui/table/FilterHistory.h"
#include "session/SessionFilter.h"
#include "session/SessionRecord.h"

#include <string_view>

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class SessionTableController {
public:
    const SessionFilterRecord& Filter() const { return filter_; }
    const FilterHistory& History() const { return history_; }

    // A filter from outside the controls; the first one starts the history.
    void Show(const SessionFilterRecord& filter);
    // HOME. Adds a history entry once there is more than the start-up one, or when the
    // start-up entry differs from the home view (so that BACK can return to it).
    void Home();
    // BACK / FORWARD: the history entry becomes the filter; false at either end.
    bool Back();
    bool Forward();
    // A header click; false for a column that cannot be sorted.
    bool ColumnClicked(int column);
    // "Summarise Table by" chose a position; false when the code did not change.
    bool SummaryChosen(int position);
    // View mode from the list, the menu or the right-click menu; false when unchanged.
    bool ViewModeChosen(std::int32_t mode);
    // "Pause on Session Filter Match"; false when unchanged.
    bool PauseOnMatchChosen(bool pause);
    // Loads a stored profile; false (filter and history unchanged) when it does not exist.
    bool ProfileChosen(SettingsStore& store, std::string_view name);
    // The edited active filter was confirmed.
    void EditedFilterApplied(const SessionFilterRecord& filter);
    // A drill-down on column of row.
    void DrillDown(const SessionRecord& row, int column);

private:
    void Push();

    SessionFilterRecord filter_;
    FilterHistory history_;
};

}  // namespace qm::gui
