#pragma once
// "Quillmarten - Startup Password": asks for the current startup password. A wrong one is
// answered with "Current password incorrect!" and the prompt stays open for another try;
// only the right one closes it with OK. The typed text is never shown unless the user asks,
// and never logged.

#include "config/StartupPassword.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class MessageService;

inline constexpr const char* kStartupPasswordTitle = "Quillmarten - Startup Password";
inline constexpr const char* kWrongPasswordMessage = "Current password incorrect!";

class StartupPasswordPrompt : public QDialog {
    Q_OBJECT
public:
    // Whether a typed password is the right one.
    using Verifier = std::function<bool(const std::string& typed)>;

    StartupPasswordPrompt(Verifier verify, MessageService& messages, QWidget* parent = nullptr);

    QLineEdit* PasswordField() const { return password_; }
    QCheckBox* ShowCharactersBox() const { return showCharacters_; }
    int WrongAttempts() const { return wrongAttempts_; }

public slots:
    // OK: closes only when the typed password is right.
    void accept() override;

private:
    Verifier verify_;
    MessageService& messages_;
    QLineEdit* password_ = nullptr;
    QCheckBox* showCharacters_ = nullptr;
    int wrongAttempts_ = 0;
};

// Acts on the prompt once it is built and before it is shown, in the user's place; a
// responder that closes it keeps it from being shown.
using PromptResponder = std::function<void(StartupPasswordPrompt&)>;

// Shows the prompt (unless the responder closed it) and tells whether it closed with OK.
bool RunStartupPasswordPrompt(StartupPasswordPrompt& prompt, const PromptResponder& responder = {});

// The verifier of the stored lock; an old-form password that matches is re-stored as a hash
// of the given cost.
StartupPasswordPrompt::Verifier StoredPasswordVerifier(SettingsStore& store,
                                                       std::uint32_t rounds = kStartupPasswordIterations);

// Before the main window is created: true when the lock is off or the right password was
// given, false when the user gave up (the program then ends).
bool AskStartupPassword(SettingsStore& store, MessageService& messages, QWidget* parent = nullptr,
                        const PromptResponder& responder = {}, std::uint32_t rounds = kStartupPasswordIterations);

}  // namespace qm::gui
