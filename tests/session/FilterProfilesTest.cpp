// Filter profiles kept in the per-user settings file, and the start-up filter.

#include "session/FilterProfiles.h"

#include "config/ConfigurationFile.h"
#include "config/SettingsStore.h"
#include "testsupport/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each test gets a fresh scratch folder with a settings store on the settings file inside it.
class FilterProfilesTest : public ::testing::Test {
protected:
    // The data is reloaded from the file, so checks see what was actually written.
    SettingsData Stored() const { return store_.Load().data; }

    // Every text field is set and every flag differs from its default, so a round trip exercises
    // each value.
    static SessionFilterRecord WebFilter()
    {
        SessionFilterRecord filter;
        filter.srcIPFlt = "10.0.0.0/8";
        filter.dstIPFlt = "!192.168.1.0/24 192.168.2.5";
        filter.dstSvcFlt = "80 443";
        filter.ipProtFlt = "6";
        filter.origIntFlt = "1";
        filter.policyIDFlt = "3";
        filter.sourcePrtFlt = "!53";
        // These summary and sort codes pass validation. The first sort code '0' later yields sort
        // column 0.
        filter.summarise = "3*";
        filter.sortFields = "0a";
        filter.sortAscending = false;
        filter.viewMode = kViewAdvanced;
        filter.pauseOnMatch = true;
        return filter;
    }

    testing::ScratchFolder folder_;
    // Declared after folder_, so the folder exists when the store takes its path, because members
    // initialise in declaration order.
    SettingsStore store_{folder_.Path() / kSettingsFileName};
};

TEST_F(FilterProfilesTest, SavedProfileAppliesBackUnchanged)
{
    SessionFilterRecord saved = WebFilter();
    // Saving writes derived values back into the record; here the sort column comes from the first
    // sort code.
    ASSERT_TRUE(SaveFilterProfile(store_, "web", saved, ExistingFilterProfile::Refuse));
    EXPECT_EQ(saved.sortColumn, 0);  // from the first sort code

    SessionFilterRecord applied;
    ASSERT_TRUE(ApplyFilterProfile(store_, "web", applied));
    // Applying into a default record reproduces the saved record field for field.
    EXPECT_EQ(applied, saved);

    const SettingsData data = Stored();
    // A profile lives in the section "QM-Filters\<name>". Control 1 marks it as a profile, flags
    // are stored as 0 or 1, and the view mode is stored as its number.
    const std::string section = "QM-Filters\\web";
    EXPECT_EQ(data.Number(section, "Control"), 1);
    EXPECT_EQ(data.Text(section, "SrcIPFlt"), "10.0.0.0/8");
    EXPECT_EQ(data.Text(section, "DstSvcFlt"), "80 443");
    EXPECT_EQ(data.Text(section, "Summarise"), "3*");
    EXPECT_EQ(data.Text(section, "SortFields"), "0a");
    EXPECT_EQ(data.Number(section, "SortColumn"), 0);
    EXPECT_EQ(data.Number(section, "SortAscending"), 0);
    EXPECT_EQ(data.Number(section, "ViewMode"), 1);
    EXPECT_EQ(data.Number(section, "PauseOnMatch"), 1);
    // Saving never writes the alert key; only an edit of the file sets it.
    EXPECT_FALSE(data.Find(section, "AlertOnFilterMatchEnabled"));  // set by hand only
}

TEST_F(FilterProfilesTest, SaveNormalisesTextsAndDerivesTheSortColumn)
{
    SessionFilterRecord filter;
    // Runs of spaces collapse, outer spaces go, and "!" joins the value after it, giving "!80
    // 443".
    filter.dstSvcFlt = "  !  80   443 ";
    filter.sortFields = "";
    // With no sort fields, the given sort column is replaced by kNoSortColumn.
    filter.sortColumn = 7;
    // The name is trimmed of outer spaces before it is stored.
    ASSERT_TRUE(SaveFilterProfile(store_, "  spaced name ", filter, ExistingFilterProfile::Refuse));
    EXPECT_EQ(filter.dstSvcFlt, "!80 443");
    EXPECT_EQ(filter.sortColumn, kNoSortColumn);
    EXPECT_THAT(FilterProfileNames(Stored()), ElementsAre("spaced name"));
    EXPECT_EQ(ReadFilterProfile(Stored(), "spaced name")->dstSvcFlt, "!80 443");
}

TEST_F(FilterProfilesTest, InvalidFiltersAndNamesAreNotSaved)
{
    struct Case {
        const char* name;
        SessionFilterRecord filter;
        const char* message;
    };
    // Each filter has one bad field: a mask above 32, a port above 65535, summary code 9, or sort
    // letter z.
    SessionFilterRecord badMask;
    badMask.srcIPFlt = "10.0.0.0/33";
    SessionFilterRecord badPort;
    badPort.dstSvcFlt = "70000";
    SessionFilterRecord badSummary;
    badSummary.summarise = "9";
    SessionFilterRecord badSort;
    badSort.sortFields = "0z";
    // Blank and whitespace names, names with a backslash or ']', and a name of only dots are
    // refused. Each failure yields exactly one message.
    const Case cases[] = {
        {"", {}, "Filter profile name cannot be blank"},
        {"   ", {}, "Filter profile name cannot be blank"},
        {"a\\b", {}, "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {"a]b", {}, "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {"..", {}, "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {"mask", badMask, "Source IP: value (33) does not seem to be valid subnet mask."},
        {"port", badPort, "Service/Dest Port: value (70000) should not exceed 65535."},
        {"summary", badSummary, "Summary: value (9)"},
        {"sort", badSort, "Sort Fields: value (0z)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFilterRecord filter = c.filter;
        // Overwrite is used so that refusals come from validation, not from an existing profile.
        const FilterProfileResult result = SaveFilterProfile(store_, c.name, filter, ExistingFilterProfile::Overwrite);
        EXPECT_FALSE(result);
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_THAT(result.messages[0], HasSubstr(c.message));
    }
    // No failed save leaves a profile behind.
    EXPECT_THAT(FilterProfileNames(Stored()), IsEmpty());
}

TEST_F(FilterProfilesTest, ExistingProfileIsRefusedOrOverwrittenKeepingTheHandSetAlert)
{
    SessionFilterRecord first = WebFilter();
    ASSERT_TRUE(SaveFilterProfile(store_, "web", first, ExistingFilterProfile::Refuse));
    // This sets the alert key by hand, the only way it gets set.
    ASSERT_TRUE(store_.Edit([](SettingsData& data) {
        return data.Set("QM-Filters\\web", "AlertOnFilterMatchEnabled", std::int32_t{1});
    }));

    SessionFilterRecord second;
    second.dstSvcFlt = "22";
    // Under Refuse, "WEB" matches the existing "web", because names compare regardless of case.
    const FilterProfileResult refused = SaveFilterProfile(store_, "WEB", second, ExistingFilterProfile::Refuse);
    EXPECT_FALSE(refused);
    EXPECT_THAT(refused.messages, ElementsAre("Filter profile already exists"));

    // Overwrite replaces every saved field, so srcIPFlt becomes empty, but it keeps the hand-set
    // alert.
    ASSERT_TRUE(SaveFilterProfile(store_, "web", second, ExistingFilterProfile::Overwrite));
    const auto stored = ReadFilterProfile(Stored(), "web");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->dstSvcFlt, "22");
    EXPECT_EQ(stored->srcIPFlt, "");
    EXPECT_TRUE(stored->alertOnFilterMatchEnabled);
    // One profile remains, still under the name "web".
    EXPECT_THAT(FilterProfileNames(Stored()), ElementsAre("web"));
}

TEST_F(FilterProfilesTest, AbsentValuesTakeTheirDefaults)
{
    // Raw sections are written: "bare" has only Control, while "long" holds over-long codes and
    // view mode 5.
    ASSERT_TRUE(store_.Edit([](SettingsData& data) {
        data.Set("QM-Filters\\bare", "Control", std::int32_t{1});
        data.Set("QM-Filters\\long", "Control", std::int32_t{1});
        data.Set("QM-Filters\\long", "Summarise", std::string("3*xyz"));
        data.Set("QM-Filters\\long", "SortFields", std::string("0123456789ab01"));
        data.Set("QM-Filters\\long", "ViewMode", std::int32_t{5});
        return true;
    }));
    const SettingsData data = Stored();

    // The default reading gives empty texts, sort column 0, descending order, the basic view and
    // all flags off.
    const auto applying = ReadFilterProfile(data, "bare");
    ASSERT_TRUE(applying);
    EXPECT_EQ(applying->srcIPFlt, "");
    EXPECT_EQ(applying->summarise, "");
    EXPECT_EQ(applying->sortFields, "");
    EXPECT_EQ(applying->sortColumn, 0);
    EXPECT_FALSE(applying->sortAscending);
    EXPECT_EQ(applying->viewMode, kViewBasic);
    EXPECT_FALSE(applying->pauseOnMatch);
    EXPECT_FALSE(applying->alertOnFilterMatchEnabled);

    // Editor defaults differ only where shown: summary "0" and ascending order.
    const auto editor = ReadFilterProfile(data, "bare", FilterProfileDefaults::EditorDisplay);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->summarise, "0");
    EXPECT_TRUE(editor->sortAscending);

    // Longer stored codes are held to the record's lengths.
    const auto longer = ReadFilterProfile(data, "long");
    ASSERT_TRUE(longer);
    // The summary is cut to three characters and the sort fields to eleven, and view mode 5 reads
    // as advanced.
    EXPECT_EQ(longer->summarise, "3*x");
    EXPECT_EQ(longer->sortFields, "0123456789a");
    EXPECT_EQ(longer->viewMode, kViewAdvanced);
}

TEST_F(FilterProfilesTest, ProfileWithoutControlIsNoProfileAndApplyingItDeletesNothing)
{
    ASSERT_TRUE(store_.Edit([](SettingsData& data) {
        return data.Set("QM-Filters\\stale", "SrcIPFlt", std::string("10.0.0.1"));
    }));
    // A section without Control is not a profile.
    EXPECT_FALSE(ReadFilterProfile(Stored(), "stale"));

    SessionFilterRecord filter = WebFilter();
    // A failed apply leaves the record unchanged and the stale section in the file.
    EXPECT_FALSE(ApplyFilterProfile(store_, "stale", filter));
    EXPECT_EQ(filter, WebFilter());
    EXPECT_TRUE(Stored().HasSection("QM-Filters\\stale"));

    // An unknown name fails the same way and also leaves the record unchanged.
    EXPECT_FALSE(ApplyFilterProfile(store_, "never stored", filter));
    EXPECT_EQ(filter, WebFilter());
}

TEST_F(FilterProfilesTest, DeleteRemovesOnlyThatProfile)
{
    for (const char* name : {"alpha", "beta"}) {
        SessionFilterRecord filter = WebFilter();
        ASSERT_TRUE(SaveFilterProfile(store_, name, filter, ExistingFilterProfile::Refuse));
    }
    EXPECT_THAT(FilterProfileNames(Stored()), ElementsAre("alpha", "beta"));
    // Profiles are indexed from zero in stored order, and index 2 is past the end.
    EXPECT_EQ(FilterProfileAt(Stored(), 1), "beta");
    EXPECT_FALSE(FilterProfileAt(Stored(), 2));

    // Delete matches names regardless of case.
    EXPECT_TRUE(DeleteFilterProfile(store_, "ALPHA"));
    EXPECT_THAT(FilterProfileNames(Stored()), ElementsAre("beta"));
    EXPECT_FALSE(ReadFilterProfile(Stored(), "alpha"));

    // Deleting a second time fails, with a message that names the profile.
    const FilterProfileResult missing = DeleteFilterProfile(store_, "alpha");
    EXPECT_FALSE(missing);
    EXPECT_THAT(missing.messages, ElementsAre("There is no filter profile named \"alpha\"."));
    // An invalid name is refused and nothing is removed.
    EXPECT_FALSE(DeleteFilterProfile(store_, "a\\b"));
    EXPECT_THAT(FilterProfileNames(Stored()), ElementsAre("beta"));
}

TEST_F(FilterProfilesTest, SaveIntoADamagedSettingsFileIsAFailure)
{
    {
        // The scope closes the stream, so the file is complete before the save reads it.
        std::ofstream damaged(store_.File());
        // A line that is neither a section nor a setting damages the file.
        damaged << "[QM-GlobalSettings]\nthis line is not a setting\n";
    }
    SessionFilterRecord filter = WebFilter();
    const FilterProfileResult result = SaveFilterProfile(store_, "web", filter, ExistingFilterProfile::Overwrite);
    EXPECT_FALSE(result);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_THAT(result.messages[0], HasSubstr("The filter profile was not saved"));
}

TEST_F(FilterProfilesTest, StartupFilterTakesTheDefaultProfileThenTheFilesSummaryAndSort)
{
    ConfigurationFileValues values;
    values.filter.srcIP = "192.168.0.0/16";
    values.filter.summary = "1";
    values.filter.sortFields = "5";

    // With no profile name, the filter comes from the configuration file values alone.
    const SessionFilterRecord withoutProfile = LoadStartupSessionFilter(store_, values, "");
    EXPECT_EQ(withoutProfile.srcIPFlt, "192.168.0.0/16");
    EXPECT_EQ(withoutProfile.summarise, "1");
    EXPECT_EQ(withoutProfile.sortFields, "5");

    // A profile that does not exist gives the same filter as no profile.
    const SessionFilterRecord missingProfile = LoadStartupSessionFilter(store_, values, "gone");
    EXPECT_EQ(missingProfile, withoutProfile);

    SessionFilterRecord web = WebFilter();
    ASSERT_TRUE(SaveFilterProfile(store_, "web", web, ExistingFilterProfile::Refuse));
    // The profile supplies its fields, but the summary and sort fields still come from the file's
    // values.
    const SessionFilterRecord withProfile = LoadStartupSessionFilter(store_, values, "web");
    EXPECT_EQ(withProfile.srcIPFlt, "10.0.0.0/8");
    EXPECT_EQ(withProfile.dstSvcFlt, "80 443");
    EXPECT_EQ(withProfile.viewMode, kViewAdvanced);
    EXPECT_FALSE(withProfile.sortAscending);
    EXPECT_EQ(withProfile.sortColumn, 0);
    EXPECT_EQ(withProfile.summarise, "1");   // the file's, not the profile's "3*"
    EXPECT_EQ(withProfile.sortFields, "5");  // the file's, not the profile's "0a"
}

}  // namespace
}  // namespace qm
