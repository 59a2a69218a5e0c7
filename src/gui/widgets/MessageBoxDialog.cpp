/*
 * Builds the message dialog from a MessageSpec and sends every way of ending it through Answer.
 * result_ starts as the default answer. Answer accepts only the first answer, stops the countdown,
 * emits AnswerGiven and closes with the answer's number as the result code. The countdown ticks
 * once a second, relabels the default button and answers with the default at zero, while reject
 * maps Escape and closing onto Cancel or a lone OK.
 */
#include "gui/widgets/MessageBoxDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

QString ButtonText(MessageResult result)
{
    switch (result) {
    case MessageResult::Ok: return QStringLiteral("OK");
    case MessageResult::Cancel: return QStringLiteral("Cancel");
    case MessageResult::Retry: return QStringLiteral("&Retry");
    case MessageResult::Yes: return QStringLiteral("&Yes");
    case MessageResult::No: return QStringLiteral("&No");
    }
    // Listed values never get here; a value outside the enum gets an empty label.
    return {};
}

QStyle::StandardPixmap IconPixmap(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case MessageIcon::Question: return QStyle::SP_MessageBoxQuestion;
    case MessageIcon::Error: return QStyle::SP_MessageBoxCritical;
    case MessageIcon::Information:
    case MessageIcon::None: break;
    }
    // Information and None share the information pixmap, though the constructor skips the icon for
    // None.
    return QStyle::SP_MessageBoxInformation;
}

}  // namespace

MessageBoxDialog::MessageBoxDialog(MessageSpec spec, QWidget* parent)
    : QDialog(parent), spec_(std::move(spec)), result_(DefaultResult(spec_))
{
    setWindowTitle(spec_.title);
    setModal(true);

    auto* body = new QHBoxLayout;
    if (spec_.icon != MessageIcon::None) {
        auto* icon = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(IconPixmap(spec_.icon), nullptr, this).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        body->addWidget(icon);
    }
    auto* text = new QLabel(spec_.text, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // The text is selectable so the user can copy it, and plain text keeps it from being read as
    // markup.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setObjectName(QStringLiteral("messageText"));
    body->addWidget(text, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    if (spec_.offerDoNotDisplay) {
        doNotDisplay_ = new QCheckBox(QString::fromLatin1(kDoNotDisplayAgainText), this);
        layout->addWidget(doNotDisplay_);
    }

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (MessageResult answer : ResultsOf(spec_.buttons)) {
        auto* button = new QPushButton(ButtonText(answer), this);
        // Only the default answer's button is made default, so Enter gives that answer.
        button->setAutoDefault(answer == result_);
        button->setDefault(answer == result_);
        connect(button, &QPushButton::clicked, this, [this, answer] { Answer(answer); });
        // buttons_ maps each answer to its button, and ButtonFor, the countdown label and reject's
        // Cancel check all rely on it.
        buttons_[answer] = button;
        row->addWidget(button);
    }
    layout->addLayout(row);
    // Focus goes to the default button when it exists among the buttons.
    if (QPushButton* defaultButton = ButtonFor(result_)) defaultButton->setFocus();

    // A zero or negative count makes no timer, so SecondsLeft stays 0.
    if (spec_.countdownSeconds > 0) {
        secondsLeft_ = spec_.countdownSeconds;
        countdown_ = new QTimer(this);
        countdown_->setInterval(1000);
        connect(countdown_, &QTimer::timeout, this, &MessageBoxDialog::CountDownOneSecond);
        countdown_->start();
        // The full count is shown before the first tick; for example, 5 seconds on an OK message
        // shows "OK (5)".
        ShowCountdown();
    }
}

bool MessageBoxDialog::DoNotDisplayAgain() const
{
    return doNotDisplay_ != nullptr && doNotDisplay_->isChecked();
}

void MessageBoxDialog::SetDoNotDisplayAgain(bool on)
{
    if (doNotDisplay_ != nullptr) doNotDisplay_->setChecked(on);
}

QPushButton* MessageBoxDialog::ButtonFor(MessageResult result) const
{
    const auto found = buttons_.find(result);
    return found == buttons_.end() ? nullptr : found->second;
}

void MessageBoxDialog::Answer(MessageResult result)
{
    // This guard keeps a second answer from counting, such as a click after the countdown
    // answered, so AnswerGiven is emitted once.
    if (answered_) return;
    answered_ = true;
    result_ = result;
    if (countdown_ != nullptr) countdown_->stop();
    emit AnswerGiven(result_, DoNotDisplayAgain());
    // The result code is the answer's stored number, so exec returns 6 for Yes.
    done(static_cast<int>(result_));
}

void MessageBoxDialog::CountDownOneSecond()
{
    // Ticks after an answer, or once the count is at zero, do nothing.
    if (answered_ || secondsLeft_ <= 0) return;
    --secondsLeft_;
    ShowCountdown();
    // With 3 seconds, the third tick shows "(0)" and then answers with the default.
    if (secondsLeft_ == 0) Answer(DefaultResult(spec_));
}

void MessageBoxDialog::ShowCountdown()
{
    QPushButton* button = ButtonFor(DefaultResult(spec_));
    if (button == nullptr) return;
    // The label is rebuilt from ButtonText each time, so counts are replaced rather than appended.
    button->setText(QStringLiteral("%1 (%2)").arg(ButtonText(DefaultResult(spec_))).arg(secondsLeft_));
}

void MessageBoxDialog::reject()
{
    // QDialog::reject is never called, so every close still goes through Answer and emits
    // AnswerGiven.
    if (buttons_.count(MessageResult::Cancel) != 0) {
        Answer(MessageResult::Cancel);
    } else if (spec_.buttons == MessageButtons::Ok) {
        Answer(MessageResult::Ok);
    }
}

}  // namespace qm::gui
