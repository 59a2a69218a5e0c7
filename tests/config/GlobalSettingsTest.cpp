/*
 * Tests global settings: loading SettingsData with defaults, range clamping and logged echoes,
 * writing the settings-page values with ApplyGlobalSettings, changing one named value with
 * SetGlobalSetting, and looking names up in the catalogue. The fixture re-reads the scratch file
 * on each Stored() call and goes through FindGlobalSetting and GlobalSettingText, so values are
 * compared in the text form the catalogue produces. The SMTP password is stored scrambled, and the
 * start-up password as a hash in the window-position section under WP1 and WP2. Refused or failed
 * writes must leave the file byte-identical, and secrets must never reach the log.
 */
#include "config/GlobalSettings.h"
#include "config/StartupPassword.h"

#include "config/PasswordScramble.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"
#include "testsupport/ScratchFolder.h"

#include "SettingsFolderTest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// Short alias for the global settings section used throughout.
constexpr const char* kGlobal = kGlobalSettingsSection;

class GlobalSettingsTest : public testing::SettingsFolderTest {
protected:
    SettingsData Stored() const { return SettingsStore(SettingsFile()).Load().data; }
    // commandLineProfileGiven is passed through; when true the stored DefaultProfile is ignored,
    // as the test below shows.
    GlobalSettings LoadStored(bool commandLineProfileGiven = false) const
    {
        return LoadGlobalSettings(Stored(), DataFolder(), commandLineProfileGiven);
    }
    // Writes one raw value past validation, for values no settings page edits or that must be
    // planted as they are.
    void Store(const char* section, const char* name, SettingValue value)
    {
        SettingsStore store(SettingsFile());
        ASSERT_TRUE(store.Edit([&](SettingsData& d) { return d.Set(section, name, value); }));
    }
    // An unknown name is reported as a failure and yields empty text, so the test goes on instead
    // of dereferencing null.
    static std::string Text(const GlobalSettings& settings, const char* name)
    {
        const GlobalSettingInfo* info = FindGlobalSetting(name);
        EXPECT_NE(info, nullptr) << name;
        return info == nullptr ? std::string{} : GlobalSettingText(settings, *info);
    }
};

TEST_F(GlobalSettingsTest, EmptyStoreGivesTheDocumentedDefaults)
{
    // Loads from empty in-memory data, not from the file, so only built-in defaults apply.
    const GlobalSettings s = LoadGlobalSettings(SettingsData{}, DataFolder(), false);
    const struct {
        const char* name;
        std::string expected;
    } defaults[] = {
        {"AddressToName", "6"},
        {"QMRDataLocation", (DataFolder() / "RecordedData").string()},
        {"QMRMaxFileCount", "250"},
        {"UseProfileNameInQMRPath", "1"},
        {"HideCiscoDirectConnectionESP", "1"},
        {"HideCiscoDirectConnectionSysLog", "0"},
        {"HideCiscoDirectConnectionSSH", "0"},
        {"HideCiscoDirectConnectionTel", "0"},
        {"HideCiscoDirectConnectionHTTP", "0"},
        {"HideCiscoDirectConnectionHTTPS", "0"},
        {"HideCiscoDirectConnectionPing", "0"},
        {"HideCiscoDirectConnectionSNMP", "0"},
        {"HideCiscoDirectConnectionANY", "0"},
        {"HideQuillmartenMonitorConnection", "1"},
        {"PIXVersionDetailAllDecode", "8"},
        {"MiscAutoUpdateCheck", "1"},
        {"FGT-AccessBannerCheck", "0"},
        {"AutoExportFeature", "0"},
        {"AutoExportDelete", "0"},
        {"ExportOpenFolder", "0"},
        {"DefaultProfile", ""},
        {"DefaultSessionFilterProfile", ""},
        {"DefaultAlertProfile", ""},
        {"CumTotalsReset", "1"},
        {"TimeZoneOffset", "0"},
        {"SMTPEmailFrom", ""},
        {"SMTPEmailTo", ""},
        {"SMTPServer", ""},
        {"SMTPUser", ""},
        {"SMTPPass", ""},
        {"SMTPServerAuth", "0"},
        {"SMTPAllowPlainText", "0"},
        {"AlertText", "Quillmarten Alert"},
        {"MaxGraphHeight", "0"},
        {"MaxCaptureMB", "8192"},
        {"Graph.Left.Fortinet", "INBOUND - Kbits/s over time by Service/Destination Port"},
        {"Graph.Right.Fortinet", "OUTBOUND - Kbits/s over time by Service/Destination Port"},
        {"Graph.Left.Cisco", "INBOUND - sessions Kbits/s over time"},
        {"Graph.Right.Cisco", "OUTBOUND - sessions Kbits/s over time"},
        {"RestrictCiscoConfigAccess", "0"},
        {"SessionDoubleClick", "0"},
        {"IP-Information-Post", ".html"},
        {"SendAlertQMR", "0"},
        {"ProductWebSite", ""},
        {"ScreenResIgnore", "0"},
        {"SSHRec", "0"},
        {"QMR-MaxCount", "0"},
        {"QMR-Space", "0"},
        {"Zoom", "0"},
        {"WP1", "0"},
        {"WP2", ""},
    };
    // Collects every name checked, so the catalogue loop below fails for any setting that has no
    // row in this table.
    std::set<std::string> checked;
    for (const auto& d : defaults) {
        EXPECT_EQ(Text(s, d.name), d.expected) << d.name;
        checked.insert(d.name);
    }
    // The expected text of this one value is only required to be non-empty.
    EXPECT_FALSE(s.ipInformationPre.empty());
    checked.insert("IP-Information-Pre");
    for (const GlobalSettingInfo& info : GlobalSettingCatalogue())
        EXPECT_TRUE(checked.contains(info.name)) << info.name << " has no default in this table";

    EXPECT_EQ(s.dataFolder, DataFolder());
    EXPECT_FALSE(s.HasGlobalDefaultFilter());
    EXPECT_FALSE(s.HasGlobalDefaultAlert());
    EXPECT_EQ(s.smtpPassword, "");
    EXPECT_EQ(s.startupPassword, "");

    // DefaultGlobalSettings must agree with loading empty data for every catalogue entry.
    const GlobalSettings plain = DefaultGlobalSettings(DataFolder());
    for (const GlobalSettingInfo& info : GlobalSettingCatalogue())
        EXPECT_EQ(GlobalSettingText(plain, info), GlobalSettingText(s, info)) << info.name;
}

TEST_F(GlobalSettingsTest, StoredNumbersAreBroughtIntoRange)
{
    const struct {
        const char* name;
        SettingValue stored;
        std::string loaded;
    } cases[] = {
        {"QMRMaxFileCount", std::int32_t{50000}, "20000"},
        {"QMRMaxFileCount", std::int32_t{20000}, "20000"},
        {"QMRMaxFileCount", std::int32_t{1}, "1"},
        {"QMRMaxFileCount", std::int32_t{-5}, "250"},
        {"QMRMaxFileCount", std::string("5000"), "250"},  // a text where a number belongs
        {"TimeZoneOffset", std::int32_t{99}, "0"},
        {"TimeZoneOffset", std::int32_t{-5}, "-5"},
        {"TimeZoneOffset", std::int32_t{10}, "10"},
        {"AddressToName", std::int32_t{1}, "1"},
        {"PIXVersionDetailAllDecode", std::int32_t{15}, "15"},
        {"MaxGraphHeight", std::int32_t{2048}, "2048"},
        {"UseProfileNameInQMRPath", std::int32_t{0}, "0"},
        {"HideCiscoDirectConnectionESP", std::int32_t{0}, "0"},
        {"HideCiscoDirectConnectionANY", std::int32_t{2}, "1"},  // any non-zero number is on
        {"CumTotalsReset", std::int32_t{0}, "0"},
        {"MiscAutoUpdateCheck", std::int32_t{0}, "0"},
    };
    for (const auto& c : cases) {
        // Fresh data per case, so each stored value is judged alone.
        SettingsData data;
        data.Set(kGlobal, c.name, c.stored);
        EXPECT_EQ(Text(LoadGlobalSettings(data, DataFolder(), false), c.name), c.loaded) << c.name;
    }
}

TEST_F(GlobalSettingsTest, InvalidRecordFolderFallsBackToTheDefault)
{
    WriteWholeFile(folder_ / "a-file", "x");
    const std::string defaultFolder = (DataFolder() / "RecordedData").string();
    // A missing path, a path to an ordinary file and an empty text are each replaced by the
    // default folder, with an "invalid" log line naming the rejected value.
    for (const std::string& invalid : {(folder_.Path() / "missing").string(), (folder_.Path() / "a-file").string(),
                                      std::string{}}) {
        SettingsData data;
        data.Set(kGlobal, "QMRDataLocation", invalid);
        EXPECT_EQ(LoadGlobalSettings(data, DataFolder(), false).recordedDataLocation, defaultFolder) << invalid;
        EXPECT_NE(DebugLog().find("] QMR Data Location invalid=" + invalid + "\n"), std::string::npos) << invalid;
    }
    EXPECT_NE(DebugLog().find("] QMR Data Location=" + defaultFolder + "\n"), std::string::npos);

    const std::string valid = (folder_.Path() / "records").string();
    std::filesystem::create_directories(valid);
    SettingsData data;
    data.Set(kGlobal, "QMRDataLocation", valid);
    // Resets logging and reopens the debug channel on a removed file, so the log below holds only
    // the valid load's lines.
    CHarrowUtils::Instance().Reset();
    std::filesystem::remove(DataFolder() / kDebugLogFileName);
    CHarrowUtils::Instance().OpenDebugChannel(DataFolder() / kDebugLogFileName, "QM1", true, LOG_GENERAL);
    EXPECT_EQ(LoadGlobalSettings(data, DataFolder(), false).recordedDataLocation, valid);
    // A valid existing folder is used as given and produces no "invalid" line.
    EXPECT_EQ(DebugLog().find("invalid"), std::string::npos);
    EXPECT_NE(DebugLog().find("] QMR Data Location=" + valid + "\n"), std::string::npos);
}

TEST_F(GlobalSettingsTest, DefaultProfileIsIgnoredWhenTheCommandLineNamesOne)
{
    SettingsData data;
    data.Set(kGlobal, "DefaultProfile", std::string("Office"));
    data.Set(kGlobal, "DefaultSessionFilterProfile", std::string("Web"));

    // With a command-line profile the default profile is dropped and not logged, but the default
    // filter profile is still kept.
    const GlobalSettings withCommandLine = LoadGlobalSettings(data, DataFolder(), true);
    EXPECT_EQ(withCommandLine.defaultProfile, "");
    EXPECT_EQ(withCommandLine.defaultSessionFilterProfile, "Web");
    EXPECT_TRUE(withCommandLine.HasGlobalDefaultFilter());
    EXPECT_EQ(DebugLog().find("Default Connection Profile="), std::string::npos);

    EXPECT_EQ(LoadGlobalSettings(data, DataFolder(), false).defaultProfile, "Office");
    EXPECT_NE(DebugLog().find("] Default Connection Profile=Office\n"), std::string::npos);
}

TEST_F(GlobalSettingsTest, EveryValueReadIsEchoedAtItsLevel)
{
    SettingsData data;
    data.Set(kGlobal, "DefaultAlertProfile", std::string("Alerts1"));
    data.Set(kGlobal, "SMTPServer", std::string("mail.example.com:25"));
    data.Set(kGlobal, "PIXVersionDetailAllDecode", std::int32_t{8});
    // The first load logs with the general level only, the second with general and detail; the
    // substring keeps only the second run's output.
    CHarrowUtils::Instance().SetLevelMask(LOG_GENERAL);
    LoadGlobalSettings(data, DataFolder(), false);
    const std::string general = DebugLog();
    CHarrowUtils::Instance().SetLevelMask(LOG_GENERAL | LOG_DETAIL);
    LoadGlobalSettings(data, DataFolder(), false);
    const std::string all = DebugLog().substr(general.size());

    const struct {
        const char* line;
        // true means the line also appears when only the general level is on.
        bool general;  // written at level 1
    } lines[] = {
        {"] AddressToName=6\n", true},
        {"] QMR Data Location=", true},
        {"] Global Time Zone Offset=0\n", true},
        {"] QMRMaxFileCount=250\n", false},
        {"] UseProfileNameInQMRPath=true\n", false},
        {"] HideCiscoDirectConnectionESP=true\n", false},
        {"] HideCiscoDirectConnectionANY=false\n", false},
        {"] HideQuillmartenMonitorConnection=true\n", false},
        {"] MiscAutoUpdateCheck=true\n", false},
        {"] FGT AccessBannerCheck=false\n", false},
        {"] Auto Export Feature=false\n", false},
        {"] Auto Export Delete=false\n", false},
        {"] Default Connection Profile=\n", false},
        {"] Default Session Filter Profile=\n", false},
        {"] Default Alert Profile=Alerts1\n", false},
        {"] Cumulative totals reset=true\n", false},
        {"] SMTPServer=mail.example.com:25\n", false},
        {"] SMTPServerAuth=False.\n", false},
        {"] AlertText=Quillmarten Alert\n", false},
        {"] MaxGraphHeight=0\n", false},
        {"] Startup Password=false\n", false},
    };
    for (const auto& l : lines) {
        EXPECT_NE(all.find(l.line), std::string::npos) << l.line;
        EXPECT_EQ(general.find(l.line) != std::string::npos, l.general) << l.line;
    }
    // The PIX decode value is logged only when it differs from the usual 8.
    EXPECT_EQ(all.find("PIXVersionDetailAllDecode"), std::string::npos) << "the usual value 8 is not echoed";
    // The global alert profile is also announced in the alert log.
    EXPECT_NE(AlertLog().find("] Load Global Alert Profile:Alerts1\n"), std::string::npos);
}

TEST_F(GlobalSettingsTest, SmtpPasswordIsStoredScrambledAndNeverLogged)
{
    // Thirteen characters, which the length log line reports without showing the text.
    const std::string password = "Sup3r%sSecret";
    GlobalSettings settings = DefaultGlobalSettings(DataFolder());
    settings.smtpPassword = password;
    settings.smtpServerAuth = true;
    SettingsStore store(SettingsFile());
    const auto saved = ApplyGlobalSettings(store, settings);
    ASSERT_TRUE(saved) << saved.error;

    const auto stored = Stored().Text(kGlobal, "SMTPPass");
    ASSERT_TRUE(stored.has_value());
    // The scrambled text has the fixed stored length and unscrambles to the original; the raw file
    // never holds the plain password.
    EXPECT_EQ(stored->size(), kScrambledLength);
    EXPECT_EQ(UnscramblePassword(*stored), password);
    EXPECT_EQ(ReadWholeFile(SettingsFile()).find(password), std::string::npos);

    const GlobalSettings loaded = LoadStored();
    EXPECT_EQ(loaded.smtpPassword, password);
    EXPECT_TRUE(loaded.smtpServerAuth);

    const std::string log = DebugLog();
    EXPECT_EQ(log.find(password), std::string::npos) << log;
    EXPECT_NE(log.find("] SMTPPass=********\n"), std::string::npos);
    EXPECT_NE(log.find("] SMTPPass length: 13.\n"), std::string::npos);
    EXPECT_NE(log.find("] SMTPServerAuth=True.\n"), std::string::npos);
    // The catalogue's text for a secret is the mask, not the password.
    EXPECT_EQ(Text(loaded, "SMTPPass"), kMaskedSecret);
}

TEST_F(GlobalSettingsTest, EmptySmtpPasswordIsStoredAsEmptyText)
{
    SettingsStore store(SettingsFile());
    ASSERT_TRUE(ApplyGlobalSettings(store, DefaultGlobalSettings(DataFolder())));
    // An empty SMTP password is stored as empty text, not in the fixed scrambled form.
    EXPECT_EQ(Stored().Text(kGlobal, "SMTPPass"), "");
    EXPECT_EQ(LoadStored().smtpPassword, "");
}

TEST_F(GlobalSettingsTest, StartupPasswordRoundTripsThroughTheWindowPositionSection)
{
    GlobalSettings settings = DefaultGlobalSettings(DataFolder());
    settings.startupPasswordEnabled = true;
    settings.startupPassword = "Let me in, 1!";
    SettingsStore store(SettingsFile());
    ASSERT_TRUE(ApplyGlobalSettings(store, settings));

    const SettingsData data = Stored();
    // WP1 holds one byte, 1 when the start-up password is enabled.
    EXPECT_EQ(data.Bytes(kWindowPositionSection, "WP1"), (SettingBytes{1}));
    const auto wp2 = data.Bytes(kWindowPositionSection, "WP2");
    ASSERT_TRUE(wp2.has_value());
    const std::string stored(wp2->begin(), wp2->end());
    // WP2 holds a salted hash of the password, never the password itself.
    EXPECT_TRUE(IsStartupPasswordHash(stored)) << "only a salted hash is stored";
    EXPECT_TRUE(VerifyStartupPasswordHash(stored, "Let me in, 1!"));

    // The loaded settings carry the hash, and saving them again keeps it as it is.
    const GlobalSettings loaded = LoadStored();
    EXPECT_TRUE(loaded.startupPasswordEnabled);
    // The loaded settings carry the hash in startupPassword, so ApplyGlobalSettings must recognize
    // a hash and store it unchanged rather than hash it again.
    EXPECT_EQ(loaded.startupPassword, stored);
    ASSERT_TRUE(ApplyGlobalSettings(store, loaded));
    EXPECT_EQ(Stored().Bytes(kWindowPositionSection, "WP2"), wp2);
    EXPECT_NE(DebugLog().find("] Startup Password=true\n"), std::string::npos);
    EXPECT_NE(DebugLog().find("] Startup Password Enabled: True.\n"), std::string::npos);
    EXPECT_EQ(DebugLog().find("Let me in"), std::string::npos);

    // Disabling stores 0 in WP1, and a load then reports no password.
    settings.startupPasswordEnabled = false;
    ASSERT_TRUE(ApplyGlobalSettings(store, settings));
    EXPECT_EQ(Stored().Bytes(kWindowPositionSection, "WP1"), (SettingBytes{0}));
    const GlobalSettings unlocked = LoadStored();
    EXPECT_FALSE(unlocked.startupPasswordEnabled);
    EXPECT_EQ(unlocked.startupPassword, "");
}

// Every settings-page value changed from its default.
GlobalSettings ChangedSettings(const std::filesystem::path& dataFolder, const std::string& recordFolder)
{
    GlobalSettings s = DefaultGlobalSettings(dataFolder);
    // Address-to-name choices are bit flags combined with OR.
    s.addressToName = kNameNetBiosAndReverseDns | kNameFirewallConfig;
    s.recordedDataLocation = recordFolder;
    s.maxFileCount = 1234;
    s.useProfileNameInPath = false;
    s.hideCiscoEsp = false;
    s.hideCiscoSysLog = true;
    s.hideCiscoSsh = true;
    s.hideCiscoTelnet = true;
    s.hideCiscoHttp = true;
    s.hideCiscoHttps = true;
    s.hideCiscoPing = true;
    s.hideCiscoSnmp = true;
    s.hideCiscoAny = true;
    s.hideMonitorConnection = false;
    s.autoUpdateCheck = false;
    s.fgtAccessBannerCheck = true;
    s.autoExport = true;
    s.autoExportDelete = true;
    s.exportOpenFolder = true;
    s.defaultProfile = "Head Office";
    s.defaultSessionFilterProfile = "Web only";
    s.defaultAlertProfile = "Night";
    s.cumTotalsReset = false;
    s.smtpEmailFrom = "monitor@example.com";
    s.smtpEmailTo = "ops \"team\" <ops@example.com>";
    s.smtpServer = "mail.example.com:587";
    s.smtpUser = "m\xC3\xBCller";
    s.smtpPassword = std::string(kMaxPasswordLength, '\xFF');
    s.smtpServerAuth = true;
    s.smtpAllowPlainText = true;
    s.productWebSite = "https://www.example.com/";
    s.alertText = "Firewall 100% busy \\ alert";
    s.maxGraphHeight = 10240;
    s.doNotShowSshRecommended = true;
    s.doNotShowMaxCount = true;
    s.doNotShowSpace = true;
    s.doNotShowZoom = true;
    s.startupPasswordEnabled = true;
    s.startupPassword = "open sesame";
    return s;
}

TEST_F(GlobalSettingsTest, ApplyThenLoadGivesBackEverySettingsPageValue)
{
    const std::string recordFolder = (folder_.Path() / "records").string();
    std::filesystem::create_directories(recordFolder);
    const GlobalSettings defaults = DefaultGlobalSettings(DataFolder());
    const GlobalSettings changed = ChangedSettings(DataFolder(), recordFolder);

    SettingsStore store(SettingsFile());
    const auto saved = ApplyGlobalSettings(store, changed);
    ASSERT_TRUE(saved) << saved.error;
    const GlobalSettings loaded = LoadStored();

    // Counts the page values seen, so a catalogue that lost its page entries fails instead of
    // passing with nothing checked.
    int pageValues = 0;
    for (const GlobalSettingInfo& info : GlobalSettingCatalogue()) {
        if (!info.onSettingsPage) continue;
        ++pageValues;
        // Guards the test itself: a page value left at its default would round-trip without
        // proving anything.
        EXPECT_NE(GlobalSettingText(changed, info), GlobalSettingText(defaults, info))
            << info.name << " is not changed by this test";
        EXPECT_EQ(GlobalSettingText(loaded, info), GlobalSettingText(changed, info)) << info.name;
    }
    EXPECT_GT(pageValues, 30);
    EXPECT_EQ(loaded.smtpPassword, changed.smtpPassword);
    // The start-up password comes back only as its hash, so it is checked by verification.
    EXPECT_TRUE(VerifyStartupPasswordHash(loaded.startupPassword, changed.startupPassword))
        << "the startup password comes back as its hash";
    EXPECT_NE(DebugLog().find("] Global settings update\n"), std::string::npos);
    // The exact summary line written after a settings update.
    EXPECT_NE(DebugLog().find("] UseProfileName: false, Max QMR: 1234, QMR Path " + recordFolder + ".\n"),
              std::string::npos);
}

TEST_F(GlobalSettingsTest, ApplyLeavesValuesNoPageEditsAlone)
{
    // Values outside the settings pages, including one in another section, must survive an apply
    // of defaults.
    Store(kGlobal, "Graph.Left.Cisco", std::string("Custom title"));
    Store(kGlobal, "TimeZoneOffset", std::int32_t{-3});
    Store(kGlobal, "PIXVersionDetailAllDecode", std::int32_t{15});
    Store(kColumnsSection, "0", std::int32_t{77});
    SettingsStore store(SettingsFile());
    ASSERT_TRUE(ApplyGlobalSettings(store, DefaultGlobalSettings(DataFolder())));

    const GlobalSettings loaded = LoadStored();
    EXPECT_EQ(loaded.graphLeftCisco, "Custom title");
    EXPECT_EQ(loaded.timeZoneOffset, -3);
    EXPECT_EQ(loaded.pixVersionDecode, 15);
    // Another section is not touched by an apply.
    EXPECT_EQ(Stored().Number(kColumnsSection, "0"), 77);
}

TEST_F(GlobalSettingsTest, PasswordTooLongFailsTheWholeApplyAndChangesNothing)
{
    SettingsStore store(SettingsFile());
    GlobalSettings first = DefaultGlobalSettings(DataFolder());
    first.smtpServer = "before.example.com";
    // A first successful apply provides the file state that the refused applies must leave
    // unchanged.
    ASSERT_TRUE(ApplyGlobalSettings(store, first));
    const std::string before = ReadWholeFile(SettingsFile());

    const std::string tooLong(kMaxPasswordLength + 1, 'L');
    for (const bool startup : {false, true}) {
        GlobalSettings changed = first;
        changed.smtpServer = "after.example.com";
        if (startup) {
            changed.startupPasswordEnabled = true;
            // The start-up password has its own limit, separate from the SMTP one.
            changed.startupPassword = std::string(kMaxStartupPasswordLength + 1, 'L');
        } else {
            changed.smtpPassword = tooLong;
        }
        const auto result = ApplyGlobalSettings(store, changed);
        EXPECT_FALSE(result) << (startup ? "startup" : "SMTP");
        EXPECT_FALSE(result.saved);
        EXPECT_NE(result.error, "");
        // The whole apply is refused: the server change made together with the bad password is not
        // written either.
        EXPECT_EQ(ReadWholeFile(SettingsFile()), before) << (startup ? "startup" : "SMTP");
    }
    // Neither the rejected password nor the rejected server name reaches the log.
    EXPECT_EQ(DebugLog().find(tooLong), std::string::npos);
    EXPECT_EQ(DebugLog().find("after.example.com"), std::string::npos) << "nothing was applied";
}

TEST_F(GlobalSettingsTest, ApplyToAStoreThatCannotBeWrittenIsReportedAsNotSaved)
{
    // An ordinary file where a folder is needed, so the settings file below it cannot be created.
    WriteWholeFile(folder_ / "blocker", "x");
    SettingsStore store(folder_.Path() / "blocker" / kSettingsFileName);
    const auto result = ApplyGlobalSettings(store, DefaultGlobalSettings(DataFolder()));
    EXPECT_FALSE(result);
    EXPECT_NE(result.error, "");
    // The failure is logged as well as returned.
    EXPECT_NE(DebugLog().find("] Global settings not saved: "), std::string::npos);
}

// One SetGlobalSetting input with its expected outcome.
struct ChangeCase {
    const char* name;
    std::string value;
    // The exact value expected in the store after success.
    std::optional<SettingValue> stored;  // no value: refused
    const char* storedName = nullptr;     // when it differs from name
    // A substring the refusal message must contain.
    std::string error = {};               // part of the message when refused
};

TEST_F(GlobalSettingsTest, SetGlobalSettingValidatesLikeTheSettingsPages)
{
    const std::string missing = (folder_.Path() / "no-such-folder").string();
    const std::string records = (folder_.Path() / "records").string();
    std::filesystem::create_directories(records);
    WriteWholeFile(folder_ / "a-file", "x");
    const std::string aFile = (folder_.Path() / "a-file").string();

    const ChangeCase cases[] = {
        {"QMRMaxFileCount", "20000", std::int32_t{20000}},
        {"QMRMaxFileCount", " 300 ", std::int32_t{300}},
        {"QMRMaxFileCount", "0", std::int32_t{0}},
        {"QMRMaxFileCount", "20001", std::nullopt, nullptr, "QMRMaxFileCount"},
        {"QMRMaxFileCount", "-1", std::nullopt, nullptr, "QMRMaxFileCount"},
        {"QMRMaxFileCount", "12abc", std::nullopt, nullptr, "QMRMaxFileCount"},
        {"QMRMaxFileCount", "", std::nullopt, nullptr, "QMRMaxFileCount"},
        {"QMRMaxFileCount", "4294967546", std::nullopt, nullptr, "QMRMaxFileCount"},
        {"AddressToName", "7", std::int32_t{7}},
        {"AddressToName", "8", std::nullopt, nullptr, "AddressToName"},
        {"TimeZoneOffset", "-5", std::int32_t{-5}},
        {"TimeZoneOffset", "23", std::int32_t{23}},
        {"TimeZoneOffset", "24", std::nullopt, nullptr, "TimeZoneOffset"},
        {"TimeZoneOffset", "99", std::nullopt, nullptr, "TimeZoneOffset"},
        {"MaxGraphHeight", "-1", std::nullopt, nullptr, "MaxGraphHeight"},
        {"UseProfileNameInQMRPath", "yes", std::int32_t{1}},
        {"UseProfileNameInQMRPath", "no", std::int32_t{0}},
        {"UseProfileNameInQMRPath", "TRUE", std::int32_t{1}},
        {"UseProfileNameInQMRPath", "0", std::int32_t{0}},
        {"UseProfileNameInQMRPath", "2", std::nullopt, nullptr, "UseProfileNameInQMRPath"},
        {"UseProfileNameInQMRPath", "", std::nullopt, nullptr, "UseProfileNameInQMRPath"},
        {"UseProfileNameInQMRPath", "maybe", std::nullopt, nullptr, "UseProfileNameInQMRPath"},
        {"hideciscodirectconnectionany", "on", std::int32_t{1}, "HideCiscoDirectConnectionANY"},
        {"SMTPServer", "mail.example.com:587", std::string("mail.example.com:587")},
        {"smtpserver", "other.example.com", std::string("other.example.com"), "SMTPServer"},
        {"SMTPServer", "a\nb", std::nullopt, nullptr, "SMTPServer"},
        {"SMTPServer", "a\tb", std::nullopt, nullptr, "SMTPServer"},
        {"SMTPServer", " mail.example.com:25 ", std::string("mail.example.com:25")},
        {"SMTPServer", "mail.example.com:0", std::nullopt, nullptr, "port from 1 to 65535"},
        {"SMTPServer", "mail.example.com:65536", std::nullopt, nullptr, "port from 1 to 65535"},
        {"SMTPServer", "mail.example.com:", std::nullopt, nullptr, "port from 1 to 65535"},
        {"SMTPServer", "", std::string()},
        {"MaxCaptureMB", "1", std::int32_t{1}},
        {"MaxCaptureMB", "0", std::nullopt, nullptr, "MaxCaptureMB"},
        {"AlertText", "50% over \"limit\" \\", std::string("50% over \"limit\" \\")},
        {"AlertText", "line\r", std::nullopt, nullptr, "AlertText"},
        {"NoSuchSetting", "1", std::nullopt, nullptr, "There is no global setting named \"NoSuchSetting\""},
        {"QMRDataLocation", missing, std::nullopt, nullptr,
         "Path " + missing + " does not exist. Please Browse to a valid path."},
        {"QMRDataLocation", aFile, std::nullopt, nullptr,
         "Path " + aFile + " does not exist. Please Browse to a valid path."},
        {"QMRDataLocation", records, std::string(records)},
        {"DefaultProfile", "Absent", std::nullopt, nullptr, "Absent"},
        {"DefaultProfile", "", std::string()},
        {"DefaultSessionFilterProfile", "Office", std::nullopt, nullptr, "Office"},
        {"StartupPasswordEnabled", "1", SettingBytes{1}, "WP1"},
        {"StartupPasswordEnabled", "false", SettingBytes{0}, "WP1"},
        {"StartupPassword", std::string(41, 'x'), std::nullopt, nullptr, "40"},
        {"SMTPPass", std::string(40, 'x'), std::nullopt, nullptr, "39"},
        {"SMTPPass", "", std::string()},
    };

    SettingsStore store(SettingsFile());
    // A marker value so the file and the global section exist before the first case; it is exempt
    // from the name check at the end.
    ASSERT_TRUE(store.Edit([](SettingsData& d) { return d.Set(kGlobal, "Marker", std::int32_t{1}); }));
    for (const ChangeCase& c : cases) {
        const std::string label = std::string(c.name) + " = [" + c.value + "]";
        // Snapshot for each case, so a refused change is shown to have written nothing.
        const std::string before = ReadWholeFile(SettingsFile());
        const SettingChange change = SetGlobalSetting(store, c.name, c.value);
        if (!c.stored) {
            EXPECT_FALSE(change.changed) << label;
            EXPECT_NE(change.error.find(c.error), std::string::npos) << label << ": " << change.error;
            EXPECT_EQ(ReadWholeFile(SettingsFile()), before) << label;
            continue;
        }
        EXPECT_TRUE(change.changed) << label << ": " << change.error;
        EXPECT_EQ(change.error, "") << label;
        const GlobalSettingInfo* info = FindGlobalSetting(c.name);
        ASSERT_NE(info, nullptr) << label;
        // What is printed back is the value as the settings show it once stored.
        EXPECT_EQ(change.storedText, GlobalSettingText(LoadStored(), *info)) << label;
        const char* storedName = c.storedName != nullptr ? c.storedName : c.name;
        const SettingsData data = Stored();
        // Looks in the setting's own section under its stored name, which differs for the start-up
        // password keys.
        const SettingValue* stored = data.Find(info->section, storedName);
        ASSERT_NE(stored, nullptr) << label;
        // Compares the stored value's type as well as its content: number, text or bytes.
        EXPECT_EQ(*stored, *c.stored) << label;
    }
    // Names are kept in their catalogue spelling, whatever the case typed.
    const SettingsData data = Stored();
    const auto* global = data.Section(kGlobal);
    ASSERT_NE(global, nullptr);
    // Every key written under a lower-case name was stored in the catalogue's spelling.
    for (const auto& [name, value] : *global)
        EXPECT_TRUE(name == "Marker" || FindGlobalSetting(name)->name == name) << name;
}

TEST_F(GlobalSettingsTest, DefaultProfileMustNameAStoredProfile)
{
    SettingsStore store(SettingsFile());
    // Refused while no profile of that name exists.
    EXPECT_FALSE(SetGlobalSetting(store, "DefaultProfile", "Office").changed);
    // A section with Control=1 under the connection-profile section is what counts as a stored
    // profile.
    ASSERT_TRUE(store.Edit([](SettingsData& d) { return d.Set("QM-Profiles\\Office", "Control", std::int32_t{1}); }));
    // A filter profile of that name does not make it a connection profile.
    ASSERT_TRUE(store.Edit([](SettingsData& d) { return d.Set("QM-Filters\\Web", "Control", std::int32_t{1}); }));
    EXPECT_FALSE(SetGlobalSetting(store, "DefaultProfile", "Web").changed);

    const SettingChange change = SetGlobalSetting(store, "DefaultProfile", "Office");
    EXPECT_TRUE(change.changed) << change.error;
    EXPECT_EQ(Stored().Text(kGlobal, "DefaultProfile"), "Office");
    // Profile names match without regard to case, as the store's sections do; the stored
    // spelling is kept.
    const SettingChange otherCase = SetGlobalSetting(store, "DefaultProfile", "OFFICE");
    // A differently cased name is accepted, but the store keeps the profile's own spelling.
    EXPECT_TRUE(otherCase.changed) << otherCase.error;
    EXPECT_EQ(Stored().Text(kGlobal, "DefaultProfile"), "Office");
    EXPECT_EQ(LoadStored().defaultProfile, "Office");
    // The default filter profile is accepted once a filter section of that name exists.
    EXPECT_TRUE(SetGlobalSetting(store, "DefaultSessionFilterProfile", "Web").changed);
    EXPECT_TRUE(LoadStored().HasGlobalDefaultFilter());
}

TEST_F(GlobalSettingsTest, SecretsSetByNameAreStoredScrambledOrHashedAndLoggedMasked)
{
    SettingsStore store(SettingsFile());
    const std::string smtp = "mail-pass%d";
    const std::string startup = "unlock me";
    ASSERT_TRUE(SetGlobalSetting(store, "SMTPPass", smtp).changed);
    ASSERT_TRUE(SetGlobalSetting(store, "StartupPassword", startup).changed);
    ASSERT_TRUE(SetGlobalSetting(store, "StartupPasswordEnabled", "1").changed);

    const std::string file = ReadWholeFile(SettingsFile());
    // Neither secret appears in the raw file.
    EXPECT_EQ(file.find(smtp), std::string::npos);
    EXPECT_EQ(file.find(startup), std::string::npos);
    const auto wp2 = Stored().Bytes(kWindowPositionSection, "WP2");
    ASSERT_TRUE(wp2.has_value());
    // The start-up password set by name is stored as a verifiable hash in WP2.
    EXPECT_TRUE(VerifyStartupPasswordHash(std::string(wp2->begin(), wp2->end()), startup));

    const GlobalSettings loaded = LoadStored();
    EXPECT_EQ(loaded.smtpPassword, smtp);
    EXPECT_TRUE(loaded.startupPasswordEnabled);

    const std::string log = DebugLog();
    EXPECT_EQ(log.find(smtp), std::string::npos) << log;
    EXPECT_EQ(log.find(startup), std::string::npos) << log;
    // Log lines for secrets name the stored key and show only the mask.
    EXPECT_NE(log.find("] Global settings update: SMTPPass=********\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Global settings update: WP2=********\n"), std::string::npos) << log;
}

TEST_F(GlobalSettingsTest, CatalogueNamesAreUniqueStorableAndFoundAnyCase)
{
    // Case-insensitive set, so two names that differ only in case count as duplicates.
    std::set<std::string, CaseInsensitiveLess> names;
    for (const GlobalSettingInfo& info : GlobalSettingCatalogue()) {
        EXPECT_TRUE(names.insert(info.name).second) << info.name << " twice";
        EXPECT_TRUE(IsStorableName(info.name)) << info.name;
        std::string lower = info.name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // A lower-cased name returns the very same catalogue entry, by address.
        EXPECT_EQ(FindGlobalSetting(lower), &info) << lower;
    }
    // The start-up password names are aliases for the WP keys they are stored under.
    EXPECT_EQ(FindGlobalSetting("StartupPassword"), FindGlobalSetting("WP2"));
    EXPECT_EQ(FindGlobalSetting("startuppasswordenabled"), FindGlobalSetting("WP1"));
    EXPECT_EQ(FindGlobalSetting("NoSuchSetting"), nullptr);
    // Unknown and empty names find nothing.
    EXPECT_EQ(FindGlobalSetting(""), nullptr);
}

}  // namespace
}  // namespace qm
