#pragma once
// Answers of messages shown with "Don't display this &message again.", kept in the
// settings section "MessageBoxes" under the message's key.

#include "gui/widgets/MessageBox.h"

#include <optional>

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class RememberedAnswers {
public:
    explicit RememberedAnswers(SettingsStore& store) : store_(store) {}

    // The stored answer, when there is one that this message's buttons can give.
    std::optional<MessageResult> Find(const MessageSpec& spec) const;
    bool Remember(const MessageSpec& spec, MessageResult result);
    bool Forget(const MessageSpec& spec);

private:
    SettingsStore& store_;
};

}  // namespace qm::gui
