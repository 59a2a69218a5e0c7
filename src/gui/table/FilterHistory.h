#pragma once
// The filter history behind BACK and FORWARD: every filter the user moved to, with its
// summary, sort state, view mode and flags, and the position of the one in force.

#include "session/SessionFilter.h"

#include <cstddef>
#include <vector>

namespace qm::gui {

// One history entry: the whole filter record, which carries the seven texts, summary code,
// sort fields, sort column and direction, view mode and both flags.
using FocusRecord = SessionFilterRecord;

class FilterHistory {
public:
    // Forgets everything; entry becomes the only one, at position 1.
    void Start(const FocusRecord& entry);
    // Discards every entry after the current one, then appends entry as the new current one.
    // An empty history is started with it.
    void Push(const FocusRecord& entry);
    // Move by one; false (and nothing changed) at either end.
    bool Back();
    bool Forward();

    bool Empty() const { return entries_.empty(); }
    std::size_t Size() const { return entries_.size(); }
    // 1-based; 0 while empty.
    std::size_t Position() const { return position_; }
    // The entry at the position; call only when not empty.
    const FocusRecord& Current() const { return entries_[position_ - 1]; }
    bool CanGoBack() const { return position_ > 1; }
    bool CanGoForward() const { return position_ < entries_.size(); }

private:
    std::vector<FocusRecord> entries_;
    std::size_t position_ = 0;
};

}  // namespace qm::gui
