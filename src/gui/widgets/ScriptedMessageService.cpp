/*
 * Answers message boxes from queued results without showing anything, recording every message and
 * shown warning along the way. Ask and Open share NextAnswer, which pops the answer queue or falls
 * back to the message's default. Warnings use a separate queue of "do not show again" choices, and
 * names answered yes are suppressed until Clear.
 */
#include "gui/widgets/ScriptedMessageService.h"

namespace qm::gui {

MessageResult ScriptedMessageService::NextAnswer(const MessageSpec& spec)
{
    // The message is recorded before it is answered, so Messages also lists those answered by
    // default.
    messages_.push_back(spec);
    if (answers_.empty()) return DefaultResult(spec);
    const MessageResult answer = answers_.front();
    answers_.pop_front();
    return answer;
}

MessageResult ScriptedMessageService::Ask(QWidget* /*parent*/, const MessageSpec& spec)
{
    return NextAnswer(spec);
}

void ScriptedMessageService::Open(QWidget* /*parent*/, const MessageSpec& spec, std::function<void(MessageResult)> done)
{
    const MessageResult answer = NextAnswer(spec);
    // Open answers at once: done has run before Open returns.
    if (done) done(answer);
}

bool ScriptedMessageService::Warn(QWidget* /*parent*/, const DoNotShowWarning& warning)
{
    // A suppressed warning is neither recorded nor given a queued answer, and Warn reports false
    // for it.
    if (suppressed_.count(warning.doNotShowName) != 0) return false;
    warnings_.push_back(warning);
    bool doNotShowAgain = false;
    if (!warningAnswers_.empty()) {
        doNotShowAgain = warningAnswers_.front();
        warningAnswers_.pop_front();
    }
    // A warning with an empty name can never be suppressed.
    if (doNotShowAgain && !warning.doNotShowName.isEmpty()) suppressed_.insert(warning.doNotShowName);
    return true;
}

QStringList ScriptedMessageService::Texts() const
{
    QStringList texts;
    for (const MessageSpec& spec : messages_) texts << spec.text;
    return texts;
}

void ScriptedMessageService::Clear()
{
    answers_.clear();
    warningAnswers_.clear();
    messages_.clear();
    warnings_.clear();
    // Clear also lifts every suppression, not only the queues and records.
    suppressed_.clear();
}

}  // namespace qm::gui
