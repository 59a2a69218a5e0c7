/*
 * Browser-style history: position_ counts the entries up to the current one, so Back and Forward
 * only move it, and Push cuts off the forward part first.
 */
#include "gui/table/FilterHistory.h"

namespace qm::gui {

void FilterHistory::Start(const FocusRecord& entry)
{
    entries_.assign(1, entry);
    position_ = 1;
}

void FilterHistory::Push(const FocusRecord& entry)
{
    entries_.resize(position_);
    entries_.push_back(entry);
    position_ = entries_.size();
}

bool FilterHistory::Back()
{
    if (!CanGoBack()) return false;
    --position_;
    return true;
}

bool FilterHistory::Forward()
{
    if (!CanGoForward()) return false;
    ++position_;
    return true;
}

}  // namespace qm::gui
