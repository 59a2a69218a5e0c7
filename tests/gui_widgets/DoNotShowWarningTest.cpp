/*
 * Tests warnings that carry a do-not-show key, here "SSHRec". The dialog message service shows
 * such a warning on each Warn and returns true, until the user confirms it with the box ticked.
 * After that the flag sits in the store under kDoNotShowSection, and Warn returns false without
 * showing anything. The fixture's responder plays the user for each showing. A flag set or cleared
 * through SetWarningSuppressed takes effect on the next Warn, and the scripted service keeps a
 * suppression for its own lifetime.
 */
#include "gui/widgets/DoNotShowFlags.h"
#include "gui/widgets/DoNotShowWarningDialog.h"
#include "gui/widgets/HyperlinkLabel.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/ScriptedMessageService.h"

#include "testsupport/ScratchSettingsTest.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace qm::gui {
namespace {

DoNotShowWarning SshWarning()
{
    // The two trailing empty members leave the warning without a link; the dialog test fills them
    // in to get one.
    return {QStringLiteral("Warning: SSH is recommended"),
            {QStringLiteral("Telnet sends the password in clear text.")},
            QStringLiteral("SSHRec"),
            {},
            {}};
}

class DoNotShowWarningTest : public testing::ScratchSettingsTest {
protected:
    DoNotShowWarningTest()
    {
        // Runs in place of a user at each showing. It counts the showing and sets the box from
        // tick_ before accepting or rejecting by confirm_, so the service sees the tick together
        // with the answer.
        service_.SetWarningResponder([this](DoNotShowWarningDialog& dialog) {
            ++shown_;
            dialog.SetDoNotShowAgain(tick_);
            if (confirm_) {
                dialog.accept();
            } else {
                dialog.reject();
            }
        });
    }

    DialogMessageService service_{store_};
    int shown_ = 0;
    bool tick_ = false;
    bool confirm_ = true;
};

TEST_F(DoNotShowWarningTest, ShownUntilConfirmedWithTheBoxTicked)
{
    EXPECT_TRUE(service_.Warn(nullptr, SshWarning()));
    EXPECT_TRUE(service_.Warn(nullptr, SshWarning()));
    EXPECT_FALSE(IsWarningSuppressed(store_, "SSHRec"));

    tick_ = true;
    confirm_ = false;  // closed without OK: the tick does not count
    EXPECT_TRUE(service_.Warn(nullptr, SshWarning()));
    EXPECT_FALSE(IsWarningSuppressed(store_, "SSHRec"));

    confirm_ = true;
    EXPECT_TRUE(service_.Warn(nullptr, SshWarning()));
    // Confirming with the tick stores 1 under the key, so the next Warn returns false without a
    // showing and shown_ stays at 4.
    EXPECT_EQ(Stored().Number(kDoNotShowSection, "SSHRec"), 1);
    EXPECT_FALSE(service_.Warn(nullptr, SshWarning()));
    EXPECT_EQ(shown_, 4);
}

TEST_F(DoNotShowWarningTest, FlagSetElsewhereSuppressesAndClearingItShowsAgain)
{
    ASSERT_TRUE(SetWarningSuppressed(store_, "SSHRec", true));
    EXPECT_FALSE(service_.Warn(nullptr, SshWarning()));
    EXPECT_EQ(shown_, 0);
    ASSERT_TRUE(SetWarningSuppressed(store_, "SSHRec", false));
    EXPECT_TRUE(service_.Warn(nullptr, SshWarning()));
}

// The box is always offered, but a Link exists only when the warning has an address.
TEST(DoNotShowWarningDialogTest, OffersTheBoxAndTheLinkOnlyWithAnAddress)
{
    DoNotShowWarning warning = SshWarning();
    DoNotShowWarningDialog plain(warning);
    EXPECT_EQ(plain.windowTitle(), warning.title);
    EXPECT_EQ(plain.DoNotShowBox()->text(), QStringLiteral("Do not show this message again."));
    EXPECT_EQ(plain.Link(), nullptr);

    warning.linkText = QStringLiteral("Online Help");
    warning.linkAddress = QUrl(QStringLiteral("https://example.org/help/ssh.htm"));
    DoNotShowWarningDialog linked(warning);
    ASSERT_NE(linked.Link(), nullptr);
    EXPECT_EQ(linked.Link()->Address(), warning.linkAddress);
}

TEST(ScriptedWarningTest, RemembersSuppressionForItsLifetime)
{
    ScriptedMessageService messages;
    // A queued true stands for a confirmation with the box ticked, so the second Warn is
    // suppressed and never recorded.
    messages.QueueWarningAnswer(true);
    EXPECT_TRUE(messages.Warn(nullptr, SshWarning()));
    EXPECT_FALSE(messages.Warn(nullptr, SshWarning()));
    EXPECT_EQ(messages.Warnings().size(), 1U);
}

}  // namespace
}  // namespace qm::gui
