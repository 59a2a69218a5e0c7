/*
 * Keeps the answer a user chose for a message that can be silenced, stored as a number under the
 * message's name in the message-box settings section. Find returns a stored answer only when one
 * of the message's own buttons gives it. Remember and Forget change the settings through the
 * store's Edit, and both report whether the change was saved.
 */
#include "gui/widgets/RememberedAnswers.h"

#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"

#include <algorithm>

namespace qm::gui {

std::optional<MessageResult> RememberedAnswers::Find(const MessageSpec& spec) const
{
    const auto stored = store_.Load().data.Number(kMessageBoxesSection, RememberedAnswerName(spec));
    if (!stored) return std::nullopt;
    const auto answers = ResultsOf(spec.buttons);
    // The stored number is compared against each result this message's buttons can produce.
    const auto match = std::find_if(answers.begin(), answers.end(),
                                    [&](MessageResult answer) { return static_cast<std::int32_t>(answer) == *stored; });
    // A value no button of this message gives would answer something never asked: show it.
    if (match == answers.end()) return std::nullopt;
    return *match;
}

bool RememberedAnswers::Remember(const MessageSpec& spec, MessageResult result)
{
    const std::string name = RememberedAnswerName(spec);
    const auto saved = store_.Edit([&](SettingsData& data) {
        return data.Set(kMessageBoxesSection, name, static_cast<std::int32_t>(result));
    });
    // A failed save is logged with the store's own error text; the caller only gets false.
    if (!saved) WriteDebug(LOG_GENERAL, "Remember message answer %s failed: %s", name.c_str(), saved.error.c_str());
    return saved.saved;
}

bool RememberedAnswers::Forget(const MessageSpec& spec)
{
    const std::string name = RememberedAnswerName(spec);
    // Forgetting a message that has no stored answer is left to SettingsData::Remove and the store
    // to report.
    return store_.Edit([&](SettingsData& data) { return data.Remove(kMessageBoxesSection, name); }).saved;
}

}  // namespace qm::gui
