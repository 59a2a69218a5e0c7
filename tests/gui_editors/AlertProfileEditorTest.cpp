/*
 * Drives AlertProfileEditor through the EditorTest fixture. Fields are filled with Type, or set
 * and then left with Leave, and Save, Rename, Delete and ChooseProfile are called directly. Every
 * message the editor raises is collected and read with TakeTexts, and AnswerNext sets the reply to
 * the next question. Results are checked in the widgets, in storage through Stored, and through
 * CliLines, which runs the command-line tool on the same store. The tests cover the create,
 * reload, edit and delete cycle, number-field normalising and checks, the order of save-time
 * checks, and renaming onto an existing name.
 */
#include "EditorTestFixture.h"

#include "alerts/AlertProfile.h"
#include "gui/editors/AlertProfileEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace qm::gui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AlertProfileEditorTest : public EditorTest {
protected:
    // Reads the profile as it is now stored, or nullopt when no profile has that name.
    std::optional<AlertProfile> Stored(const std::string& name) { return ReadAlertProfile(Store().Load().data, name); }

    // Builds a profile whose six numbers come from base. Profile(100) has inbound {true, 101,
    // 102}, outbound {false, 103, 104} and sessions {true, 105, 106}, so after a rename it is easy
    // to tell whose values were kept.
    static AlertProfile Profile(std::int32_t base)
    {
        AlertProfile profile;
        profile.inbound = {true, base + 1, base + 2};
        profile.outbound = {false, base + 3, base + 4};
        profile.sessions = {true, base + 5, base + 6};
        return profile;
    }
};

TEST_F(AlertProfileEditorTest, CreateReloadEditAndDeleteAreSeenByTheCommandLineTool)
{
    {
        AlertProfileEditor editor(Store(), Messages());
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Alert Profile Editor"));
        EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("New profile"));
        // The surrounding spaces of the name and the space inside "1 000" are dropped on save, as
        // the checks after Save show.
        Type(editor.ProfileName(), QStringLiteral(" Busy hours "));
        editor.Switch(AlertSwitch::Inbound)->setChecked(true);
        Type(editor.Field(AlertField::InboundThreshold), QStringLiteral("1 000"));
        Type(editor.Field(AlertField::InboundDuration), QStringLiteral("60"));
        editor.Switch(AlertSwitch::Sessions)->setChecked(true);
        Type(editor.Field(AlertField::SessionThreshold), QStringLiteral("1000000"));
        // Outbound fields and the session duration stay empty: they are 0.
        ASSERT_TRUE(editor.Save());
        // A new name raises no overwrite question, only the confirmation.
        EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Profile saved")));
        EXPECT_EQ(editor.Field(AlertField::InboundThreshold)->text(), QStringLiteral("1000"));
        EXPECT_EQ(editor.Field(AlertField::OutboundDuration)->text(), QStringLiteral("0"));
        EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("Busy hours"));
    }
    // The command-line tool sees the profile under numbered keys; empty fields were stored as 0
    // and the unchecked outbound switch as 0.
    EXPECT_THAT(CliLines({"alert", "list"}), ElementsAre("Busy hours"));
    EXPECT_THAT(CliLines({"alert", "show", "Busy hours"}),
                ElementsAre("Name=Busy hours", "AlertOnInBandwidthEnabled01=1", "AlertOnInBandwidthThreshold01=1000",
                            "AlertOnInBandwidthDuration01=60", "AlertOnOutBandwidthEnabled01=0",
                            "AlertOnOutBandwidthThreshold01=0", "AlertOnOutBandwidthDuration01=0",
                            "AlertOnSessionEnabled01=1", "AlertOnSessionThreshold01=1000000",
                            "AlertOnSessionDuration01=0"));

    AlertProfileEditor editor(Store(), Messages());
    // A fresh editor on the same store reloads what was saved.
    editor.ChooseProfile(editor.ProfileList()->findText(QStringLiteral("Busy hours")));
    EXPECT_EQ(editor.ProfileName()->text(), QStringLiteral("Busy hours"));
    EXPECT_TRUE(editor.Switch(AlertSwitch::Inbound)->isChecked());
    EXPECT_FALSE(editor.Switch(AlertSwitch::Outbound)->isChecked());
    EXPECT_EQ(editor.Field(AlertField::InboundThreshold)->text(), QStringLiteral("1000"));
    EXPECT_EQ(editor.Field(AlertField::SessionThreshold)->text(), QStringLiteral("1000000"));

    editor.Switch(AlertSwitch::Outbound)->setChecked(true);
    Type(editor.Field(AlertField::OutboundThreshold), QStringLiteral("512"));
    // Saving under the name that is now stored asks about overwriting first and then saves.
    ASSERT_TRUE(editor.Save());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Alert profile already exists, overwrite?"),
                                         QStringLiteral("Profile saved")));
    // The outbound duration was left empty, so it is stored as 0.
    EXPECT_EQ(Stored("Busy hours")->outbound, (ThresholdSettings{true, 512, 0}));

    // Index 0 is the 'New profile' entry; choosing it clears the name, the switches and the
    // fields.
    editor.ChooseProfile(0);
    EXPECT_EQ(editor.ProfileName()->text(), QString());
    EXPECT_FALSE(editor.Switch(AlertSwitch::Inbound)->isChecked());
    EXPECT_EQ(editor.Field(AlertField::InboundThreshold)->text(), QString());
    // Index 1 is the only stored profile. Deleting it asks, then confirms, and leaves only 'New
    // profile' in the list.
    editor.ChooseProfile(1);
    ASSERT_TRUE(editor.Delete());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Delete Alert Busy hours?"), QStringLiteral("Alert deleted")));
    EXPECT_EQ(editor.ProfileList()->count(), 1);
    EXPECT_THAT(CliLines({"alert", "list"}), IsEmpty());
}

// Each row sets a field and leaves it. A valid number is shown without spaces and an empty field
// as 0, while a bad value stays as typed and raises one message naming the field. Values over
// 1000000 and any non-digit, a minus sign included, are refused.
TEST_F(AlertProfileEditorTest, LeavingANumberFieldNormalisesItAndReportsFaults)
{
    const struct {
        AlertField field;
        const char* typed;
        const char* shown;
        const char* message;  // empty: valid
    } cases[] = {
        {AlertField::InboundThreshold, "1 000", "1000", ""},
        {AlertField::InboundDuration, "", "0", ""},
        {AlertField::OutboundThreshold, " 1000000 ", "1000000", ""},
        {AlertField::OutboundDuration, "1000001", "1000001",
         "Outbound Bandwidth Alert Duration: value (1000001) should not exceed 1000000."},
        {AlertField::SessionThreshold, "12a", "12a", "Session Alert Threshold: characters can only be '1234567890'."},
        {AlertField::SessionDuration, "99999999999", "99999999999",
         "Session Alert Duration: value (99999999999) should not exceed 1000000."},
        {AlertField::InboundThreshold, "-5", "-5", "Inbound Bandwidth Alert Threshold: characters can only be '1234567890'."},
    };
    AlertProfileEditor editor(Store(), Messages());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* field = editor.Field(c.field);
        field->setText(QString::fromLatin1(c.typed));
        Leave(field);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        const QStringList expected =
            *c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{};
        EXPECT_EQ(TakeTexts(), expected);
    }
}

// With two bad fields, Save reports only the first in its own check order. Inbound duration is
// checked before outbound duration, even though outbound was set first, and save-time messages use
// their own wording.
TEST_F(AlertProfileEditorTest, SaveChecksTheFieldsInOrderWithItsOwnLabels)
{
    AlertProfileEditor editor(Store(), Messages());
    Type(editor.ProfileName(), QStringLiteral("Limits"));
    editor.Field(AlertField::OutboundDuration)->setText(QStringLiteral("x"));
    editor.Field(AlertField::InboundDuration)->setText(QStringLiteral("2000000"));
    EXPECT_FALSE(editor.Save());
    EXPECT_THAT(TakeTexts(),
                ElementsAre(QStringLiteral("Inbound Bandwidth Alert Durtation: value (2000000) should not exceed 1000000.")));
    // Once the inbound value is valid, the next save reaches the outbound field.
    editor.Field(AlertField::InboundDuration)->setText(QStringLiteral("20"));
    EXPECT_FALSE(editor.Save());
    EXPECT_THAT(TakeTexts(),
                ElementsAre(QStringLiteral("Outbound Bandwidth Alert Durtation: characters can only be '1234567890'.")));
    // Neither failed save stored anything.
    EXPECT_THAT(CliLines({"alert", "list"}), IsEmpty());

    const struct {
        const char* name;
        const char* reason;
    } names[] = {
        {" ", "Alert profile name cannot be blank"},
        {"peak/night", "Profile name can only be alphanumeric characters, <space>, _ and -"},
    };
    // Both fields are made valid so that the name check is the one that fails: a space-only name
    // counts as blank and a slash is refused.
    editor.Field(AlertField::OutboundDuration)->setText(QStringLiteral("5"));
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        editor.ProfileName()->setText(QString::fromLatin1(c.name));
        EXPECT_FALSE(editor.Save());
        EXPECT_THAT(TakeTexts(), ElementsAre(QString::fromLatin1(c.reason)));
    }
    EXPECT_THAT(CliLines({"alert", "list"}), IsEmpty());
}

TEST_F(AlertProfileEditorTest, RenameOntoAnotherProfileReplacesItsValues)
{
    // Profiles from bases 100 and 200 let each later check tell whose values are stored.
    ASSERT_TRUE(SaveAlertProfile(Store(), "Day", Profile(100)));
    ASSERT_TRUE(SaveAlertProfile(Store(), "Night", Profile(200)));

    AlertProfileEditor editor(Store(), Messages());
    // Rename and Delete on the 'New profile' entry are refused with a message each.
    EXPECT_FALSE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Cannot rename default 'New profile'")));
    EXPECT_FALSE(editor.Delete());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Cannot delete default 'New profile'")));

    editor.ChooseProfile(editor.ProfileList()->findText(QStringLiteral("Day")));
    Type(editor.ProfileName(), QStringLiteral("Night"));
    // Renaming Day onto the existing Night asks first, and answering No leaves Night with its own
    // values.
    AnswerNext(MessageResult::No);
    EXPECT_FALSE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Filter already exists, overwrite Day with Night?")));
    EXPECT_EQ(Stored("Night"), Profile(200));

    // Asked again and allowed, the rename leaves Night holding Day's values and removes Day.
    ASSERT_TRUE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Filter already exists, overwrite Day with Night?"),
                                         QStringLiteral("Filter renamed")));
    EXPECT_THAT(CliLines({"alert", "list"}), ElementsAre("Night"));
    EXPECT_EQ(Stored("Night"), Profile(100));

    // Renaming to a free name asks a different question. The editor then shows Evening with Day's
    // values, for example inbound threshold 101 from Profile(100).
    Type(editor.ProfileName(), QStringLiteral("Evening"));
    ASSERT_TRUE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Rename Night with Evening?"), QStringLiteral("Filter renamed")));
    EXPECT_THAT(CliLines({"alert", "list"}), ElementsAre("Evening"));
    EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("Evening"));
    EXPECT_EQ(editor.Field(AlertField::InboundThreshold)->text(), QStringLiteral("101"));
}

}  // namespace
}  // namespace qm::gui::testing
