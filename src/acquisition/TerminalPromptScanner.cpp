#include "acquisition/TerminalPromptScanner.h"

#include <algorithm>

namespace qm {

void TerminalPromptScanner::SetPrompt(std::string prompt)
{
    prompt_ = std::move(prompt);
    carry_.clear();
}

std::size_t TerminalPromptScanner::Feed(std::string_view bytes)
{
    if (prompt_.empty() || bytes.empty()) return 0;
    const std::size_t length = prompt_.size();
    std::size_t count = 0;

    // Matches that begin in the carried tail end within the first (length - 1) new bytes.
    std::size_t resume = 0;  // first new byte a further match may start at
    if (!carry_.empty()) {
        std::string joint = carry_;
        joint.append(bytes.substr(0, length - 1));
        std::size_t position = 0;
        for (;;) {
            const std::size_t found = joint.find(prompt_, position);
            if (found == std::string::npos || found >= carry_.size()) break;
            ++count;
            position = found + length;
        }
        resume = position > carry_.size() ? position - carry_.size() : 0;
    }

    std::size_t matchEnd = resume;  // in new-byte coordinates; a carry match ends at resume
    bool matchedInNew = false;
    for (std::size_t position = resume;;) {
        const std::size_t found = bytes.find(prompt_, position);
        if (found == std::string_view::npos) break;
        ++count;
        position = found + length;
        matchEnd = position;
        matchedInNew = true;
    }

    // Keep the last (length - 1) bytes of the stream that follow the last match.
    const std::size_t keep = length - 1;
    if (matchedInNew || resume > 0) {
        const std::size_t from = std::max(matchEnd, bytes.size() > keep ? bytes.size() - keep : 0);
        carry_.assign(bytes.substr(std::min(from, bytes.size())));
    } else {
        carry_.append(bytes.substr(bytes.size() > keep ? bytes.size() - keep : 0));
        if (carry_.size() > keep) carry_.erase(0, carry_.size() - keep);
    }
    return count;
}

}  // namespace qm
