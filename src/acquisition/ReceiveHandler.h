#pragma once
// What the terminal's notifications do once the prompt is known: Received writes command
// output into the capture file (or drops output nobody captures) and shows the download
// progress; PromptReceived runs the dialogue's step for the current state, once the prompts
// of every line sent have come back, and only while an exchange runs.

#include "acquisition/PagerTextFilter.h"
#include "acquisition/TerminalObserver.h"

#include <string>
#include <string_view>

namespace qm {

class DialogueChannel;
class FirewallDialogue;

class ReceiveHandler : public TerminalObserver {
public:
    ReceiveHandler(DialogueChannel& channel, FirewallDialogue& dialogue);

    void Connected(int errorCode, const std::string& errorText) override;
    void Received(std::size_t byteCount) override;
    void PromptReceived() override;

private:
    // Writes a block of output, without the pager's own texts.
    void Capture(std::string_view block);
    // Answers a pager prompt that ends the output so far with a blank (one more page).
    void AnswerPager(const std::string& block);

    DialogueChannel& channel_;
    FirewallDialogue& dialogue_;
    std::string tail_;          // the end of the output so far, for the pager prompt
    PagerTextFilter pagerFilter_;
};

}  // namespace qm
