#pragma once
// "Startup Password": switches the lock and sets a new password. Unticking the box asks for
// the current password first; ticking it enables the two new-password fields. Confirming
// after the page was opened checks the new password's length and that both fields agree.

#include "gui/settings/SettingsPage.h"

#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;

namespace qm::gui {

inline constexpr const char* kPasswordTooLongMessage = "Maxiumum length is 40 characters";
inline constexpr const char* kPasswordsDifferMessage = "The two New Passwords do no match";

// What confirming the sheet does to the lock.
struct StartupPasswordChange {
    bool enabled = false;
    std::optional<std::string> newPassword;  // none: the stored password stays as it is
};

class StartupPasswordPage : public SettingsPage {
    Q_OBJECT
public:
    // lockEnabled: the lock as stored when the sheet opened.
    StartupPasswordPage(SettingsPageContext context, bool lockEnabled, QWidget* parent = nullptr);

    QCheckBox* EnableBox() const { return enable_; }
    QLineEdit* NewPasswordField() const { return newPassword_; }
    QLineEdit* RepeatPasswordField() const { return repeatPassword_; }
    QCheckBox* ShowCharactersBox() const { return showCharacters_; }

    // What a click on the box does (the click has already changed the tick).
    void EnableBoxClicked(bool ticked);

    bool Validate() override;
    void Store() override;
    // Reset changes nothing on this page.
    void ResetToDefaults() override {}

    StartupPasswordChange Change() const { return change_; }
    // After the change was stored: the page starts again from the new lock.
    void LockStored(bool enabled);

protected:
    void FirstShown() override;

private:
    void EnableFields(bool on);
    bool ConfirmCurrentPassword();

    bool lockEnabled_;
    QCheckBox* enable_ = nullptr;
    QLineEdit* newPassword_ = nullptr;
    QLineEdit* repeatPassword_ = nullptr;
    QCheckBox* showCharacters_ = nullptr;
    StartupPasswordChange change_;
};

}  // namespace qm::gui
