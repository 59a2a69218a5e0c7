/*
 * Builds the "Startup Password" page and turns its controls into a StartupPasswordChange.
 * lockEnabled_ holds the stored lock: the tick box starts from it, and the fields start empty and
 * disabled until the box is ticked. Unticking a stored lock needs the current password. Validate
 * checks the typed passwords, Store derives change_, and LockStored restarts the page from a new
 * lock.
 */
#include "gui/settings/StartupPasswordPage.h"

#include "config/StartupPassword.h"
#include "gui/settings/PasswordField.h"
#include "gui/settings/StartupPasswordPrompt.h"
#include "gui/widgets/MessageBox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace qm::gui {

StartupPasswordPage::StartupPasswordPage(SettingsPageContext context, bool lockEnabled, QWidget* parent)
    : SettingsPage(QStringLiteral("Startup Password"), context, parent), lockEnabled_(lockEnabled)
{
    enable_ = new QCheckBox(QStringLiteral("Enable Startup Password (disable/enable to change)"), this);
    newPassword_ = new QLineEdit(this);
    repeatPassword_ = new QLineEdit(this);
    showCharacters_ = new QCheckBox(QStringLiteral("Show characters, when typing, as text"), this);
    for (QLineEdit* field : {newPassword_, repeatPassword_}) MaskPasswordField(*field, true);

    auto* form = new QFormLayout;
    form->addRow(enable_);
    form->addRow(QStringLiteral("New Password"), newPassword_);
    form->addRow(QStringLiteral("New Password"), repeatPassword_);
    form->addRow(showCharacters_);
    Body()->addLayout(form);
    // ResetToDefaults is empty on this page, so the button would do nothing.
    DisableReset();

    // change_ starts as the stored lock with the password unchanged, which is also what Store
    // gives for a page that was never shown.
    change_.enabled = lockEnabled_;
    FirstShown();
    connect(enable_, &QCheckBox::clicked, this, &StartupPasswordPage::EnableBoxClicked);
    connect(showCharacters_, &QCheckBox::toggled, this, [this](bool show) {
        for (QLineEdit* field : {newPassword_, repeatPassword_}) MaskPasswordField(*field, !show);
    });
}

void StartupPasswordPage::FirstShown()
{
    newPassword_->clear();
    repeatPassword_->clear();
    EnableFields(false);
    // setChecked does not emit clicked, so setting the box here neither runs EnableBoxClicked nor
    // asks for a password.
    enable_->setChecked(lockEnabled_);
}

void StartupPasswordPage::LockStored(bool enabled)
{
    lockEnabled_ = enabled;
    // Any pending new password is dropped, so Change() reports only the new lock until Store runs
    // again.
    change_ = {enabled, std::nullopt};
    FirstShown();
}

void StartupPasswordPage::EnableFields(bool on)
{
    newPassword_->setEnabled(on);
    repeatPassword_->setEnabled(on);
}

bool StartupPasswordPage::ConfirmCurrentPassword()
{
    // A check supplied through the services replaces the modal prompt.
    if (Services().confirmCurrentPassword) return Services().confirmCurrentPassword(this);
    StartupPasswordPrompt prompt(StoredPasswordVerifier(Services().store, Services().passwordHashRounds),
                                 Services().messages, this);
    return RunStartupPasswordPrompt(prompt);
}

void StartupPasswordPage::EnableBoxClicked(bool ticked)
{
    if (ticked) {
        EnableFields(true);
        return;
    }
    // Only the holder of the current password may take the lock off.
    if (lockEnabled_ && !ConfirmCurrentPassword()) {
        // A refused untick is undone, so the box stays ticked and the fields keep their state.
        enable_->setChecked(true);
        return;
    }
    newPassword_->clear();
    repeatPassword_->clear();
    EnableFields(false);
}

bool StartupPasswordPage::Validate()
{
    // There is nothing to check when the page was never shown, the lock is off, or the fields are
    // still disabled; for example, a box ticked from the start that was never clicked passes.
    if (!WasShown() || !enable_->isChecked() || !newPassword_->isEnabled()) return true;
    for (QLineEdit* field : {newPassword_, repeatPassword_}) {
        if (static_cast<std::size_t>(field->text().size()) > kMaxStartupPasswordLength) {
            Services().messages.Ask(this, WarningMessage(QString::fromLatin1(kPasswordTooLongMessage)));
            field->setFocus();
            return false;
        }
    }
    if (newPassword_->text() != repeatPassword_->text()) {
        Services().messages.Ask(this, WarningMessage(QString::fromLatin1(kPasswordsDifferMessage)));
        repeatPassword_->setFocus();
        return false;
    }
    return true;
}

void StartupPasswordPage::Store()
{
    if (!WasShown()) {
        change_ = {lockEnabled_, std::nullopt};
    } else if (!enable_->isChecked()) {
        change_ = {false, std::string{}};
    } else if (!newPassword_->isEnabled() || (lockEnabled_ && newPassword_->text().isEmpty())) {
        // Ticked but no new password given: the stored one stays.
        change_ = {true, std::nullopt};
    } else {
        // Reached when the fields are enabled and either the lock was off or text was typed, so a
        // newly enabled lock with both fields empty hands on an empty password.
        change_ = {true, newPassword_->text().toStdString()};
    }
    // Only the enabled flag reaches the edited copy; the password itself travels only in change_.
    Edited().startupPasswordEnabled = change_.enabled;
}

}  // namespace qm::gui
