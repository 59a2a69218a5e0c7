#pragma once
// Counts the appearances of the prompt in a stream that arrives in pieces. Only the new
// bytes and the last (prompt length - 1) bytes before them are searched, so a prompt split
// across two reads is seen once and the work per read does not grow with the stream.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

class TerminalPromptScanner {
public:
    // An empty prompt is never found. Forgets the bytes seen so far.
    void SetPrompt(std::string prompt);
    const std::string& Prompt() const { return prompt_; }
    // Forgets the bytes seen so far, so a prompt can only be found in what comes next.
    void Restart() { carry_.clear(); }

    // How many times the prompt ends within these bytes; appearances do not overlap.
    std::size_t Feed(std::string_view bytes);

private:
    std::string prompt_;
    std::string carry_;  // the tail of the stream after the last match, shorter than the prompt
};

}  // namespace qm
