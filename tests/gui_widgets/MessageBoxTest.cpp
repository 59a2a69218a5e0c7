/*
 * Tests message boxes from the remembered-answer key to the dialog and the service. MessageTextKey
 * turns a text into the number an answer is filed under unless the spec has a messageId.
 * MessageBoxDialog shows the text plain, counts down to its default answer and maps Escape to
 * Cancel or a lone Ok. DialogMessageService looks in kMessageBoxesSection before showing anything:
 * a stored answer that is one of the spec's buttons is returned without a showing. It stores an
 * answer only when the box was offered and ticked and the answer was not Cancel. The fixture's
 * responder plays the user, and Open reports through a callback instead of blocking.
 */
#include "gui/widgets/MessageBox.h"

#include "gui/widgets/MessageBoxDialog.h"
#include "gui/widgets/ScriptedMessageService.h"

#include "testsupport/ScratchSettingsTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace qm::gui {
namespace {

// Each byte is multiplied by its index and summed. "ABC" gives 65·0 + 66·1 + 67·2 = 200. The UTF-8
// bytes are taken as signed, so "xä" gives 120·0 − 61·1 − 92·2 = −245.
TEST(MessageKeyTest, TextKeyWeighsEachByteByItsPosition)
{
    const struct {
        QString text;
        std::int32_t key;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("A"), 0},                          // position 0 counts nothing
        {QStringLiteral("AB"), 66},
        {QStringLiteral("ABC"), 66 + 2 * 67},
        {QString::fromUtf8("x\xC3\xA4"), -61 + 2 * -92},  // bytes above 127 count negative
    };
    for (const auto& c : cases) EXPECT_EQ(MessageTextKey(c.text), c.key) << c.text.toStdString();
}

TEST(MessageKeyTest, IdentifierWinsOverText)
{
    // "AB" has text key 66, so that is the answer's name until a messageId replaces it.
    MessageSpec spec = InformationMessage(QStringLiteral("AB"));
    EXPECT_EQ(RememberedAnswerName(spec), "66");
    spec.messageId = 32907;
    EXPECT_EQ(RememberedAnswerName(spec), "32907");
}

// A default that is not among the spec's buttons falls back to the first button of the set, Yes
// for a question.
TEST(MessageKeyTest, DefaultAnswerMustBeOneOfTheButtons)
{
    MessageSpec spec = QuestionMessage(QStringLiteral("q"));
    EXPECT_EQ(DefaultResult(spec), MessageResult::Yes);
    spec.defaultResult = MessageResult::No;
    EXPECT_EQ(DefaultResult(spec), MessageResult::No);
    spec.defaultResult = MessageResult::Ok;  // not a button of a Yes/No question
    EXPECT_EQ(DefaultResult(spec), MessageResult::Yes);
}

// The markup must appear literally, and the do-not-display box exists only when offered; the
// dialog built from a plain spec below has none.
TEST(MessageBoxDialogTest, ShowsTheTextPlainWithTheCheckBoxWhenOffered)
{
    MessageSpec spec = WarningMessage(QStringLiteral("<b>not bold</b>"));
    spec.offerDoNotDisplay = true;
    MessageBoxDialog dialog(spec);
    auto* text = dialog.findChild<QLabel*>(QStringLiteral("messageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), spec.text);
    ASSERT_NE(dialog.DoNotDisplayBox(), nullptr);
    EXPECT_EQ(dialog.DoNotDisplayBox()->text(), QStringLiteral("Don't display this &message again."));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quillmarten"));

    MessageBoxDialog plain(InformationMessage(QStringLiteral("x")));
    EXPECT_EQ(plain.DoNotDisplayBox(), nullptr);
}

// Each tick lowers the count shown on the default button. The third tick answers with that
// default, and result() carries the same value as an int. A tick after the answer changes nothing
// and AnswerGiven is emitted once.
TEST(MessageBoxDialogTest, CountdownAnswersWithTheDefaultWhenItRunsOut)
{
    MessageSpec spec = QuestionMessage(QStringLiteral("Proceed?"));
    spec.defaultResult = MessageResult::No;
    spec.countdownSeconds = 3;
    MessageBoxDialog dialog(spec);
    QSignalSpy answered(&dialog, &MessageBoxDialog::AnswerGiven);
    EXPECT_EQ(dialog.ButtonFor(MessageResult::No)->text(), QStringLiteral("&No (3)"));
    dialog.CountDownOneSecond();
    dialog.CountDownOneSecond();
    EXPECT_FALSE(dialog.Answered());
    EXPECT_EQ(dialog.SecondsLeft(), 1);
    EXPECT_EQ(dialog.ButtonFor(MessageResult::No)->text(), QStringLiteral("&No (1)"));
    dialog.CountDownOneSecond();
    EXPECT_TRUE(dialog.Answered());
    EXPECT_EQ(dialog.Result(), MessageResult::No);
    EXPECT_EQ(dialog.result(), static_cast<int>(MessageResult::No));
    dialog.CountDownOneSecond();  // nothing more happens once answered
    EXPECT_EQ(answered.count(), 1);
}

TEST(MessageBoxDialogTest, AnswerBeforeTheCountdownStopsIt)
{
    MessageSpec spec = InformationMessage(QStringLiteral("x"));
    spec.buttons = MessageButtons::OkCancel;
    spec.countdownSeconds = 1;
    MessageBoxDialog dialog(spec);
    // A click answers Cancel first, so the later tick must not replace it with the Ok default.
    QTest::mouseClick(dialog.ButtonFor(MessageResult::Cancel), Qt::LeftButton);
    dialog.CountDownOneSecond();
    EXPECT_EQ(dialog.Result(), MessageResult::Cancel);
}

// reject() stands for Escape: it answers Cancel when there is one and Ok when Ok is the only
// button, and leaves a Yes/No question unanswered.
TEST(MessageBoxDialogTest, EscapeAnswersCancelOrALoneOkButNeverAQuestion)
{
    const struct {
        MessageButtons buttons;
        std::optional<MessageResult> answer;
    } cases[] = {
        {MessageButtons::Ok, MessageResult::Ok},
        {MessageButtons::OkCancel, MessageResult::Cancel},
        {MessageButtons::YesNoCancel, MessageResult::Cancel},
        {MessageButtons::YesNo, std::nullopt},
    };
    for (const auto& c : cases) {
        MessageSpec spec = InformationMessage(QStringLiteral("x"));
        spec.buttons = c.buttons;
        MessageBoxDialog dialog(spec);
        dialog.reject();
        EXPECT_EQ(dialog.Answered(), c.answer.has_value());
        if (c.answer) {
            EXPECT_EQ(dialog.Result(), *c.answer);
        }
    }
}

class DialogMessageServiceTest : public testing::ScratchSettingsTest {
protected:
    DialogMessageServiceTest()
    {
        // Counts every showing, then lets respond_ act as the user; with respond_ empty nobody
        // answers.
        service_.SetResponder([this](MessageBoxDialog& dialog) {
            ++shown_;
            if (respond_) respond_(dialog);
        });
    }

    std::optional<std::int32_t> Remembered(const MessageSpec& spec) const
    {
        // Reads the answer filed under the same name the service uses, so an empty result means
        // nothing was remembered.
        return Stored().Number(kMessageBoxesSection, RememberedAnswerName(spec));
    }

    DialogMessageService service_{store_};
    int shown_ = 0;
    std::function<void(MessageBoxDialog&)> respond_;
};

TEST_F(DialogMessageServiceTest, TickedBoxSuppressesTheMessageAndReturnsTheRememberedAnswer)
{
    MessageSpec spec = QuestionMessage(QStringLiteral("Delete Profile Lab?"));
    spec.offerDoNotDisplay = true;
    respond_ = [](MessageBoxDialog& dialog) {
        dialog.SetDoNotDisplayAgain(true);
        QTest::mouseClick(dialog.ButtonFor(MessageResult::No), Qt::LeftButton);
    };
    EXPECT_EQ(service_.Ask(nullptr, spec), MessageResult::No);
    // No is stored as 7, and from then on the stored No is returned, although the responder would
    // now answer Yes, with no further showing.
    EXPECT_EQ(Remembered(spec), 7);

    respond_ = [](MessageBoxDialog& dialog) { dialog.Answer(MessageResult::Yes); };
    EXPECT_EQ(service_.Ask(nullptr, spec), MessageResult::No);
    EXPECT_EQ(service_.Ask(nullptr, spec), MessageResult::No);
    EXPECT_EQ(shown_, 1);

    // Another text is another message.
    MessageSpec other = spec;
    // A different text gives a different key, so this message is shown and answered afresh.
    other.text = QStringLiteral("Delete Profile Lab2?");
    EXPECT_EQ(service_.Ask(nullptr, other), MessageResult::Yes);
    EXPECT_EQ(shown_, 2);
}

TEST_F(DialogMessageServiceTest, AnswersAreRememberedOnlyWhenTheBoxWasOfferedAndTicked)
{
    const struct {
        const char* text;
        bool offered;
        bool ticked;
        MessageResult answer;
        bool remembered;
    } cases[] = {
        {"offered, not ticked", true, false, MessageResult::Ok, false},
        {"offered, ticked", true, true, MessageResult::Ok, true},
        {"ticked, but cancelled", true, true, MessageResult::Cancel, false},
        {"not offered", false, true, MessageResult::Ok, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MessageSpec spec = InformationMessage(QString::fromLatin1(c.text));
        spec.buttons = MessageButtons::OkCancel;
        spec.offerDoNotDisplay = c.offered;
        // Captures the case by reference, so each pass's responder answers with that case's tick
        // and answer.
        respond_ = [&c](MessageBoxDialog& dialog) {
            dialog.SetDoNotDisplayAgain(c.ticked);
            dialog.Answer(c.answer);
        };
        shown_ = 0;
        EXPECT_EQ(service_.Ask(nullptr, spec), c.answer);
        EXPECT_EQ(Remembered(spec).has_value(), c.remembered);
        // A second Ask shows the message again unless the first answer was remembered, so shown_
        // ends at 1 or 2.
        service_.Ask(nullptr, spec);
        EXPECT_EQ(shown_, c.remembered ? 1 : 2);
    }
}

TEST_F(DialogMessageServiceTest, StoredAnswerNoButtonGivesIsIgnored)
{
    MessageSpec spec = InformationMessage(QStringLiteral("Profile saved"));
    spec.offerDoNotDisplay = true;
    ASSERT_TRUE(store_.Edit([&](SettingsData& d) {
        // A stored answer of 6, which the spec's buttons cannot give, must be ignored and the
        // message shown.
        return d.Set(kMessageBoxesSection, RememberedAnswerName(spec), std::int32_t{6});  // Yes
    }));
    respond_ = [](MessageBoxDialog& dialog) { dialog.Answer(MessageResult::Ok); };
    EXPECT_EQ(service_.Ask(nullptr, spec), MessageResult::Ok);
    EXPECT_EQ(shown_, 1);
}

TEST_F(DialogMessageServiceTest, CountdownClosesAShownMessageWithItsDefault)
{
    MessageSpec spec = InformationMessage(QStringLiteral("Auto backup"));
    spec.buttons = MessageButtons::OkCancel;
    spec.countdownSeconds = 1;
    // No responder answers, so Ask waits until the one-second countdown closes the dialog with its
    // default Ok.
    EXPECT_EQ(service_.Ask(nullptr, spec), MessageResult::Ok);  // nobody answers
    EXPECT_EQ(shown_, 1);
}

TEST_F(DialogMessageServiceTest, OpenReturnsAtOnceAndReportsTheAnswerLater)
{
    MessageSpec spec = WarningMessage(QStringLiteral("Connection lost"));
    spec.offerDoNotDisplay = true;
    MessageBoxDialog* opened = nullptr;
    // Keeps the dialog unanswered so Open is seen returning before any answer.
    respond_ = [&opened](MessageBoxDialog& dialog) { opened = &dialog; };
    std::optional<MessageResult> answer;
    service_.Open(nullptr, spec, [&answer](MessageResult result) { answer = result; });
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_FALSE(answer);

    QPointer<MessageBoxDialog> watched(opened);
    opened->SetDoNotDisplayAgain(true);
    // The click reports Ok through the callback and files it as 1, since the box was ticked. The
    // dialog then deletes itself, which the test waits for.
    QTest::mouseClick(opened->ButtonFor(MessageResult::Ok), Qt::LeftButton);
    EXPECT_EQ(answer, MessageResult::Ok);
    EXPECT_EQ(Remembered(spec), 1);
    EXPECT_TRUE(QTest::qWaitFor([&watched] { return watched.isNull(); }));  // deletes itself when closed

    // Remembered now: answered at once, nothing shown.
    answer.reset();
    // With the answer remembered, Open calls back before returning and shows nothing.
    service_.Open(nullptr, spec, [&answer](MessageResult result) { answer = result; });
    EXPECT_EQ(answer, MessageResult::Ok);
    EXPECT_EQ(shown_, 1);
}

TEST_F(DialogMessageServiceTest, OpenAnsweredByTheResponderIsNeverShown)
{
    respond_ = [](MessageBoxDialog& dialog) { dialog.Answer(MessageResult::No); };
    std::optional<MessageResult> answer;
    // Answered inside the responder, the dialog must be gone before it is ever shown as a
    // top-level window.
    service_.Open(nullptr, QuestionMessage(QStringLiteral("q")), [&answer](MessageResult result) { answer = result; });
    EXPECT_EQ(answer, MessageResult::No);
    for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<MessageBoxDialog*>(widget), nullptr);
}

TEST_F(DialogMessageServiceTest, OpenDialogOutlivingItsServiceReportsNothing)
{
    bool reported = false;
    MessageBoxDialog* opened = nullptr;
    {
        // The service goes out of scope while its dialog is still open, so the later answer must
        // reach no callback, yet the dialog still deletes itself.
        DialogMessageService shortLived(store_);
        shortLived.SetResponder([&opened](MessageBoxDialog& dialog) { opened = &dialog; });
        shortLived.Open(nullptr, InformationMessage(QStringLiteral("x")),
                        [&reported](MessageResult) { reported = true; });
    }
    ASSERT_NE(opened, nullptr);
    QPointer<MessageBoxDialog> watched(opened);
    opened->Answer(MessageResult::Ok);
    EXPECT_FALSE(reported);
    EXPECT_TRUE(QTest::qWaitFor([&watched] { return watched.isNull(); }));
}

TEST(ScriptedMessageServiceTest, AnswersFromItsQueueThenWithTheDefault)
{
    ScriptedMessageService messages;
    // One queued answer serves the first call; later calls get the spec's default, and every text
    // is recorded in order.
    messages.QueueAnswer(MessageResult::No);
    EXPECT_EQ(messages.Ask(nullptr, QuestionMessage(QStringLiteral("first"))), MessageResult::No);
    EXPECT_EQ(messages.Ask(nullptr, QuestionMessage(QStringLiteral("second"))), MessageResult::Yes);
    std::optional<MessageResult> opened;
    messages.Open(nullptr, InformationMessage(QStringLiteral("third")), [&](MessageResult r) { opened = r; });
    EXPECT_EQ(opened, MessageResult::Ok);
    EXPECT_EQ(messages.Texts(), (QStringList{"first", "second", "third"}));
}

}  // namespace
}  // namespace qm::gui
