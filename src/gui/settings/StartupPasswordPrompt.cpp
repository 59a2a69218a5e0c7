/*
 * Builds the modal current-password prompt and its helpers. accept is overridden so that OK closes
 * the dialog only when verify_ approves the typed text; otherwise it counts the attempt, warns and
 * stays open. RunStartupPasswordPrompt lets a responder act first and shows the dialog only if it
 * is still open. AskStartupPassword skips the prompt when the stored lock is off.
 */
#include "gui/settings/StartupPasswordPrompt.h"

#include "config/SettingsStore.h"
#include "config/StartupPassword.h"
#include "gui/settings/PasswordField.h"
#include "gui/widgets/MessageBox.h"
#include "support/HarrowUtils.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm::gui {

StartupPasswordPrompt::StartupPasswordPrompt(Verifier verify, MessageService& messages, QWidget* parent)
    : QDialog(parent), verify_(std::move(verify)), messages_(messages)
{
    setWindowTitle(QString::fromLatin1(kStartupPasswordTitle));
    setModal(true);
    password_ = new QLineEdit(this);
    MaskPasswordField(*password_, true);
    showCharacters_ = new QCheckBox(QStringLiteral("Show characters as text"), this);
    connect(showCharacters_, &QCheckBox::toggled, this, [this](bool show) { MaskPasswordField(*password_, !show); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to the overridden accept, while Cancel goes straight to QDialog::reject, so Cancel
    // never checks the password.
    connect(buttons, &QDialogButtonBox::accepted, this, &StartupPasswordPrompt::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Current Password"), password_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(showCharacters_);
    layout->addWidget(buttons);
    password_->setFocus();
}

void StartupPasswordPrompt::accept()
{
    // An empty verifier counts every password as wrong, so such a prompt can only be cancelled.
    if (verify_ && verify_(password_->text().toStdString())) {
        QDialog::accept();
        return;
    }
    ++wrongAttempts_;
    WriteDebug(LOG_GENERAL, "Startup password incorrect");
    messages_.Ask(this, WarningMessage(QString::fromLatin1(kWrongPasswordMessage)));
    // Selecting the text lets the next try overwrite it without clearing the field first.
    password_->selectAll();
    password_->setFocus();
}

bool RunStartupPasswordPrompt(StartupPasswordPrompt& prompt, const PromptResponder& responder)
{
    bool finished = false;
    // The flag records a close made by the responder, so exec is not started on a dialog that has
    // already finished.
    QObject::connect(&prompt, &QDialog::finished, &prompt, [&finished] { finished = true; });
    if (responder) responder(prompt);
    if (!finished) prompt.exec();
    // result() reports how the prompt last closed, whether the user or the responder closed it.
    return prompt.result() == QDialog::Accepted;
}

StartupPasswordPrompt::Verifier StoredPasswordVerifier(SettingsStore& store, std::uint32_t rounds)
{
    // The lambda keeps a reference to store, so the store must outlive the verifier.
    return [&store, rounds](const std::string& typed) { return CheckStartupPassword(store, typed, rounds); };
}

bool AskStartupPassword(SettingsStore& store, MessageService& messages, QWidget* parent,
                        const PromptResponder& responder, std::uint32_t rounds)
{
    // The lock is read from the store afresh on each call.
    if (!ReadStartupLock(store.Load().data).enabled) return true;
    StartupPasswordPrompt prompt(StoredPasswordVerifier(store, rounds), messages, parent);
    const bool opened = RunStartupPasswordPrompt(prompt, responder);
    WriteDebug(LOG_GENERAL, "Startup password %s", opened ? "accepted" : "not given - exiting");
    return opened;
}

}  // namespace qm::gui
