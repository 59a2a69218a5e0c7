/*
 * Asks the user for the one-time FortiGate token in a dialog with password echo, and lets a login
 * thread get that answer from the window's thread. TokenPrompt::Ask runs the ask function directly
 * when it is already on the window's thread. Otherwise it queues the call to the window and blocks
 * on a condition variable until the answer lands in a shared Pending or Cancel sets cancelled_.
 * cancelled_ and the Pending fields are read and written under mutex_.
 */
#include "gui/window/TokenDialog.h"

#include "gui/window/WindowStyle.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>

namespace qm::gui {

FortiGateTokenDialog::FortiGateTokenDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kTokenDialogTitle));
    auto* column = new QVBoxLayout(this);
    column->addWidget(PlainLabel(QString::fromLatin1(kTokenDialogText), this));
    field_ = new QLineEdit(this);
    // A one-time code, but a secret all the same while it is valid.
    field_->setEchoMode(QLineEdit::Password);
    column->addWidget(field_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    field_->setFocus();
}

QString FortiGateTokenDialog::Token() const { return field_->text(); }

QString AskForTokenWithDialog(QWidget* parent)
{
    FortiGateTokenDialog dialog(parent);
    dialog.exec();
    return dialog.Token();
}

TokenPrompt::TokenPrompt(QWidget* window, std::function<QString(QWidget*)> ask)
    : window_(window), ask_(ask ? std::move(ask) : AskForTokenWithDialog)
{
}

std::optional<std::string> TokenPrompt::Ask()
{
    {
        std::lock_guard lock(mutex_);
        // Checked first, so a cancelled prompt or a deleted window returns at once without queuing
        // anything.
        if (cancelled_ || window_.isNull()) return std::nullopt;
    }
    QWidget* window = window_.data();
    // On the window's own thread, waiting would deadlock because the queued call could never run,
    // so the question is asked directly.
    if (QThread::currentThread() == window->thread()) return ask_(window).toStdString();

    // The lambda holds its own reference to Pending, so the answer still has a place to go after
    // Ask has returned on Cancel.
    auto pending = std::make_shared<Pending>();
    // Queued on the window: dropped with it, should it go first.
    QMetaObject::invokeMethod(
        window,
        [this, window, pending] {
            {
                std::lock_guard lock(mutex_);
                if (cancelled_) return;
            }
            // Asked without holding mutex_, because the dialog runs a nested event loop and
            // Cancel, called on this same thread, must take the lock.
            const std::string token = ask_(window).toStdString();
            std::lock_guard lock(mutex_);
            pending->token = token;
            pending->answered = true;
            answered_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups; Cancel's notify also ends the wait.
    answered_.wait(lock, [&] { return pending->answered || cancelled_; });
    // If Cancel came first, no value is returned, even if the dialog answers later.
    if (!pending->answered) return std::nullopt;
    return pending->token;
}

void TokenPrompt::Cancel()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    answered_.notify_all();
}

}  // namespace qm::gui
