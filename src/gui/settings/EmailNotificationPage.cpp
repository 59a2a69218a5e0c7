/*
 * Edits the alert e-mail settings and runs a test send. ShowValues fills the fields from a
 * settings value: the edited settings at start, the defaults on reset. WithPageValues reads the
 * fields back. Store copies that result into the edited settings field by field, while the test
 * uses it without storing. The test sends on a QThread held by mailThread_ and passes its outcome
 * through a shared MailSendResult. A queued finished connection runs ReportTestResult on the
 * page's thread, which re-enables the button and emits TestMailFinished.
 */
#include "gui/settings/EmailNotificationPage.h"

#include "alerts/SmtpSettings.h"
#include "config/PasswordScramble.h"
#include "gui/settings/PasswordField.h"
#include "gui/widgets/MessageBox.h"
#include "support/HarrowUtils.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

namespace qm::gui {

EmailNotificationPage::EmailNotificationPage(SettingsPageContext context, QWidget* parent)
    : SettingsPage(QStringLiteral("Email Notification"), context, parent)
{
    alertText_ = new QLineEdit(this);
    from_ = new QLineEdit(this);
    to_ = new QLineEdit(this);
    server_ = new QLineEdit(this);
    authentication_ = new QCheckBox(QStringLiteral("Server Authentication"), this);
    user_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    MaskPasswordField(*password_, true);
    password_->setMaxLength(static_cast<int>(kMaxPasswordLength));  // the longest that can be stored
    test_ = new QPushButton(QStringLiteral("Test email settings"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Alert Text:"), alertText_);
    form->addRow(QStringLiteral("Email from:"), from_);
    form->addRow(QStringLiteral("Email to:"), to_);
    form->addRow(QStringLiteral("SMTP server:"), server_);
    form->addRow(authentication_);
    form->addRow(QStringLiteral("SMTP User:"), user_);
    form->addRow(QStringLiteral("SMTP Password:"), password_);
    Body()->addLayout(form);
    Body()->addWidget(test_, 0, Qt::AlignLeft);

    ShowValues(Edited());
    connect(authentication_, &QCheckBox::toggled, this, [this] { EnableLogin(); });
    connect(test_, &QPushButton::clicked, this, &EmailNotificationPage::TestMailSettings);
}

EmailNotificationPage::~EmailNotificationPage()
{
    // This blocks for as long as a running send takes. Without the wait, the unique_ptr would
    // destroy a QThread that is still running.
    if (mailThread_) mailThread_->wait();
}

void EmailNotificationPage::ShowValues(const GlobalSettings& settings)
{
    alertText_->setText(QString::fromStdString(settings.alertText));
    from_->setText(QString::fromStdString(settings.smtpEmailFrom));
    to_->setText(QString::fromStdString(settings.smtpEmailTo));
    server_->setText(QString::fromStdString(settings.smtpServer));
    user_->setText(QString::fromStdString(settings.smtpUser));
    password_->setText(QString::fromStdString(settings.smtpPassword));
    authentication_->setChecked(settings.smtpServerAuth);
    EnableLogin();
}

void EmailNotificationPage::EnableLogin()
{
    user_->setEnabled(authentication_->isChecked());
    password_->setEnabled(authentication_->isChecked());
}

GlobalSettings EmailNotificationPage::WithPageValues() const
{
    // It starts from a copy of the edited settings, so fields this page does not show come along
    // unchanged.
    GlobalSettings settings = Edited();
    settings.alertText = alertText_->text().toStdString();
    settings.smtpEmailFrom = from_->text().toStdString();
    settings.smtpEmailTo = to_->text().toStdString();
    settings.smtpServer = server_->text().toStdString();
    settings.smtpServerAuth = authentication_->isChecked();
    settings.smtpUser = user_->text().toStdString();
    settings.smtpPassword = password_->text().toStdString();
    return settings;
}

void EmailNotificationPage::Store()
{
    const GlobalSettings page = WithPageValues();
    GlobalSettings& edited = Edited();
    edited.alertText = page.alertText;
    edited.smtpEmailFrom = page.smtpEmailFrom;
    edited.smtpEmailTo = page.smtpEmailTo;
    edited.smtpServer = page.smtpServer;
    edited.smtpServerAuth = page.smtpServerAuth;
    edited.smtpUser = page.smtpUser;
    edited.smtpPassword = page.smtpPassword;
}

void EmailNotificationPage::ResetToDefaults()
{
    ShowValues(Defaults());
}

bool EmailNotificationPage::TestRunning() const
{
    // This is false before the first test and once the worker has returned. A finished thread
    // stays in mailThread_ until the next test or the destructor.
    return mailThread_ && !mailThread_->isFinished();
}

void EmailNotificationPage::TestMailSettings()
{
    // A click while a send is running does nothing. The button is also disabled during that time.
    if (TestRunning()) return;
    MessageSpec question = QuestionMessage(QString::fromLatin1(kTestMailQuestion));
    question.buttons = MessageButtons::OkCancel;
    if (Services().messages.Ask(this, question) != MessageResult::Ok) return;

    // The test uses what the fields hold now, even if Store has not run.
    const GlobalSettings page = WithPageValues();
    const SmtpSettings smtp = SmtpSettingsFrom(page);
    // The result is shared so it stays alive for both the worker lambda and the report lambda,
    // whichever ends last.
    auto result = std::make_shared<MailSendResult>();
    if (mailThread_) mailThread_->wait();  // finished already; its finish has been reported
    // The worker captures copies of the send function, the SMTP settings and the alert text, so it
    // reads nothing from the page while it runs.
    mailThread_.reset(QThread::create([send = Services().sendTestMail, smtp, alertText = page.alertText, result] {
        *result = send(smtp, alertText);
    }));
    // The worker only fills result; the report runs here, on the page's thread.
    connect(mailThread_.get(), &QThread::finished, this, [this, result] { ReportTestResult(*result); },
            Qt::QueuedConnection);
    // The button stays disabled until ReportTestResult runs.
    test_->setEnabled(false);
    mailThread_->start();
}

void EmailNotificationPage::ReportTestResult(const MailSendResult& result)
{
    test_->setEnabled(true);
    if (result.sent) {
        Services().messages.Ask(this, InformationMessage(QString::fromLatin1(kTestMailSucceeded)));
    } else {
        // A long error text is cut to its first 1023 characters before it goes into the question.
        const QString error = QString::fromStdString(result.error).left(1023);
        MessageSpec question = QuestionMessage(QString::fromLatin1(kTestMailFailedQuestion).arg(error));
        question.icon = MessageIcon::Error;
        // Only a Yes answer opens the debug log, passed as a local-file URL.
        if (Services().messages.Ask(this, question) == MessageResult::Yes)
            Services().openAddress(
                QUrl::fromLocalFile(QString::fromStdString(CHarrowUtils::Instance().DebugLogPath().string())));
    }
    // This is emitted for success and failure alike, after the message calls have returned.
    emit TestMailFinished(result.sent);
}

}  // namespace qm::gui
