#pragma once
// The program's message box: title, plain text, icon, buttons, and optionally the check box
// "Don't display this &message again." (the answer is then remembered in "MessageBoxes" and
// returned without showing the message) and a countdown that closes it with the default
// answer. Windows ask through MessageService so that tests can answer in the user's place.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class MessageBoxDialog;
class DoNotShowWarningDialog;

enum class MessageIcon { None, Information, Warning, Question, Error };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
// Numbered as remembered answers are stored.
enum class MessageResult : std::int32_t { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

inline constexpr const char* kProductTitle = "Quillmarten";
inline constexpr const char* kDoNotDisplayAgainText = "Don't display this &message again.";
inline constexpr const char* kDoNotShowAgainText = "Do not show this message again.";

struct MessageSpec {
    QString title = QString::fromLatin1(kProductTitle);
    QString text;  // shown as plain text
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    std::optional<MessageResult> defaultResult;  // none: the first button
    bool offerDoNotDisplay = false;              // "Don't display this &message again."
    std::optional<std::int32_t> messageId;       // key of the remembered answer; none: made from the text
    int countdownSeconds = 0;                    // closes with the default answer after this; 0: never
};

// Shorthands for the common kinds: OK with an information, warning or error icon, and a
// Yes/No question.
MessageSpec InformationMessage(const QString& text);
MessageSpec WarningMessage(const QString& text);
MessageSpec ErrorMessage(const QString& text);
MessageSpec QuestionMessage(const QString& text);

// The answers the buttons give, in button order.
std::vector<MessageResult> ResultsOf(MessageButtons buttons);
// The answer of the default button (the given one when it is among the buttons).
MessageResult DefaultResult(const MessageSpec& spec);
// The key of a message without an identifier: the sum over its text of (position counted
// from 0) times (byte as a signed char), taken over the text's UTF-8 bytes.
std::int32_t MessageTextKey(const QString& text);
// The value name under "MessageBoxes": the identifier or the text key, in decimal.
std::string RememberedAnswerName(const MessageSpec& spec);

// A dialog with the check box "Do not show this message again.", suppressed for good once
// it was ticked and confirmed; the flag is the number doNotShowName in "QM-DoNotShow".
struct DoNotShowWarning {
    QString title;          // e.g. "Warning: SSH is recommended"
    QStringList paragraphs; // shown as plain text, one label each
    QString doNotShowName;  // e.g. "SSHRec"
    QString linkText;       // e.g. "Online Help"; no link when empty or linkAddress is empty
    QUrl linkAddress;
};

// How windows show messages. The real one shows dialogs; tests use ScriptedMessageService
// or the real one with a responder.
class MessageService {
public:
    virtual ~MessageService() = default;

    // Modal: shows the message and waits for the answer. A remembered answer is returned at
    // once without showing anything.
    virtual MessageResult Ask(QWidget* parent, const MessageSpec& spec) = 0;

    // Non-blocking, for messages the engine raises: shows the message and returns at once.
    // done, when given, gets the answer on the window thread (at once when remembered).
    virtual void Open(QWidget* parent, const MessageSpec& spec, std::function<void(MessageResult)> done = {}) = 0;

    // Modal: shows the warning unless its "QM-DoNotShow" value is set; true when shown.
    virtual bool Warn(QWidget* parent, const DoNotShowWarning& warning) = 0;
};

// Acts on a dialog once it is built and before it is shown; a responder that answers it
// (MessageBoxDialog::Answer, DoNotShowWarningDialog::accept) keeps it from being shown.
using MessageResponder = std::function<void(MessageBoxDialog&)>;
using WarningResponder = std::function<void(DoNotShowWarningDialog&)>;

// Shows real dialogs and keeps remembered answers and suppressed warnings in the store. A
// dialog still open when the service goes away no longer reports its answer.
class DialogMessageService final : public MessageService {
public:
    explicit DialogMessageService(SettingsStore& store);

    MessageResult Ask(QWidget* parent, const MessageSpec& spec) override;
    void Open(QWidget* parent, const MessageSpec& spec, std::function<void(MessageResult)> done = {}) override;
    bool Warn(QWidget* parent, const DoNotShowWarning& warning) override;

    void SetResponder(MessageResponder responder) { messageResponder_ = std::move(responder); }
    void SetWarningResponder(WarningResponder responder) { warningResponder_ = std::move(responder); }

private:
    void Finish(const MessageSpec& spec, MessageResult result, bool doNotDisplayAgain);

    SettingsStore& store_;
    MessageResponder messageResponder_;
    WarningResponder warningResponder_;
    QObject connections_;  // ties the open dialogs' reports to the service's life
};

}  // namespace qm::gui
