#pragma once
// Takes a unit's pager out of its output. A paged listing stops at the pager prompt
// ("--More-- "); once answered, the unit writes "\r", blanks, "\r" over it and goes on. The
// network splits that stream anywhere, so a block may end in the first bytes of the prompt
// or of the erase sequence: such a tail is held back until the next block tells what it is.

#include <string>
#include <string_view>

namespace qm {

class PagerTextFilter {
public:
    // The block's text fit to write: what was held back before it, then the block, without
    // the pager prompts and the erase sequences after them; a tail that may begin either is
    // held back. The text is the block itself where nothing is taken out (almost always), so
    // it lives as long as the block and at most until the next call.
    std::string_view Pass(std::string_view block, std::string_view pagerPrompt);

    // What is held back, for a capture about to end; the filter starts afresh.
    std::string Flush();

private:
    std::string held_;
    std::string text_;  // the text passed when something was taken out or held back
    bool eraseExpected_ = false;  // a pager prompt was taken out: its erase sequence comes next
};

}  // namespace qm
