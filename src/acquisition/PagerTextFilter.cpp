#include "acquisition/PagerTextFilter.h"

#include <algorithm>

namespace qm {

namespace {

constexpr std::size_t kIncomplete = std::string_view::npos;

// The length of the erase sequence ("\r", blanks, "\r") at the start of text; 0 when text
// starts otherwise; kIncomplete when text is a start of one that has not ended yet.
std::size_t EraseSequenceLength(std::string_view text)
{
    if (text.empty()) return kIncomplete;
    if (text[0] != '\r') return 0;
    std::size_t at = 1;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) return kIncomplete;
    return text[at] == '\r' ? at + 1 : 0;
}

// The length of the longest end of text that is a start of prompt (shorter than prompt).
std::size_t PromptStartAtEnd(std::string_view text, std::string_view prompt)
{
    for (std::size_t length = std::min(text.size(), prompt.size() - 1); length > 0; --length)
        if (text.substr(text.size() - length) == prompt.substr(0, length)) return length;
    return 0;
}

}  // namespace

std::string_view PagerTextFilter::Pass(std::string_view block, std::string_view pagerPrompt)
{
    if (pagerPrompt.empty()) return block;
    if (held_.empty() && !eraseExpected_ && block.find(pagerPrompt) == std::string_view::npos &&
        PromptStartAtEnd(block, pagerPrompt) == 0)
        return block;

    std::string joined = std::move(held_);
    held_.clear();
    joined.append(block);
    std::string_view rest(joined);
    text_.clear();
    while (true) {
        if (eraseExpected_) {
            const std::size_t erase = EraseSequenceLength(rest);
            if (erase == kIncomplete) {
                held_.assign(rest);
                return text_;
            }
            rest.remove_prefix(erase);
            eraseExpected_ = false;
        }
        const std::size_t prompt = rest.find(pagerPrompt);
        if (prompt == std::string_view::npos) break;
        text_.append(rest.substr(0, prompt));
        rest.remove_prefix(prompt + pagerPrompt.size());
        eraseExpected_ = true;
    }
    const std::size_t kept = PromptStartAtEnd(rest, pagerPrompt);
    text_.append(rest.substr(0, rest.size() - kept));
    held_.assign(rest.substr(rest.size() - kept));
    return text_;
}

std::string PagerTextFilter::Flush()
{
    std::string held = std::move(held_);
    held_.clear();
    eraseExpected_ = false;
    return held;
}

}  // namespace qm
