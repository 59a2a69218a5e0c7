#pragma once
// The FortiGate's second factor: "FortiGate Token" asks for the one-time token the unit wants
// after the password, and TokenPrompt lets a login running on another thread ask for it on
// the window's thread and wait for the answer.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QLineEdit;

namespace qm::gui {

inline constexpr const char* kTokenDialogTitle = "FortiGate Token";
inline constexpr const char* kTokenDialogText = "Please enter FortiGate Token";

class FortiGateTokenDialog : public QDialog {
    Q_OBJECT

public:
    explicit FortiGateTokenDialog(QWidget* parent = nullptr);

    QLineEdit* Field() const { return field_; }
    QString Token() const;

private:
    QLineEdit* field_ = nullptr;
};

// Shows the dialog and gives its text, whichever button closed it (Cancel gives an empty
// token, which the login sends as an empty line).
QString AskForTokenWithDialog(QWidget* parent);

class TokenPrompt {
public:
    // ask runs on window's thread; empty: AskForTokenWithDialog.
    explicit TokenPrompt(QWidget* window, std::function<QString(QWidget*)> ask = {});
    TokenPrompt(const TokenPrompt&) = delete;
    TokenPrompt& operator=(const TokenPrompt&) = delete;

    // From a login's thread: asks on the window's thread and waits for the answer. No value
    // once Cancel was called (the window is closing) or when the window has gone.
    std::optional<std::string> Ask();
    // From the window's thread, before it stops the threads a login may run on: a waiting
    // Ask returns at once, and every later one too.
    void Cancel();

private:
    struct Pending {
        bool answered = false;
        std::string token;
    };

    QPointer<QWidget> window_;
    std::function<QString(QWidget*)> ask_;
    std::mutex mutex_;
    std::condition_variable answered_;
    bool cancelled_ = false;
};

}  // namespace qm::gui
