#pragma once
// The dialog behind MessageService: icon, plain text, the optional check box "Don't display
// this &message again.", the buttons, and an optional countdown shown on the default button
// that answers with the default when it runs out.

#include "gui/widgets/MessageBox.h"

#include <QDialog>

#include <map>

class QCheckBox;
class QPushButton;
class QTimer;

namespace qm::gui {

class MessageBoxDialog : public QDialog {
    Q_OBJECT
public:
    explicit MessageBoxDialog(MessageSpec spec, QWidget* parent = nullptr);

    const MessageSpec& Spec() const { return spec_; }
    // The answer given; the default answer until one was given.
    MessageResult Result() const { return result_; }
    bool Answered() const { return answered_; }
    bool DoNotDisplayAgain() const;
    void SetDoNotDisplayAgain(bool on);
    QCheckBox* DoNotDisplayBox() const { return doNotDisplay_; }
    QPushButton* ButtonFor(MessageResult result) const;
    // Seconds until the countdown answers; 0 without a countdown.
    int SecondsLeft() const { return secondsLeft_; }

    // As if the user pressed the button of this answer: ends the dialog.
    void Answer(MessageResult result);

public slots:
    // One second of the countdown; the dialog's timer calls it.
    void CountDownOneSecond();
    // Escape and the close button answer Cancel where there is one, OK for a lone OK, and
    // do nothing for a Yes/No question.
    void reject() override;

signals:
    void AnswerGiven(qm::gui::MessageResult result, bool doNotDisplayAgain);

private:
    void ShowCountdown();

    MessageSpec spec_;
    MessageResult result_;
    bool answered_ = false;
    int secondsLeft_ = 0;
    QCheckBox* doNotDisplay_ = nullptr;
    QTimer* countdown_ = nullptr;
    std::map<MessageResult, QPushButton*> buttons_;
};

}  // namespace qm::gui
