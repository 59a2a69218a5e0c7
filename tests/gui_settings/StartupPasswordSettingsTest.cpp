#include "config/PasswordScramble.h"
#include "config/StartupPassword.h"
#include "gui/settings/GlobalSettingsSheet.h"
#include "gui/settings/StartupPasswordPage.h"
#include "gui/settings/StartupPasswordPrompt.h"

#include "SettingsTestFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::gui {
namespace {

class StartupPasswordSettingsTest : public testing::SettingsTestFolder {
protected:
    // The EXPECT records a failure if no page has this title; the cast gives null if the current
    // page is of another type.
    StartupPasswordPage* ShowPage(GlobalSettingsSheet& sheet)
    {
        EXPECT_TRUE(sheet.SelectPage(QStringLiteral("Startup Password")));
        return qobject_cast<StartupPasswordPage*>(sheet.CurrentPage());
    }
    // Ticks the box as the user does and types both new passwords.
    static void EnterNewPassword(StartupPasswordPage& page, const QString& first, const QString& second)
    {
        // A click goes through the same path as the user's. It is skipped when the box is already
        // ticked, so that it does not untick the box.
        if (!page.EnableBox()->isChecked()) QTest::mouseClick(page.EnableBox(), Qt::LeftButton);
        page.NewPasswordField()->setText(first);
        page.RepeatPasswordField()->setText(second);
    }
    // The prompt as a user who types each of the given passwords and then gives up.
    bool Prompt(const QStringList& typed, int* wrongAttempts = nullptr)
    {
        // The callback stands in for the user and feeds each text in turn. With an empty list and
        // no stored lock the result is true without any input.
        return AskStartupPassword(store_, messages_, nullptr, [&](StartupPasswordPrompt& prompt) {
            for (const QString& text : typed) {
                prompt.PasswordField()->setText(text);
                prompt.accept();
                // A wrong password leaves the dialog open, so result() is not Accepted and the
                // next text is tried.
                if (prompt.result() == QDialog::Accepted) break;
            }
            if (wrongAttempts != nullptr) *wrongAttempts = prompt.WrongAttempts();
            // Rejecting after every text failed is the user giving up, which makes
            // AskStartupPassword return false.
            if (prompt.result() != QDialog::Accepted) prompt.reject();
        }, kTestHashRounds);
    }
    std::string StoredPassword() const
    {
        // Gives an empty string when no password is stored, so callers can test or search it
        // either way.
        const auto stored = ReadStartupLock(Stored()).stored;
        return stored ? std::string(stored->begin(), stored->end()) : std::string{};
    }
    void StoreLock(const char* password)
    {
        // Stores an enabled lock directly, without the sheet, with the same round count Prompt
        // uses.
        ASSERT_TRUE(StoreStartupPassword(store_, true, password, kTestHashRounds));
    }
};

TEST_F(StartupPasswordSettingsTest, PasswordSetOnThePageIsAskedForAtStart)
{
    EXPECT_TRUE(Prompt({}));  // no lock yet: nothing is asked
    auto sheet = OpenSheet();
    StartupPasswordPage* page = ShowPage(*sheet);
    EXPECT_FALSE(page->EnableBox()->isChecked());
    // The password fields stay disabled until the box is ticked.
    EXPECT_FALSE(page->NewPasswordField()->isEnabled());
    EnterNewPassword(*page, QStringLiteral("Pa55 word"), QStringLiteral("Pa55 word"));
    EXPECT_TRUE(page->NewPasswordField()->isEnabled());
    sheet->accept();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);

    EXPECT_TRUE(ReadStartupLock(Stored()).enabled);
    EXPECT_TRUE(LoadStored().startupPasswordEnabled);
    EXPECT_TRUE(IsStartupPasswordHash(StoredPassword()));
    const std::string file = testing::ReadWholeFile(store_.File());
    // The plain password must appear nowhere in the settings file, not only not as the stored
    // value.
    EXPECT_EQ(file.find("Pa55 word"), std::string::npos);

    EXPECT_TRUE(Prompt({QStringLiteral("Pa55 word")}));
    int wrong = 0;
    messages_.Clear();
    // Both the wrong-case text and the empty text count as wrong attempts, and each shows its own
    // message before the scripted user gives up.
    EXPECT_FALSE(Prompt({QStringLiteral("pa55 word"), QStringLiteral("")}, &wrong));
    EXPECT_EQ(wrong, 2);
    EXPECT_EQ(messages_.Texts(), (QStringList{"Current password incorrect!", "Current password incorrect!"}));
    EXPECT_TRUE(Prompt({QStringLiteral("wrong"), QStringLiteral("Pa55 word")})) << "another attempt after a wrong one";
}

TEST_F(StartupPasswordSettingsTest, NewPasswordsMustFitAndAgree)
{
    // Cases: 41 characters are refused, a difference only in case is refused, and 40 characters of
    // two UTF-8 bytes each are taken, so the limit counts characters and not the 80 bytes.
    const struct {
        QString first;
        QString second;
        const char* message;
    } cases[] = {
        {QString(41, QLatin1Char('x')), QString(41, QLatin1Char('x')), "Maxiumum length is 40 characters"},
        {QStringLiteral("one"), QStringLiteral("One"), "The two New Passwords do no match"},
        {QString(40, QChar(0x00E4)), QString(40, QChar(0x00E4)), nullptr},  // 40 characters of two bytes each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message == nullptr ? "accepted" : c.message);
        messages_.Clear();
        auto sheet = OpenSheet();
        StartupPasswordPage* page = ShowPage(*sheet);
        EnterNewPassword(*page, c.first, c.second);
        // Shown and moved to page 0, so a refused accept must keep the sheet open and bring the
        // password page back to the front.
        sheet->show();
        sheet->SelectPage(0);
        sheet->accept();
        if (c.message != nullptr) {
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->CurrentPage(), page);
            ASSERT_FALSE(messages_.Texts().isEmpty());
            EXPECT_EQ(messages_.Texts()[0], QString::fromLatin1(c.message));
            EXPECT_FALSE(ReadStartupLock(Stored()).enabled);
        } else {
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_TRUE(Prompt({c.first}));
        }
    }
}

TEST_F(StartupPasswordSettingsTest, UntickingNeedsTheCurrentPassword)
{
    StoreLock("current");
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "given" : "not given");
        int asked = 0;
        // Counts how often the current password is asked for and answers with the case's value.
        confirmCurrentPassword_ = [&](QWidget*) {
            ++asked;
            return given;
        };
        auto sheet = OpenSheet();
        StartupPasswordPage* page = ShowPage(*sheet);
        EXPECT_TRUE(page->EnableBox()->isChecked());
        EXPECT_FALSE(page->NewPasswordField()->isEnabled());
        QTest::mouseClick(page->EnableBox(), Qt::LeftButton);
        EXPECT_EQ(asked, 1);
        // A refused confirmation leaves the box ticked, and the lock then stays on after accept.
        EXPECT_EQ(page->EnableBox()->isChecked(), !given);
        sheet->accept();
        EXPECT_EQ(ReadStartupLock(Stored()).enabled, !given);
    }
    // The "given" round turned the lock off for good.
    EXPECT_TRUE(Prompt({})) << "the lock is off";
}

TEST_F(StartupPasswordSettingsTest, PasswordIsKeptUnlessANewOneIsGiven)
{
    StoreLock("kept");
    {
        // Accepting without visiting the page must leave the stored hash as it was.
        auto sheet = OpenSheet();  // page never opened
        sheet->accept();
    }
    EXPECT_TRUE(Prompt({QStringLiteral("kept")}));
    {
        confirmCurrentPassword_ = [](QWidget*) { return true; };
        auto sheet = OpenSheet();
        StartupPasswordPage* page = ShowPage(*sheet);
        QTest::mouseClick(page->EnableBox(), Qt::LeftButton);  // off, with the current password
        // Ticking again with both fields empty keeps the old password instead of storing an empty
        // one.
        EnterNewPassword(*page, QString(), QString());         // on again, nothing typed
        sheet->accept();
    }
    EXPECT_TRUE(ReadStartupLock(Stored()).enabled);
    EXPECT_TRUE(Prompt({QStringLiteral("kept")}));
}

TEST_F(StartupPasswordSettingsTest, OldFormPasswordStaysUsableThroughTheSheetAndBecomesAHash)
{
    // The old form is scrambled bytes with a trailing zero, stored as WP2 beside a one-byte WP1
    // entry.
    const auto scrambled = ScramblePassword("legacy");
    ASSERT_TRUE(scrambled);
    SettingBytes bytes(scrambled->begin(), scrambled->end());
    bytes.push_back(0);
    SetRaw(kWindowPositionSection, "WP1", SettingBytes{1});
    SetRaw(kWindowPositionSection, "WP2", bytes);
    OpenSheet()->accept();
    EXPECT_TRUE(Prompt({QStringLiteral("legacy")}));
    EXPECT_TRUE(IsStartupPasswordHash(StoredPassword()));
    // After the change to a hash the check is still case-sensitive.
    EXPECT_FALSE(Prompt({QStringLiteral("Legacy")}));
}

TEST_F(StartupPasswordSettingsTest, FieldsMaskTheirCharactersUnlessAskedNotTo)
{
    auto sheet = OpenSheet();
    StartupPasswordPage* page = ShowPage(*sheet);
    EXPECT_EQ(page->ShowCharactersBox()->text(), QStringLiteral("Show characters, when typing, as text"));
    for (QLineEdit* field : {page->NewPasswordField(), page->RepeatPasswordField()})
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    page->ShowCharactersBox()->setChecked(true);
    for (QLineEdit* field : {page->NewPasswordField(), page->RepeatPasswordField()})
        EXPECT_EQ(field->echoMode(), QLineEdit::Normal);

    // A prompt built on its own with a checker that accepts anything, used only for its title and
    // masking.
    StartupPasswordPrompt prompt([](const std::string&) { return true; }, messages_);
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Quillmarten - Startup Password"));
    EXPECT_EQ(prompt.PasswordField()->echoMode(), QLineEdit::Password);
    prompt.ShowCharactersBox()->setChecked(true);
    EXPECT_EQ(prompt.PasswordField()->echoMode(), QLineEdit::Normal);
    prompt.ShowCharactersBox()->setChecked(false);
    EXPECT_EQ(prompt.PasswordField()->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace qm::gui
