// "FortiGate Token": the dialog, and asking through it on the window's thread for a login
// that runs on another thread.

#include "WindowTestSupport.h"

#include "gui/window/TokenDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace qm::testing {
namespace {

// Checks the dialog's single label, the OK and Cancel buttons, and that typing then pressing OK
// returns the typed token.
TEST(TokenDialogTest, AsksForTheTokenWithoutShowingIt)
{
    gui::FortiGateTokenDialog dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "FortiGate Token");
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text().toStdString(), "Please enter FortiGate Token");
    // Password echo mode keeps the typed token hidden on screen.
    EXPECT_EQ(dialog.Field()->echoMode(), QLineEdit::Password);
    QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_NE(buttons->button(QDialogButtonBox::Ok), nullptr);
    EXPECT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);

    dialog.show();
    QTest::keyClicks(dialog.Field(), QStringLiteral("424242"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Token().toStdString(), "424242");
}

TEST(TokenPromptTest, LoginThreadGetsTheAnswerGivenOnTheWindowsThread)
{
    QWidget window;
    std::atomic<bool> askedOnWindowThread{false};
    // The asker receives the parent widget and records whether it was called on that widget's
    // thread, which is the window's thread.
    gui::TokenPrompt prompt(&window, [&](QWidget* parent) {
        askedOnWindowThread = QThread::currentThread() == parent->thread();
        return QStringLiteral("123456");
    });
    std::optional<std::string> answer;
    std::atomic<bool> done{false};
    // Ask runs on the login thread and hands back the asker's answer; done is set only after it
    // returns.
    std::thread login([&] {
        answer = prompt.Ask();
        done = true;
    });
    // The window's thread keeps handling events while it waits, or the question queued to it would
    // never run and Ask would not return; the join comes only after that.
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
    login.join();
    EXPECT_EQ(answer, std::optional<std::string>("123456"));
    EXPECT_TRUE(askedOnWindowThread);
}

TEST(TokenPromptTest, CancelLetsAWaitingLoginGoWithoutAToken)
{
    QWidget window;
    int asked = 0;
    // The asker counts its calls, so the test can show it never ran after Cancel.
    gui::TokenPrompt prompt(&window, [&](QWidget*) {
        ++asked;
        return QStringLiteral("never");
    });
    // Starting from a value lets the test tell that Ask really returned no value, rather than
    // never assigning.
    std::optional<std::string> answer = std::string("unset");
    std::thread login([&] { answer = prompt.Ask(); });
    // The window's thread handles no events meanwhile: the question is still queued.
    QTest::qSleep(100);
    // Cancel must release the Ask that is blocked on the login thread, which then returns no
    // value.
    prompt.Cancel();
    login.join();
    EXPECT_FALSE(answer.has_value());
    // Handling events after Cancel must not run the queued question: asked stays 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0);
    // Once cancelled, a new Ask on this thread returns no value at once instead of blocking.
    EXPECT_FALSE(prompt.Ask().has_value());
}

}  // namespace
}  // namespace qm::testing
