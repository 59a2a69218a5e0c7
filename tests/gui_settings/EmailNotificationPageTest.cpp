/*
 * Drives the Email Notification page of the global settings sheet through its widgets. The
 * fixture's services record each test mail's settings, alert text and whether it ran on the window
 * thread; they also answer message boxes from a queue and record the URLs opened. A test can
 * therefore queue answers, click, and then inspect what was sent and shown. The login fields
 * follow the authentication box, and a test mail asks first and runs off the window thread. It
 * then reports success or, on failure, offers the debug log, and closing the sheet waits for a
 * test still running.
 */
#include "gui/settings/EmailNotificationPage.h"

#include "testsupport/LogCapture.h"

#include "SettingsTestFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace qm::gui {
namespace {

class EmailNotificationPageTest : public testing::SettingsTestFolder {
protected:
    // Finds the page by its title; a missing page fails the test, but nullptr is still returned.
    EmailNotificationPage* Page(GlobalSettingsSheet& sheet)
    {
        auto* page = qobject_cast<EmailNotificationPage*>(sheet.FindPage(QStringLiteral("Email Notification")));
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Runs the test and waits for its report.
    void RunTest(EmailNotificationPage& page)
    {
        // The spy exists before the click, so a report sent straight away is not missed; the wait
        // allows ten seconds.
        QSignalSpy finished(&page, &EmailNotificationPage::TestMailFinished);
        QTest::mouseClick(page.TestButton(), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(10000));
    }

    // Captures every log level into the data folder, so both the debug text and the debug file can
    // be checked.
    testing::LogCapture log_{DataFolder(), {.tag = "QM1", .mask = testing::kAllLogLevels}};
};

TEST_F(EmailNotificationPageTest, ServerAuthenticationEnablesTheLoginFields)
{
    auto sheet = OpenSheet();
    EmailNotificationPage* page = Page(*sheet);
    EXPECT_FALSE(page->UserField()->isEnabled());
    EXPECT_FALSE(page->PasswordField()->isEnabled());
    page->AuthenticationBox()->setChecked(true);
    EXPECT_TRUE(page->UserField()->isEnabled());
    EXPECT_TRUE(page->PasswordField()->isEnabled());
}

TEST_F(EmailNotificationPageTest, TestSendsThePageValuesOnAWorkerAndReportsSuccess)
{
    Set("SMTPServer", "stored.example.org");
    auto sheet = OpenSheet();
    EmailNotificationPage* page = Page(*sheet);
    // The typed server differs from the stored one, which shows that the test mail takes the
    // page's values rather than the store's.
    page->ServerField()->setText(QStringLiteral("typed.example.org:2525"));
    page->FromField()->setText(QStringLiteral("qm@example.org"));
    page->ToField()->setText(QStringLiteral("ops@example.org"));
    page->AlertTextField()->setText(QStringLiteral("Edge"));
    page->AuthenticationBox()->setChecked(true);
    page->UserField()->setText(QStringLiteral("qm"));
    page->PasswordField()->setText(QStringLiteral("mail secret"));

    RunTest(*page);

    ASSERT_EQ(mailSettings_.size(), 1U);
    EXPECT_FALSE(mailFromWindowThread_[0]) << "the window's thread never waits for the server";
    EXPECT_EQ(mailSettings_[0].server, "typed.example.org:2525");
    EXPECT_EQ(mailSettings_[0].from, "qm@example.org");
    EXPECT_EQ(mailSettings_[0].to, "ops@example.org");
    EXPECT_TRUE(mailSettings_[0].authenticate);
    EXPECT_EQ(mailSettings_[0].user, "qm");
    EXPECT_EQ(mailSettings_[0].password, "mail secret");
    EXPECT_EQ(mailAlertTexts_[0], "Edge");

    const QStringList texts = messages_.Texts();
    ASSERT_EQ(texts.size(), 2);
    // The question comes first, with OK and Cancel; with no answer queued, the mail is still sent.
    EXPECT_EQ(texts[0], QString::fromLatin1(kTestMailQuestion));
    EXPECT_EQ(messages_.Messages()[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(texts[1], QString::fromLatin1(kTestMailSucceeded));
    EXPECT_TRUE(page->TestButton()->isEnabled());
    EXPECT_EQ(LoadStored().smtpServer, "stored.example.org") << "testing stores nothing";
    // The typed password must never reach the debug log.
    EXPECT_EQ(log_.DebugText().find("mail secret"), std::string::npos);
}

TEST_F(EmailNotificationPageTest, CancelledQuestionSendsNothing)
{
    auto sheet = OpenSheet();
    EmailNotificationPage* page = Page(*sheet);
    // Cancel to the question ends the run before any send, so only the question is shown.
    messages_.QueueAnswer(MessageResult::Cancel);
    QTest::mouseClick(page->TestButton(), Qt::LeftButton);
    EXPECT_FALSE(page->TestRunning());
    EXPECT_TRUE(mailSettings_.empty());
    EXPECT_EQ(messages_.Texts().size(), 1);
}

TEST_F(EmailNotificationPageTest, FailureOffersToOpenTheDebugLog)
{
    const struct {
        MessageResult answer;
        bool opens;
    } cases[] = {{MessageResult::Yes, true}, {MessageResult::No, false}};
    for (const auto& c : cases) {
        messages_.Clear();
        opened_.clear();
        auto sheet = OpenSheet();
        EmailNotificationPage* page = Page(*sheet);
        mailResult_ = {false, "Couldn't connect to server"};
        // OK answers the question, and the second queued answer goes to the error message.
        messages_.QueueAnswer(MessageResult::Ok);
        messages_.QueueAnswer(c.answer);
        RunTest(*page);
        const QStringList texts = messages_.Texts();
        ASSERT_EQ(texts.size(), 2);
        // The error text embeds the failure text from the mail result.
        EXPECT_EQ(texts[1], QStringLiteral("An error (Couldn't connect to server) has occured, would you like "
                                           "QuillmartenDebug.txt opened?"));
        EXPECT_EQ(messages_.Messages()[1].buttons, MessageButtons::YesNo);
        ASSERT_EQ(opened_.size(), c.opens ? 1U : 0U);
        if (c.opens) {
            // Yes opens the captured debug log file as a local URL; No opens nothing.
            EXPECT_EQ(opened_[0], QUrl::fromLocalFile(QString::fromStdString(log_.DebugFile().string())));
        }
    }
}

TEST_F(EmailNotificationPageTest, ClosingTheSheetWaitsForARunningTest)
{
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    SettingsServices services = Services();
    // The worker blocks here until release is set, which keeps the test running while the sheet is
    // closed.
    services.sendTestMail = [&](const SmtpSettings&, const std::string&) {
        while (!release) QThread::msleep(5);
        done = true;
        return MailSendResult{true, {}};
    };
    auto sheet = std::make_unique<GlobalSettingsSheet>(LoadStored(), DataFolder(), services);
    EmailNotificationPage* page = Page(*sheet);
    QTest::mouseClick(page->TestButton(), Qt::LeftButton);
    EXPECT_TRUE(page->TestRunning());
    EXPECT_FALSE(page->TestButton()->isEnabled());
    QTest::mouseClick(page->TestButton(), Qt::LeftButton);  // disabled: no second test
    // Released before the reset: destroying the sheet waits for the worker, which otherwise would
    // never finish.
    release = true;
    sheet.reset();
    // done is already true once reset returns, so the destructor waited for the send.
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace qm::gui
