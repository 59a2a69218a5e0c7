// Alert profiles in the settings store, their number fields and the choice of the one in force.

#include "alerts/AlertProfile.h"
#include "config/ConnectionProfile.h"
#include "config/GlobalSettings.h"
#include "config/SettingsData.h"
#include "config/SettingsStore.h"

#include "AlertTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture with its own scratch-folder debug and alert logs, inherited from AlertLogTest. Each
// helper call builds a fresh store on the settings file in the scratch folder's config directory
// and loads it, so checks read back what earlier saves left in that file.
class AlertProfileTest : public testing::AlertLogTest {
protected:
    SettingsStore Store() const { return SettingsStore(folder_.Path() / "config" / kSettingsFileName); }
    // Keeps only the data member of what Load returns.
    SettingsData Stored() const { return Store().Load().data; }
};

// Covers the round trip. Names are trimmed on save, and lookup ignores letter case. A save under a
// differently cased name replaces the profile. A second delete of the same name fails with an
// error that quotes the name.
TEST_F(AlertProfileTest, SaveReadListAndDelete)
{
    SettingsStore store = Store();
    // The three triples are the in bandwidth, out bandwidth and session alerts, each as enabled,
    // threshold and duration. The log lines checked in the last test show this order.
    const AlertProfile busy{{true, 1000, 10}, {false, 2000, 20}, {true, 500, 30}};
    ASSERT_TRUE(SaveAlertProfile(store, "  busy ", busy)) << "the name is trimmed";
    ASSERT_TRUE(SaveAlertProfile(store, "quiet", AlertProfile{}));

    const SettingsData data = Stored();
    // The listing gives the trimmed name "busy", not "  busy ", so the surrounding spaces never
    // reach the stored section.
    EXPECT_EQ(AlertProfileNames(data), (std::vector<std::string>{"busy", "quiet"}));
    EXPECT_EQ(ReadAlertProfile(data, "BUSY"), busy) << "names match without regard to case";
    // Control 1 marks the section as a profile. The session threshold of 500 is stored under its
    // own key in the section named after the trimmed profile name.
    EXPECT_EQ(data.Number("QM-Alerts\\busy", "Control"), 1);
    EXPECT_EQ(data.Number("QM-Alerts\\busy", kAlertSessionThreshold), 500);

    // Saving under another letter case replaces the stored profile.
    ASSERT_TRUE(SaveAlertProfile(store, "Busy", AlertProfile{}));
    // Still two names, and the listed name keeps its first spelling "busy" rather than "Busy". The
    // replacement therefore reuses the existing section and does not add one.
    EXPECT_EQ(AlertProfileNames(Stored()), (std::vector<std::string>{"busy", "quiet"}));
    EXPECT_EQ(ReadAlertProfile(Stored(), "busy"), AlertProfile{});

    // Delete also matches without regard to case. Once "busy" is gone, the next delete returns a
    // falsy change carrying an error text.
    EXPECT_TRUE(DeleteAlertProfile(store, "BUSY"));
    EXPECT_EQ(AlertProfileNames(Stored()), (std::vector<std::string>{"quiet"}));
    const AlertProfileChange gone = DeleteAlertProfile(store, "busy");
    EXPECT_FALSE(gone);
    EXPECT_THAT(gone.error, HasSubstr("no stored alert profile named \"busy\""));
}

// A section counts as a profile only when it holds Control. Fields that are absent read as false
// or zero, so "partial" with only an in threshold of 700 reads {false, 700, 0}. "ghost" has no
// Control, so it reads falsy and is left out of the listing.
TEST_F(AlertProfileTest, AbsentValuesReadAsZeroAndASectionWithoutControlIsNoProfile)
{
    SettingsData data;
    data.Set("QM-Alerts\\partial", "Control", std::int32_t{1});
    data.Set("QM-Alerts\\partial", kAlertInThreshold, std::int32_t{700});
    data.Set("QM-Alerts\\ghost", kAlertInEnabled, std::int32_t{1});
    EXPECT_EQ(ReadAlertProfile(data, "partial"), (AlertProfile{{false, 700, 0}, {}, {}}));
    EXPECT_FALSE(ReadAlertProfile(data, "ghost"));
    EXPECT_EQ(AlertProfileNames(data), std::vector<std::string>{"partial"});
}

// Every refused write must leave the alerts section without subsections, so a bad field cannot
// leave a half-written profile. The "a/b" case checks only that a name with a slash is refused,
// since an empty message matches any error.
TEST_F(AlertProfileTest, RefusedProfilesWriteNothing)
{
    const struct {
        const char* name;
        AlertProfile profile;
        const char* message;
    } cases[] = {
        {"  ", {}, "Alert profile name cannot be blank"},
        {"a/b", {}, ""},
        {"big", {{true, 1000001, 0}, {}, {}}, "Inbound Bandwidth Alert Threshold: value (1000001) should not exceed"},
        {"neg", {{}, {}, {true, 1, -1}}, "Session Alert Duration: characters can only be '1234567890'."},
    };
    for (const auto& c : cases) {
        SettingsData data;
        const auto error = WriteAlertProfile(data, c.name, c.profile);
        ASSERT_TRUE(error) << c.name;
        EXPECT_THAT(*error, HasSubstr(c.message)) << c.name;
        // No subsections under kAlertsSection proves nothing at all was written for a refused
        // profile.
        EXPECT_TRUE(data.Subsections(kAlertsSection).empty()) << c.name;
    }
    SettingsData data;
    // 1000000 in both threshold and duration is accepted, so the limit is inclusive.
    EXPECT_FALSE(WriteAlertProfile(data, "max", {{true, 1000000, 1000000}, {}, {}}));
}

// Spaces are dropped anywhere in the text, so "1 000" gives 1000, and blank text gives 0. Leading
// zeros are fine, and the limit 1000000 is inclusive. A twenty-digit string is reported as over
// the limit instead of overflowing. Letters and a minus sign give the character message, prefixed
// with the field label.
TEST(AlertNumberFieldTest, BlanksDigitsAndTheLimit)
{
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
        const char* error;
    } cases[] = {
        {"1 000", 1000, ""},
        {"  42  ", 42, ""},
        {"", 0, ""},
        {"   ", 0, ""},
        {"1000000", 1000000, ""},
        {"0001000000", 1000000, ""},
        {"1000001", std::nullopt, "Session Alert Threshold: value (1000001) should not exceed 1000000."},
        {"99999999999999999999", std::nullopt, "should not exceed 1000000."},
        {"12a", std::nullopt, "Session Alert Threshold: characters can only be '1234567890'."},
        {"-5", std::nullopt, "characters can only be '1234567890'."},
    };
    for (const auto& c : cases) {
        const AlertNumberField field = ParseAlertNumberField("Session Alert Threshold", c.text);
        EXPECT_EQ(field.value, c.value) << c.text;
        EXPECT_THAT(field.error, HasSubstr(c.error)) << c.text;
        // Value and error exclude each other: for every input exactly one of them is set.
        EXPECT_EQ(field.error.empty(), c.value.has_value()) << c.text;
    }
}

// No choice on either side gives an empty name. With only the global default set, that name is
// used. Once the connection profile names its own, that name wins over the global one.
TEST_F(AlertProfileTest, TheConnectionProfilesChoiceOverridesTheGlobalOne)
{
    GlobalSettings global;
    ConnectionProfile connection;
    EXPECT_EQ(EffectiveAlertProfileName(connection, global), "");
    global.defaultAlertProfile = "global";
    EXPECT_EQ(EffectiveAlertProfileName(connection, global), "global");
    connection.defaultAlertProfile = "own";
    EXPECT_EQ(EffectiveAlertProfileName(connection, global), "own");
}

// Loading writes one alert-log line per alert, with Enabled or Disabled, the threshold and the
// duration. It also writes key=value lines such as those checked below to the debug log.
TEST_F(AlertProfileTest, LoadingForUseLogsEachAlertAndDisablesAllForAMissingProfile)
{
    SettingsData data;
    ASSERT_FALSE(WriteAlertProfile(data, "busy", {{true, 1000, 10}, {false, 2000, 20}, {true, 500, 30}}));

    EXPECT_EQ(LoadAlertProfileForUse(data, "busy", AlertProfileOrigin::StartUp),
              (AlertProfile{{true, 1000, 10}, {false, 2000, 20}, {true, 500, 30}}));
    EXPECT_THAT(AlertLines(), ElementsAre("In Bandwidth Alert Enabled, Threshold:1000, Duration:10",
                                          "Out Bandwidth Alert Disabled, Threshold:2000, Duration:20",
                                          "Session Alert Enabled, Threshold:500, Duration:30"));
    EXPECT_THAT(DebugLog(), HasSubstr("AlertOnInBandwidthEnabled01=Yes"));
    EXPECT_THAT(DebugLog(), HasSubstr("AlertOnOutBandwidthThreshold01=2000"));

    // Loading from the main window origin logs the alert lines as well, checked here by substring
    // since the log now also holds the earlier lines.
    LoadAlertProfileForUse(data, "busy", AlertProfileOrigin::MainWindow);
    EXPECT_THAT(AlertLog(), HasSubstr("Bandwidth Alert Disabled, Threshold:2000, Duration:20"));

    // A connection profile naming a deleted alert profile disables every alert.
    EXPECT_EQ(LoadAlertProfileForUse(data, "deleted", AlertProfileOrigin::StartUp), AlertProfile{});
    // An empty name is handled like a missing profile: the default profile comes back and every
    // alert stays off.
    EXPECT_EQ(LoadAlertProfileForUse(data, "", AlertProfileOrigin::StartUp), AlertProfile{});
}

}  // namespace
}  // namespace qm
