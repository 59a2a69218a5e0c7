/*
 * Turns the terminal's notifications into capture output and dialogue steps. Received reads the
 * pending bytes. In a capture state it passes them through the pager filter into the capture,
 * keeps them as the answer where the dialogue asks, answers a pager prompt at their end, and shows
 * progress. Outside a capture state it reads only once a prompt is known, and only keeps the
 * answer and answers the pager. PromptReceived counts down the prompts still awaited and, at the
 * last one, flushes the pager filter's held tail into the capture before running the dialogue's
 * step. A raised clearDown stops both.
 */
#include "acquisition/ReceiveHandler.h"

#include "acquisition/DialogueChannel.h"
#include "acquisition/Terminal.h"
#include "session/SessionEngineObserver.h"
#include "support/HarrowUtils.h"

#include <algorithm>

namespace qm {

namespace {

// At most this many bytes of output are kept in tail_, so a pager prompt longer than 32 bytes can
// never be matched.
constexpr std::size_t kTailLength = 32;

}  // namespace

ReceiveHandler::ReceiveHandler(DialogueChannel& channel, FirewallDialogue& dialogue)
    : channel_(channel), dialogue_(dialogue)
{
}

void ReceiveHandler::Connected(int, const std::string&) {}

void ReceiveHandler::AnswerPager(const std::string& block)
{
    // Only the end of a block can end in the pager prompt.
    const std::string_view end = std::string_view(block).substr(block.size() - std::min(block.size(), kTailLength));
    // The tail spans blocks, so a prompt split by the network still matches: "--Mo" ending one
    // block and "re-- " starting the next meet in tail_.
    tail_ += end;
    // Trims back to the last kTailLength bytes, whatever the block sizes were.
    if (tail_.size() > kTailLength) tail_.erase(0, tail_.size() - kTailLength);
    const std::string_view pager = dialogue_.PagerText();
    // The prompt must be the very end of the output; a prompt followed by any other byte is not
    // answered here.
    if (tail_.size() < pager.size() || tail_.compare(tail_.size() - pager.size(), pager.size(), pager) != 0) return;
    // An unanswered pager would hold the sequence until the silence limit.
    WriteDebug(LOG_DETAIL, "Pager prompt answered in state %d", channel_.State());
    // Cleared so that one prompt gets one blank: an empty block read outside a capture state would
    // otherwise match the same tail again.
    tail_.clear();
    channel_.terminal.SendText(" ");
}

void ReceiveHandler::Capture(std::string_view block)
{
    // The returned view may point into the filter's own buffer and lasts only until the next Pass,
    // so it is written at once.
    const std::string_view text = pagerFilter_.Pass(block, dialogue_.PagerText());
    if (!text.empty()) channel_.capture.Write(text);
}

void ReceiveHandler::Received(std::size_t byteCount)
{
    ConnectionControl& control = channel_.control;
    // After a clear-down the bytes are left unread and nothing is reset.
    if (control.clearDown.load()) return;
    // Any arrival, even one that is not read below, restarts the count in waitCounter.
    control.waitCounter.store(0);
    Terminal& terminal = channel_.terminal;
    if (channel_.Verbose()) {
        // PeekPending leaves the bytes pending, so ReadPending below still gets them.
        const std::string pending = terminal.PeekPending();
        WriteDebug(LOG_DETAIL, "Received():%d:%s", static_cast<int>(pending.size()), pending.c_str());
    }
    const std::int32_t state = channel_.State();
    const bool fortiGate = channel_.profile.IsFortiGate();
    if (dialogue_.IsCaptureState(state)) {
        auto read = terminal.ReadPending(byteCount);
        if (!read) {
            WriteDebug(LOG_GENERAL, fortiGate ? "Recv1: %s" : "Recv3: %s", read.ErrorText().c_str());
            return;
        }
        if (read.Value().empty()) return;
        // The capture gets the filtered text, but AnswerPager below is given the raw block,
        // because the filter takes out the very prompt it looks for.
        Capture(read.Value());
        if (dialogue_.KeepsAnswer(state)) channel_.KeepAnswer(read.Value());
        AnswerPager(read.Value());
        // Progress is shown only for states above kStateIdle.
        if (state > kStateIdle) {
            const std::string progress = channel_.capture.NextBlockProgress();
            if (!progress.empty()) channel_.SetPane1(progress);
        }
        return;
    }
    if (terminal.Prompt().empty()) return;  // a step is reading with WaitForText
    // Output outside a capture state is still read, so it can be kept as the answer and a pager
    // can be answered, but none of it reaches the capture.
    auto read = terminal.ReadPending(byteCount);
    if (!read) {
        if (fortiGate)
            WriteDebug(LOG_GENERAL, "Recv2: %s", read.ErrorText().c_str());
        else
            WriteDebug(LOG_GENERAL, "Recv4: %d %s", static_cast<int>(byteCount), read.ErrorText().c_str());
        return;
    }
    if (dialogue_.KeepsAnswer(state)) channel_.KeepAnswer(read.Value());
    AnswerPager(read.Value());
}

void ReceiveHandler::PromptReceived()
{
    ConnectionControl& control = channel_.control;
    const std::int32_t state = channel_.State();
    if (channel_.Verbose())
        WriteDebug(LOG_DETAIL, "PromptReceived %d <%s>", state, channel_.terminal.Prompt().c_str());
    // On clear-down the capture is closed and no step runs.
    if (control.clearDown.load()) {
        channel_.capture.Close();
        return;
    }
    // A prompt nobody asked for (the unit repeating itself while idle) starts nothing.
    if (!control.exchangeRunning.load()) {
        WriteDebug(LOG_DETAIL, "Prompt ignored outside an exchange, state %d", state);
        return;
    }
    // fetch_sub returns the value before the decrement: with 3 awaited, the first two prompts
    // return (3 to 2, then 2 to 1) and the third, seeing 1, goes on.
    if (channel_.promptsAwaited.fetch_sub(1) > 1) return;
    // A prompt arriving when the count was already 0 would leave it at -1; storing 0 keeps later
    // counts right.
    channel_.promptsAwaited.store(0);
    // The step may end the capture: what the pager filter held back belongs in it.
    const std::string held = pagerFilter_.Flush();
    if (!held.empty()) channel_.capture.Write(held);
    // The step runs only after the flush, so held bytes are in the capture before the step can
    // close it.
    dialogue_.Step(state);
}

}  // namespace qm
