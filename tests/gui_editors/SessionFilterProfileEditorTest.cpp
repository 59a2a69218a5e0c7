/*
 * Exercises SessionFilterProfileEditor against the fixture's per-test settings store. What it
 * saves is checked twice: by reading the store back (Stored) and by running the command-line tool
 * on the same folders. The fixture's active_ record is the filter handed to every editor. In
 * Profiles mode it appears as the first list entry, "Active Filter", and cannot be renamed or
 * deleted. In ActiveFilter mode it is edited and handed back through AppliedFilter, and nothing is
 * stored. Every message and question goes to the scripted message service. TakeTexts reads and
 * clears them, so each assertion sees only the texts since the previous one.
 */
#include "EditorTestFixture.h"

#include "gui/editors/Editors.h"
#include "gui/editors/SessionFilterProfileEditor.h"
#include "session/FilterProfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace qm::gui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

// %1 is filled with the field's label through arg(), so one template checks the same fault on any
// number field.
const QString kNumberCharacters = QStringLiteral(
    "%1: characters can only be '!1234567890 '\ne.g. '25' or '!25' or '80 443 110' or '!80 443 110'.");
const QString kNotOnlyAtStart =
    QStringLiteral("%1: logical NOT character '!' can optionally only be used once at the start of the line.");

class SessionFilterProfileEditorTest : public EditorTest {
protected:
    // These values differ from a blank record, so a test can tell that a field was loaded from the
    // active filter. The alert flag is set so the tests can show it is kept when applying but not
    // written into a saved profile.
    SessionFilterProfileEditorTest()
    {
        active_.dstSvcFlt = "22";
        active_.srcIPFlt = "10.0.0.0/255.0.0.0";
        active_.summarise = "3*";
        active_.sortFields = "01";
        active_.sortColumn = 0;
        active_.alertOnFilterMatchEnabled = true;
    }

    std::optional<SessionFilterRecord> Stored(const std::string& name)
    {
        // Returns nullopt when no profile has that name. The tests dereference the result only
        // after a save that succeeded.
        return ReadFilterProfile(Store().Load().data, name, FilterProfileDefaults::EditorDisplay);
    }

    SessionFilterRecord active_;
};

TEST_F(SessionFilterProfileEditorTest, ProfileModeShowsTheActiveFilterFirst)
{
    SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::Profiles, active_);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Session Filter Profile Editor"));
    // The active filter is chosen first. Its stored codes show as choices: "3*" as the special
    // direction-and-service summary, and "01" as Direction, then Service/Destination Port.
    EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("Active Filter"));
    EXPECT_EQ(editor.SaveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(editor.CloseButton()->text(), QStringLiteral("Close"));
    EXPECT_EQ(editor.TextField(FilterTextField::ServicePort)->text(), QStringLiteral("22"));
    EXPECT_EQ(editor.TextField(FilterTextField::SourceIP)->text(), QStringLiteral("10.0.0.0/255.0.0.0"));
    EXPECT_EQ(editor.Summary()->currentText(), QStringLiteral("Special - Direction & Service"));
    EXPECT_EQ(editor.FirstSortField()->currentText(), QStringLiteral("Direction"));
    EXPECT_EQ(editor.SecondSortField()->currentText(), QStringLiteral("Service/Destination Port"));
    EXPECT_TRUE(editor.ProfileList()->isEnabled());
    EXPECT_TRUE(editor.RenameButton()->isEnabled());
}

// The first editor lives in its own block, so it is destroyed before the tool runs and before the
// second editor reloads the store.
TEST_F(SessionFilterProfileEditorTest, CreateReloadEditAndDeleteAreSeenByTheCommandLineTool)
{
    {
        SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::Profiles, active_);
        // The name is stored trimmed, as "Web only". The service port is normalised on save, as
        // the check after Save shows.
        Type(editor.ProfileName(), QStringLiteral(" Web only "));
        Type(editor.TextField(FilterTextField::ServicePort), QStringLiteral("  !  80   443 "));
        Type(editor.TextField(FilterTextField::DestinationIP), QStringLiteral("192.168.1.5"));
        editor.Direction()->setCurrentIndex(editor.Direction()->findText(QStringLiteral("Outbound")));
        editor.Summary()->setCurrentIndex(editor.Summary()->findText(QStringLiteral("Source IP")));
        editor.FirstSortField()->setCurrentIndex(editor.FirstSortField()->findText(QStringLiteral("Direction")));
        editor.SecondSortField()->setCurrentIndex(editor.SecondSortField()->findText(QStringLiteral("Cum. Out Bytes")));
        editor.SortAscending()->setChecked(false);
        editor.ViewMode()->setCurrentIndex(1);
        editor.PauseOnMatch()->setChecked(true);
        ASSERT_TRUE(editor.Save());
        EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Profile saved")));
        EXPECT_EQ(editor.TextField(FilterTextField::ServicePort)->text(), QStringLiteral("!80 443"));
        EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("Web only"));
    }
    EXPECT_THAT(CliLines({"filter", "list"}), ElementsAre("Web only"));
    // IsSupersetOf allows other keys to appear. Outbound is stored as OrigIntFlt=1. Direction then
    // Cum. Out Bytes is stored as SortFields=0a with SortColumn=0. AlertOnFilterMatchEnabled is 0
    // even though active_ has it set.
    EXPECT_THAT(CliLines({"filter", "show", "Web only"}),
                IsSupersetOf({std::string("DstSvcFlt=!80 443"), std::string("DstIPFlt=192.168.1.5"),
                              std::string("OrigIntFlt=1"), std::string("SortFields=0a"), std::string("SortColumn=0"),
                              std::string("SortAscending=0"), std::string("ViewMode=1  ; advanced"),
                              std::string("PauseOnMatch=1"), std::string("AlertOnFilterMatchEnabled=0")}));

    SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::Profiles, active_);
    editor.ChooseProfile(editor.ProfileList()->findText(QStringLiteral("Web only")));
    EXPECT_EQ(editor.ProfileName()->text(), QStringLiteral("Web only"));
    EXPECT_EQ(editor.TextField(FilterTextField::ServicePort)->text(), QStringLiteral("!80 443"));
    // Source IP was never typed. The profile kept the value the editor started with, which came
    // from active_.
    EXPECT_EQ(editor.TextField(FilterTextField::SourceIP)->text(), QStringLiteral("10.0.0.0/255.0.0.0"))
        << "saved from the active filter's values";
    EXPECT_EQ(editor.Direction()->currentText(), QStringLiteral("Outbound"));
    EXPECT_EQ(editor.Summary()->currentText(), QStringLiteral("Source IP"));
    EXPECT_EQ(editor.FirstSortField()->currentText(), QStringLiteral("Direction"));
    EXPECT_EQ(editor.SecondSortField()->currentText(), QStringLiteral("Cum. Out Bytes"));
    EXPECT_FALSE(editor.SortAscending()->isChecked());
    EXPECT_TRUE(editor.PauseOnMatch()->isChecked());

    Type(editor.TextField(FilterTextField::Protocol), QStringLiteral("6 17"));
    // Choosing index 0, "No sort", on the first level disables the second level.
    editor.FirstSortField()->setCurrentIndex(0);  // "No sort": the second level goes too
    EXPECT_FALSE(editor.SecondSortField()->isEnabled());
    ASSERT_TRUE(editor.Save());
    // Saving over an existing name asks first. No answer is queued on the scripted service, and
    // the save still goes ahead.
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Filter profile already exists, overwrite?"),
                                         QStringLiteral("Profile saved")));
    EXPECT_EQ(Stored("Web only")->ipProtFlt, "6 17");
    // With no sort chosen, SortFields is stored empty.
    EXPECT_EQ(Stored("Web only")->sortFields, "");
    EXPECT_EQ(Stored("Web only")->sortColumn, 1);

    ASSERT_TRUE(editor.Delete());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Delete Filter Web only?"), QStringLiteral("Filter deleted")));
    // After a delete, the list goes back to Active Filter and shows its values again, for example
    // service port 22.
    EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("Active Filter"));
    EXPECT_EQ(editor.TextField(FilterTextField::ServicePort)->text(), QStringLiteral("22"));
    EXPECT_THAT(CliLines({"filter", "list"}), IsEmpty());
}

TEST_F(SessionFilterProfileEditorTest, LeavingAFieldNormalisesItAndReportsEveryFault)
{
    const struct {
        FilterTextField field;
        const char* typed;
        const char* shown;
        QStringList messages;
    } cases[] = {
        {FilterTextField::ServicePort, "  !  80   443 ", "!80 443", {}},
        {FilterTextField::ServicePort, "!", "", {}},
        {FilterTextField::SourcePort, "80!443", "80!443", {kNotOnlyAtStart.arg(QStringLiteral("Source Port"))}},
        {FilterTextField::Protocol, "80a", "80a", {kNumberCharacters.arg(QStringLiteral("IP Protocol"))}},
        {FilterTextField::ServicePort,
         "70000 80 99999",
         "70000 80 99999",
         {QStringLiteral("Service/Dest Port: value (70000) should not exceed 65535."),
          QStringLiteral("Service/Dest Port: value (99999) should not exceed 65535.")}},
        {FilterTextField::SourceIP,
         "10.0.0.300",
         "10.0.0.300",
         {QStringLiteral("Source IP: value (10.0.0.300) does not seem to be valid IP address or subnet.")}},
        {FilterTextField::DestinationIP, "255.255.255.255", "255.255.255.255", {}},
        {FilterTextField::DestinationIP, "10.0.0.0/255.0.0.0  192.168.1.5", "10.0.0.0/255.0.0.0 192.168.1.5", {}},
        {FilterTextField::PolicyId, "12 ", "12", {}},
    };
    SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::Profiles, active_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* field = editor.TextField(c.field);
        Type(field, QString::fromLatin1(c.typed));
        Leave(field);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(TakeTexts(), c.messages);
        // Clearing the field makes the next case start from an empty field. The messages were
        // already consumed by TakeTexts.
        field->clear();
    }
}

TEST_F(SessionFilterProfileEditorTest, AnInvalidTermIsRefusedOnSaveAndNothingIsStored)
{
    SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::Profiles, active_);
    Type(editor.ProfileName(), QStringLiteral("Broken"));
    // The first invalid field in save order (service port before protocol) ends the save.
    editor.TextField(FilterTextField::Protocol)->setText(QStringLiteral("6x"));
    editor.TextField(FilterTextField::ServicePort)->setText(QStringLiteral(" 70000 "));
    EXPECT_FALSE(editor.Save());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Service/Dest Port: value (70000) should not exceed 65535.")));
    // A refused save still trims the field it rejects. Only the leading and trailing spaces go.
    EXPECT_EQ(editor.TextField(FilterTextField::ServicePort)->text(), QStringLiteral("70000"));
    EXPECT_FALSE(editor.Changed());
    EXPECT_THAT(CliLines({"filter", "list"}), IsEmpty());

    // Once service port is valid, the next save stops at the protocol fault instead.
    editor.TextField(FilterTextField::ServicePort)->setText(QStringLiteral("80"));
    EXPECT_FALSE(editor.Save());
    EXPECT_THAT(TakeTexts(), ElementsAre(kNumberCharacters.arg(QStringLiteral("IP Protocol"))));
    EXPECT_THAT(CliLines({"filter", "list"}), IsEmpty());
}

TEST_F(SessionFilterProfileEditorTest, NamesThatCannotBeStoredAreRefusedWithTheReason)
{
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"  ", "Filter profile name cannot be blank"},
        {"web/ssl", "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {"a\\b", "Profile name can only be alphanumeric characters, <space>, _ and -"},
    };
    SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::Profiles, active_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.ProfileName()->setText(QString::fromLatin1(c.name));
        // Each name is refused before anything is written. That is why the settings file never
        // comes into existence.
        EXPECT_FALSE(editor.Save());
        EXPECT_THAT(TakeTexts(), ElementsAre(QString::fromLatin1(c.reason)));
    }
    EXPECT_FALSE(std::filesystem::exists(Store().File()));
}

// Each case writes the raw codes into the same "Codes" section and opens a new editor, so the list
// and values are read again. "9" shows as No summary. "b" shows as Policy ID with no second level.
// An empty SortFields shows No sort on both levels.
TEST_F(SessionFilterProfileEditorTest, StoredSummaryAndSortCodesShowAsTheirChoices)
{
    const struct {
        const char* summarise;
        const char* sortFields;
        const char* summaryShown;
        const char* firstShown;
        const char* secondShown;
    } cases[] = {
        {"3*", "0a", "Special - Direction & Service", "Direction", "Cum. Out Bytes"},
        {"9", "b", "No summary", "Policy ID", "No sort"},
        {"5", "", "Direction", "No sort", "No sort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summarise);
        ASSERT_TRUE(Store().Edit([&](SettingsData& data) {
            const std::string section = FilterProfileSection("Codes");
            // Control is written along with the codes. The "Leftover" section in the next test is
            // written without it.
            return data.Set(section, kFilterControl, std::int32_t{1}) && data.Set(section, kFilterSummarise, std::string(c.summarise)) &&
                   data.Set(section, kFilterSortFields, std::string(c.sortFields));
        }));
        SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::Profiles, active_);
        editor.ChooseProfile(editor.ProfileList()->findText(QStringLiteral("Codes")));
        EXPECT_EQ(editor.Summary()->currentText(), QString::fromLatin1(c.summaryShown));
        EXPECT_EQ(editor.FirstSortField()->currentText(), QString::fromLatin1(c.firstShown));
        EXPECT_EQ(editor.SecondSortField()->currentText(), QString::fromLatin1(c.secondShown));
    }
}

// Showing profiles only reads: not even a profile without Control is removed.
TEST_F(SessionFilterProfileEditorTest, ShowingProfilesNeverChangesTheStore)
{
    // One profile is saved the normal way and one section is written raw without Control. The file
    // text is then captured so it can be compared byte for byte after every entry has been shown.
    SessionFilterRecord web;
    web.dstSvcFlt = "80";
    ASSERT_TRUE(SaveFilterProfile(Store(), "Web", web, ExistingFilterProfile::Refuse));
    ASSERT_TRUE(Store().Edit([](SettingsData& data) {
        return data.Set(FilterProfileSection("Leftover"), kFilterDstSvcFlt, std::string("25"));
    }));
    const std::string before = SettingsFileText();

    SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::Profiles, active_);
    // Walking the list backwards chooses every entry and ends on index 0, the active filter.
    for (int i = editor.ProfileList()->count() - 1; i >= 0; --i) editor.ChooseProfile(i);
    editor.close();
    EXPECT_EQ(SettingsFileText(), before);
    EXPECT_THAT(TakeTexts(), IsEmpty());
}

// The alert flag is set by a raw edit, not through the editor. A rename to the same name keeps it,
// and a rename to a new name drops it. Other values, such as dstSvcFlt and pauseOnMatch, carry
// over.
TEST_F(SessionFilterProfileEditorTest, RenameCarriesTheStoredValuesButNotTheHandSetAlert)
{
    SessionFilterRecord web;
    web.dstSvcFlt = "80 443";
    web.pauseOnMatch = true;
    ASSERT_TRUE(SaveFilterProfile(Store(), "Web", web, ExistingFilterProfile::Refuse));
    ASSERT_TRUE(Store().Edit([](SettingsData& data) {
        return data.Set(FilterProfileSection("Web"), kFilterAlertOnFilterMatchEnabled, std::int32_t{1});
    }));

    SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::Profiles, active_);
    EXPECT_FALSE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Cannot rename default 'Active Filter'")));
    EXPECT_FALSE(editor.Delete());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Cannot delete default 'Active Filter'")));

    editor.ChooseProfile(editor.ProfileList()->findText(QStringLiteral("Web")));
    // To its own name: rewritten, and kept whole.
    ASSERT_TRUE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Filter already exists, overwrite Web with Web?"),
                                         QStringLiteral("Filter renamed")));
    EXPECT_TRUE(Stored("Web")->alertOnFilterMatchEnabled);

    editor.ProfileName()->clear();
    EXPECT_FALSE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Filter name cannot be blank")));

    Type(editor.ProfileName(), QStringLiteral("Web traffic"));
    ASSERT_TRUE(editor.Rename());
    EXPECT_THAT(TakeTexts(), ElementsAre(QStringLiteral("Rename Web with Web traffic?"), QStringLiteral("Filter renamed")));
    EXPECT_THAT(CliLines({"filter", "list"}), ElementsAre("Web traffic"));
    const auto renamed = Stored("Web traffic");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->dstSvcFlt, "80 443");
    EXPECT_TRUE(renamed->pauseOnMatch);
    EXPECT_FALSE(renamed->alertOnFilterMatchEnabled);
    EXPECT_EQ(editor.ProfileList()->currentText(), QStringLiteral("Web traffic"));
}

TEST_F(SessionFilterProfileEditorTest, ActiveFilterModeHandsBackTheEditedValues)
{
    // In this mode the title and button texts change, and the profile list, name field, Rename and
    // Delete are disabled.
    SessionFilterProfileEditor editor(Store(), Messages(), FilterEditorMode::ActiveFilter, active_);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Edit Active Filter"));
    EXPECT_EQ(editor.SaveButton()->text(), QStringLiteral("Apply"));
    EXPECT_EQ(editor.CloseButton()->text(), QStringLiteral("Cancel"));
    for (QWidget* control : std::initializer_list<QWidget*>{editor.ProfileList(), editor.ProfileName(),
                                                            editor.RenameButton(), editor.DeleteButton()})
        EXPECT_FALSE(control->isEnabled());

    Type(editor.TextField(FilterTextField::SourcePort), QStringLiteral("1024"));
    editor.TextField(FilterTextField::ServicePort)->setText(QStringLiteral("80!443"));
    // Apply checks fields the way Save does. A refusal leaves the dialog result not Accepted.
    EXPECT_FALSE(editor.Apply());
    EXPECT_THAT(TakeTexts(), ElementsAre(kNotOnlyAtStart.arg(QStringLiteral("Service/Dest Port"))));
    EXPECT_NE(editor.result(), QDialog::Accepted);

    editor.TextField(FilterTextField::ServicePort)->setText(QStringLiteral(" ! 80  443"));
    // Only the first level changes, to In Bytes/s. The second keeps active_'s code, which gives
    // SortFields "71" and SortColumn 7.
    editor.FirstSortField()->setCurrentIndex(editor.FirstSortField()->findText(QStringLiteral("In Bytes/s")));
    ASSERT_TRUE(editor.Apply());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    const SessionFilterRecord& applied = editor.AppliedFilter();
    EXPECT_EQ(applied.dstSvcFlt, "!80 443");
    EXPECT_EQ(applied.sourcePrtFlt, "1024");
    EXPECT_EQ(applied.srcIPFlt, active_.srcIPFlt);
    EXPECT_EQ(applied.sortFields, "71");
    EXPECT_EQ(applied.sortColumn, 7);
    EXPECT_TRUE(applied.alertOnFilterMatchEnabled) << "the active filter's flag is kept";
    EXPECT_FALSE(std::filesystem::exists(Store().File())) << "applying stores nothing";
}

TEST_F(SessionFilterProfileEditorTest, EditActiveFilterGivesTheAppliedFilterOrNothing)
{
    // EditActiveFilter runs the dialog modally. The zero-delay timer queues this lambda, which
    // runs inside the dialog's event loop, finds the dialog as the active modal widget, edits a
    // field and clicks its button.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<SessionFilterProfileEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->TextField(FilterTextField::ServicePort)->setText(QStringLiteral("443"));
        editor->SaveButton()->click();
    });
    const auto applied = EditActiveFilter(nullptr, Store(), active_);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->dstSvcFlt, "443");

    // This time the field is edited but Close (Cancel) is clicked, so nothing is handed back.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<SessionFilterProfileEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->TextField(FilterTextField::ServicePort)->setText(QStringLiteral("25"));
        editor->CloseButton()->click();
    });
    EXPECT_EQ(EditActiveFilter(nullptr, Store(), active_), std::nullopt);
}

}  // namespace
}  // namespace qm::gui::testing
