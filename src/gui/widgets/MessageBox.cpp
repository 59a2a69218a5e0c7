/*
 * Implements the message shorthands and the dialog-based MessageService. Ask and Open first look
 * up a remembered answer when the spec offers the check box. They then build a MessageBoxDialog,
 * let a responder act on it, and show it only when it is still unanswered. Both end in Finish,
 * which stores the answer when the box was ticked. Warn follows the same path with
 * DoNotShowWarningDialog and the do-not-show flags.
 */
#include "gui/widgets/MessageBox.h"

#include "gui/widgets/DoNotShowFlags.h"
#include "gui/widgets/DoNotShowWarningDialog.h"
#include "gui/widgets/MessageBoxDialog.h"
#include "gui/widgets/RememberedAnswers.h"

#include <algorithm>
#include <memory>

namespace qm::gui {

namespace {

MessageSpec SimpleMessage(const QString& text, MessageIcon icon, MessageButtons buttons)
{
    MessageSpec spec;
    spec.text = text;
    spec.icon = icon;
    spec.buttons = buttons;
    return spec;
}

}  // namespace

MessageSpec InformationMessage(const QString& text)
{
    return SimpleMessage(text, MessageIcon::Information, MessageButtons::Ok);
}

MessageSpec WarningMessage(const QString& text)
{
    return SimpleMessage(text, MessageIcon::Warning, MessageButtons::Ok);
}

MessageSpec ErrorMessage(const QString& text)
{
    return SimpleMessage(text, MessageIcon::Error, MessageButtons::Ok);
}

MessageSpec QuestionMessage(const QString& text)
{
    return SimpleMessage(text, MessageIcon::Question, MessageButtons::YesNo);
}

// An enum value outside the switch falls through and gets a lone OK.
std::vector<MessageResult> ResultsOf(MessageButtons buttons)
{
    using R = MessageResult;
    switch (buttons) {
    case MessageButtons::Ok: return {R::Ok};
    case MessageButtons::OkCancel: return {R::Ok, R::Cancel};
    case MessageButtons::YesNo: return {R::Yes, R::No};
    case MessageButtons::YesNoCancel: return {R::Yes, R::No, R::Cancel};
    case MessageButtons::RetryCancel: return {R::Retry, R::Cancel};
    }
    return {R::Ok};
}

MessageResult DefaultResult(const MessageSpec& spec)
{
    const auto answers = ResultsOf(spec.buttons);
    // A default that is not among the buttons is ignored. For example, asking for Cancel on a
    // YesNo message gives Yes, the first button.
    if (spec.defaultResult && std::find(answers.begin(), answers.end(), *spec.defaultResult) != answers.end())
        return *spec.defaultResult;
    return answers.front();
}

std::int32_t MessageTextKey(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::uint32_t sum = 0;  // unsigned so that a long text wraps instead of overflowing
    // Each byte is weighted by its position, so byte 0 adds nothing: "AB" gives 0*65 + 1*66 = 66.
    // Bytes above 0x7F count as negative, so 0xC3 counts as -61, and the result wraps in unsigned
    // arithmetic.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        sum += static_cast<std::uint32_t>(i) *
               static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(bytes[i])));
    // Converting the wrapped sum back to signed means the key can be negative.
    return static_cast<std::int32_t>(sum);
}

std::string RememberedAnswerName(const MessageSpec& spec)
{
    // An explicit id wins over the text key, so a message with an id keeps its remembered answer
    // when its text changes.
    return std::to_string(spec.messageId ? *spec.messageId : MessageTextKey(spec.text));
}

DialogMessageService::DialogMessageService(SettingsStore& store) : store_(store) {}

MessageResult DialogMessageService::Ask(QWidget* parent, const MessageSpec& spec)
{
    if (spec.offerDoNotDisplay) {
        // Remembered answers are looked up only for specs that offer the check box.
        if (auto remembered = RememberedAnswers(store_).Find(spec)) return *remembered;
    }
    MessageBoxDialog dialog(spec, parent);
    // A responder may answer before the dialog is shown, and exec runs only when it did not.
    if (messageResponder_) messageResponder_(dialog);
    if (!dialog.Answered()) dialog.exec();
    // A dialog that ended without an answer counts as answered with the default.
    const MessageResult result = dialog.Answered() ? dialog.Result() : DefaultResult(spec);
    // The check box is read from the dialog while it is still alive, before it leaves scope.
    Finish(spec, result, dialog.DoNotDisplayAgain());
    return result;
}

void DialogMessageService::Open(QWidget* parent, const MessageSpec& spec, std::function<void(MessageResult)> done)
{
    if (spec.offerDoNotDisplay) {
        if (auto remembered = RememberedAnswers(store_).Find(spec)) {
            if (done) done(*remembered);
            return;
        }
    }
    // The dialog is held by unique_ptr until it is shown, so if the responder answers at once, it
    // is deleted when owned leaves scope.
    auto owned = std::make_unique<MessageBoxDialog>(spec, parent);
    MessageBoxDialog* dialog = owned.get();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The connection's context is connections_, so destroying the service disconnects the lambda
    // before it could touch a dead this. spec and done are copied in because Open returns before
    // the answer arrives.
    QObject::connect(dialog, &MessageBoxDialog::AnswerGiven, &connections_,
                     [this, spec, done](MessageResult result, bool doNotDisplayAgain) {
                         Finish(spec, result, doNotDisplayAgain);
                         if (done) done(result);
                     });
    if (messageResponder_) messageResponder_(*dialog);
    if (dialog->Answered()) return;  // owned deletes it
    // Releasing the pointer hands ownership to WA_DeleteOnClose, and open returns at once without
    // waiting.
    owned.release()->open();         // deletes itself on close
}

bool DialogMessageService::Warn(QWidget* parent, const DoNotShowWarning& warning)
{
    const std::string name = warning.doNotShowName.toStdString();
    // An empty doNotShowName means the flag is neither checked nor stored, so the warning always
    // shows.
    if (!name.empty() && IsWarningSuppressed(store_, name)) return false;
    DoNotShowWarningDialog dialog(warning, parent);
    bool finished = false;
    // This records whether the responder already ended the dialog, for example with accept, so
    // exec is not run on a finished dialog.
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&finished] { finished = true; });
    if (warningResponder_) warningResponder_(dialog);
    if (!finished) dialog.exec();
    // Only OK with the box ticked stores the flag, so a warning rejected by Escape shows again
    // next time.
    const bool confirmed = dialog.result() == QDialog::Accepted;
    if (confirmed && dialog.DoNotShowAgain() && !name.empty()) SetWarningSuppressed(store_, name, true);
    // The result is true whether or not the warning was confirmed, since it was shown either way.
    return true;
}

void DialogMessageService::Finish(const MessageSpec& spec, MessageResult result, bool doNotDisplayAgain)
{
    // Cancel is the way out of a message, not an answer to keep giving.
    if (spec.offerDoNotDisplay && doNotDisplayAgain && result != MessageResult::Cancel)
        RememberedAnswers(store_).Remember(spec, result);
}

}  // namespace qm::gui
