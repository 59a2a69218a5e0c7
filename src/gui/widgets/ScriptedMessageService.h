#pragma once
// A MessageService for tests: records every message and warning and answers from a queue
// (the default answer once the queue is empty), without showing anything. Warnings answered
// with "do not show again" stay suppressed for the life of the object.

#include "gui/widgets/MessageBox.h"

#include <deque>
#include <set>
#include <vector>

namespace qm::gui {

class ScriptedMessageService final : public MessageService {
public:
    MessageResult Ask(QWidget* parent, const MessageSpec& spec) override;
    void Open(QWidget* parent, const MessageSpec& spec, std::function<void(MessageResult)> done = {}) override;
    bool Warn(QWidget* parent, const DoNotShowWarning& warning) override;

    void QueueAnswer(MessageResult result) { answers_.push_back(result); }
    void QueueWarningAnswer(bool doNotShowAgain) { warningAnswers_.push_back(doNotShowAgain); }

    // Every message asked or opened, in order.
    const std::vector<MessageSpec>& Messages() const { return messages_; }
    QStringList Texts() const;
    // Every warning shown (suppressed ones are not).
    const std::vector<DoNotShowWarning>& Warnings() const { return warnings_; }
    void Clear();

private:
    MessageResult NextAnswer(const MessageSpec& spec);

    std::deque<MessageResult> answers_;
    std::deque<bool> warningAnswers_;
    std::vector<MessageSpec> messages_;
    std::vector<DoNotShowWarning> warnings_;
    std::set<QString> suppressed_;
};

}  // namespace qm::gui
