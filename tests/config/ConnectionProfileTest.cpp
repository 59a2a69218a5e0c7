/*
 * Tests connection-profile storage by saving profiles with SaveConnectionProfile into the scratch
 * settings file from SettingsFolderTest, then reading the stored SettingsData back through
 * ReadConnectionProfile, ListConnectionProfiles, DeleteConnectionProfile and LoadStartupProfile.
 * The checks also cover the raw stored values and the debug and alert logs. Fields ties the
 * persisted and reset members into one tuple, so a whole profile compares in one EXPECT_EQ, and
 * FullProfile supplies a profile with those values changed. Each Store() call opens a fresh
 * SettingsStore, so every read reflects what the file holds at that moment. StartupProfileTest
 * adds a configuration file, two stored profiles and a global default, so LoadConfiguration's
 * choice of start-up profile can be checked.
 */
#include "config/ConnectionProfile.h"

#include "config/LoadConfiguration.h"
#include "config/PasswordScramble.h"
#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"
#include "testsupport/ScratchFolder.h"

#include "SettingsFolderTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace qm {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// Every stored or reset value, so whole profiles can be compared.
auto Fields(const ConnectionProfile& p)
{
    // std::tie builds a tuple of references, and tuple equality compares member by member in this
    // order, so a failure prints both tuples. switches is not in the tuple; the tests that care
    // about it check it separately.
    return std::tie(p.name, p.address, p.portText, p.port, p.protocol, p.loginName, p.loginPassword, p.enableUserName,
                    p.enablePassword, p.externalInterfaces, p.firewallType, p.autoConnect, p.autoReconnect,
                    p.processIdText, p.socketTimeout, p.monitorHA, p.downloadFilter, p.programFolder, p.fgtToken,
                    p.fgtVdom, p.ciscoEnableCommand, p.recordInterval, p.timeZoneOffset,
                    p.defaultSessionFilterProfile, p.defaultAlertProfile, p.viewMode);
}

// A profile with no value left at its reset value.
ConnectionProfile FullProfile()
{
    // Starts from a default-constructed profile. name, processIdText and programFolder stay
    // untouched here, and the tests set them where they need them.
    ConnectionProfile p;
    p.address = "fw.example.net";
    p.portText = "2222";
    p.port = 2222;
    p.protocol = kProtocolTelnet;
    p.loginName = "admin";
    // Mixes a quote, a backslash, a space and raw high bytes, so the round trip through scrambling
    // and the file covers characters that need escaping.
    p.loginPassword = "S3cret=\"\\ \x7f\xc3\xa9";
    p.enableUserName = "enabler";
    p.enablePassword = "En4ble";
    p.externalInterfaces = "port1, port9";
    p.firewallType = kFirewallFortiGate;
    p.autoConnect = true;
    p.autoReconnect = false;
    p.socketTimeout = 40;
    p.monitorHA = true;
    p.downloadFilter = "diag sys session filter dport 443";
    p.fgtToken = true;
    p.fgtVdom = "root";
    p.ciscoEnableCommand = "enable 15";
    p.recordInterval = 300;
    p.timeZoneOffset = -5;
    p.defaultSessionFilterProfile = "Web only";
    p.defaultAlertProfile = "Night";
    p.viewMode = 1;
    return p;
}

std::string Section(const std::string& name)
{
    // Builds the subsection key that holds one profile's values. For example, Section("Lab") is
    // kProfilesSection, then a backslash, then Lab; the tests use it to inspect or plant raw
    // values.
    return std::string(kProfilesSection) + "\\" + name;
}

class ConnectionProfileTest : public testing::SettingsFolderTest {
protected:
    // A new SettingsStore on the fixture's file each time, so no loaded state is carried between
    // calls.
    SettingsStore Store() const { return SettingsStore(SettingsFile()); }
    // Re-reads the file on every call; callers keep the returned copy when they need one
    // consistent snapshot.
    SettingsData Stored() const { return Store().Load().data; }
    // ASSERT_TRUE inside a void helper returns only from the helper, so a failed save is reported
    // but the calling test continues.
    void Save(const std::string& name, const ConnectionProfile& profile,
              ProfileValueSet values = ProfileValueSet::All)
    {
        SettingsStore store = Store();
        const ProfileChange saved = SaveConnectionProfile(store, name, profile, values);
        ASSERT_TRUE(saved) << saved.error;
    }
    // Writes one raw value straight into the store, bypassing profile validation, so tests can
    // plant malformed or out-of-range values that SaveConnectionProfile would refuse.
    void StoreValue(const std::string& section, const char* name, SettingValue value)
    {
        SettingsStore store = Store();
        ASSERT_TRUE(store.Edit([&](SettingsData& d) { return d.Set(section, name, value); }));
    }
};

TEST_F(ConnectionProfileTest, ResetRestoresTheResetValuesButKeepsTheStartUpValues)
{
    ConnectionProfile profile = FullProfile();
    profile.name = "Lab";
    // Switches, processIdText and programFolder come from start-up, and reset must leave all of
    // them as they are.
    profile.switches.logLevel = 129;
    profile.switches.offlineData = true;
    profile.processIdText = "4711";
    profile.programFolder = "/opt/quillmarten/";
    // After this call name is also back at its default, because expected below never sets one.
    ResetConnectionProfile(profile);

    ConnectionProfile expected;
    expected.processIdText = "4711";
    expected.programFolder = "/opt/quillmarten/";
    // expected is a default-constructed profile with only the two start-up values copied in, so
    // this proves every other tied field returned to its reset value.
    EXPECT_EQ(Fields(profile), Fields(expected));
    EXPECT_EQ(profile.switches.logLevel, 129);
    EXPECT_TRUE(profile.switches.offlineData);
    // The documented reset values.
    EXPECT_EQ(expected.portText, "22");
    EXPECT_EQ(expected.port, 22);
    EXPECT_EQ(expected.firewallType, "asa/pix");
    EXPECT_EQ(expected.externalInterfaces, "wan1, wan2, external, port2");
    EXPECT_EQ(expected.ciscoEnableCommand, "enable");
    EXPECT_TRUE(expected.autoReconnect);
    EXPECT_EQ(expected.socketTimeout, 5);
    EXPECT_EQ(expected.recordInterval, 5);
    // A fresh default profile reports itself as quick connect, and the reset profile matches it
    // field for field.
    EXPECT_TRUE(expected.IsQuickConnect());
}

TEST_F(ConnectionProfileTest, EveryValueSurvivesSaveAndLoadThroughTheFile)
{
    Save("Lab", FullProfile());
    // Reads from the parsed file, not from memory, so every field has gone through the stored form
    // and back.
    const auto loaded = ReadConnectionProfile(Stored(), "Lab");
    ASSERT_TRUE(loaded);
    ConnectionProfile expected = FullProfile();
    // The loaded name comes from the section key, so expected takes the saved name rather than
    // FullProfile's empty one.
    expected.name = "Lab";
    EXPECT_EQ(Fields(*loaded), Fields(expected));

    // Saving the defaults again removes the values only the loaders honour.
    ConnectionProfile plain;
    Save("Lab", plain);
    const SettingsData data = Stored();
    // These keys are written only while their value differs from the default; after a save of a
    // default profile each of them must be gone from the section.
    for (const char* name : {"TimeZoneOffset", "FGTVDOM", "CiscoEnableToString", "ViewMode"})
        EXPECT_EQ(data.Find(Section("Lab"), name), nullptr) << name;
    plain.name = "Lab";
    // A section without those keys still loads as the default profile, so an absent key reads as
    // its default value.
    EXPECT_EQ(Fields(*ReadConnectionProfile(data, "Lab")), Fields(plain));
}

TEST_F(ConnectionProfileTest, StoredFormCarriesControlAndTheEditorsNumbers)
{
    Save("Lab", FullProfile());
    const SettingsData data = Stored();
    const std::string s = Section("Lab");
    // Control=1 is the marker that makes a section count as a profile; see the listing test
    // further down.
    EXPECT_EQ(data.Number(s, "Control"), 1);
    EXPECT_EQ(data.Number(s, "Firewall"), 1);
    EXPECT_EQ(data.Number(s, "Protocol"), 1);
    EXPECT_EQ(data.Text(s, "Port"), "2222");
    // Record interval and socket timeout are stored as positions in the editor's choice lists, not
    // as raw values: FullProfile's 300 is stored as 6 and its 40 as 3.
    EXPECT_EQ(data.Number(s, "RecordInt"), 6);
    EXPECT_EQ(data.Number(s, "SocketTimeout"), 3);
    EXPECT_EQ(data.Number(s, "AutoReconnect"), 0);
    // The port and the interface list are kept as the text the user typed, not as parsed numbers.
    EXPECT_EQ(data.Text(s, "ExternalInt"), "port1, port9");
}

TEST_F(ConnectionProfileTest, PasswordsAreStoredOnlyScrambled)
{
    ConnectionProfile profile = FullProfile();
    profile.loginPassword = "Tr0ub4dor&3";
    profile.enablePassword = "";
    Save("Lab", profile);

    // Searches the raw file bytes, so the plain password must not appear anywhere, whatever the
    // key.
    EXPECT_THAT(ReadWholeFile(SettingsFile()), Not(HasSubstr("Tr0ub4dor")));
    const SettingsData data = Stored();
    for (const char* name : {"SSHPassword", "EnablePassword"}) {
        const auto stored = data.Text(Section("Lab"), name);
        ASSERT_TRUE(stored) << name;
        // An empty password, too, takes the full stored form.
        EXPECT_EQ(stored->size(), kScrambledLength) << name;
        // The scrambled form holds no NUL byte, so it can be stored and read back as ordinary
        // text.
        EXPECT_EQ(stored->find('\0'), std::string::npos) << name;
    }
    const auto loaded = ReadConnectionProfile(data, "Lab");
    // Reading unscrambles, giving back the exact text; the empty enable password comes back empty,
    // not as scrambled filler.
    EXPECT_EQ(loaded->loginPassword, "Tr0ub4dor&3");
    EXPECT_EQ(loaded->enablePassword, "");
}

TEST_F(ConnectionProfileTest, LongestStorablePasswordIsKeptAndALongerOneRefusedNotCut)
{
    ConnectionProfile fits;
    // The longest allowed password for both fields at once, which must round-trip unchanged.
    fits.loginPassword = std::string(kMaxPasswordLength, 'p');
    fits.enablePassword = std::string(kMaxPasswordLength, 'e');
    Save("Fits", fits);
    const auto loaded = ReadConnectionProfile(Stored(), "Fits");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->loginPassword, fits.loginPassword);
    EXPECT_EQ(loaded->enablePassword, fits.enablePassword);

    // Pairs a member pointer with its expected message, so one loop checks each password field in
    // turn.
    const struct {
        std::string ConnectionProfile::*field;
        const char* message;
    } tooLong[] = {
        {&ConnectionProfile::loginPassword, "Maximum supported SSH/Telnet password length is 39 characters"},
        {&ConnectionProfile::enablePassword, "Maximum supported Enable password length is 39 characters"},
    };
    for (const auto& c : tooLong) {
        ConnectionProfile profile = fits;
        // One character over the limit. The save must be refused with the message, not stored
        // shortened.
        profile.*c.field = std::string(kMaxPasswordLength + 1, 'x');
        // Snapshot of the file before the attempt, so the check below proves the refused save
        // wrote nothing at all.
        const std::string before = ReadWholeFile(SettingsFile());
        SettingsStore store = Store();
        const ProfileChange saved = SaveConnectionProfile(store, "Fits", profile);
        EXPECT_FALSE(saved) << c.message;
        EXPECT_EQ(saved.error, c.message);
        EXPECT_EQ(ReadWholeFile(SettingsFile()), before) << "a refused save wrote something";
    }
    // The earlier stored password is still the one on disk after both refusals.
    EXPECT_EQ(ReadConnectionProfile(Stored(), "Fits")->loginPassword, fits.loginPassword);
}

TEST_F(ConnectionProfileTest, StoredPasswordOfAnyOtherFormIsIgnoredWithItsLogLine)
{
    // Starts from a correctly scrambled value, then damages only its first byte.
    std::string badLengthByte = *ScramblePassword("abc");
    badLengthByte[0] = static_cast<char>(badLengthByte[0] ^ 0x7F);  // a length byte past 39
    const struct {
        const char* label;
        std::string stored;
    } cases[] = {
        {"39 bytes", ScramblePassword("abc")->substr(0, kScrambledLength - 1)},
        {"41 bytes", *ScramblePassword("abc") + "x"},
        {"empty", ""},
        {"length byte out of range", badLengthByte},
    };
    const struct {
        const char* value;
        std::string ConnectionProfile::*field;
        const char* line;
    } passwords[] = {
        {"SSHPassword", &ConnectionProfile::loginPassword, "SSH/Telnet password invalid length - ignored"},
        {"EnablePassword", &ConnectionProfile::enablePassword, "Enable password invalid length - ignored"},
    };
    for (const auto& c : cases) {
        for (const auto& password : passwords) {
            // Re-saves a default profile on each pass, so only the one planted value below is
            // malformed.
            Save("Lab", ConnectionProfile{});
            StoreValue(Section("Lab"), password.value, c.stored);
            // Remembers where the log ends, so only lines written by this load are searched.
            const std::size_t logBefore = DebugLog().size();
            const auto loaded = ReadConnectionProfile(Stored(), "Lab");
            ASSERT_TRUE(loaded);
            EXPECT_EQ((*loaded).*password.field, "") << c.label << " " << password.value;
            // The "] " prefix and the trailing newline anchor the whole message after the log's
            // line header, so a longer message containing this text would not match.
            EXPECT_THAT(DebugLog().substr(logBefore), HasSubstr(std::string("] ") + password.line + "\n"))
                << c.label << " " << password.value;
        }
    }
}

TEST_F(ConnectionProfileTest, NamesAreTrimmedAndCheckedBeforeAnythingIsWritten)
{
    const struct {
        std::string name;
        // Trimmed names must be accepted and stored trimmed. Blank, too long and any character
        // outside letters, digits, space, underscore and hyphen are refused; ".." and line breaks
        // included.
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"Lab.Firewall-2_b", nullptr},
        {"  Head Office  ", nullptr},
        {"", "Profile name cannot be blank"},
        {"   ", "Profile name cannot be blank"},
        {"a/b", "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {"a\\b", "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {"..", "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {"fw\n2", "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {std::string(255, 'n'), "Profile name cannot be longer than 254 characters"},
    };
    for (const auto& c : cases) {
        SettingsStore store = Store();
        const ProfileChange saved = SaveConnectionProfile(store, c.name, ConnectionProfile{});
        if (c.error == nullptr) {
            EXPECT_TRUE(saved) << c.name << ": " << saved.error;
            // The profile is found under the trimmed name, so leading and trailing spaces never
            // reach the section key.
            EXPECT_TRUE(FindConnectionProfile(Stored(), TrimProfileName(c.name))) << c.name;
        } else {
            EXPECT_FALSE(saved) << c.name;
            EXPECT_EQ(saved.error, c.error) << c.name;
        }
    }
    // Only the two accepted names exist, listed in name order; no refused case created a section.
    EXPECT_EQ(ListConnectionProfiles(Stored()), (std::vector<std::string>{"Head Office", "Lab.Firewall-2_b"}));
}

TEST_F(ConnectionProfileTest, ValuesThatWouldMisleadTheFirewallAreRefused)
{
    const struct {
        const char* label;
        // A captureless lambda converts to a plain function pointer, which lets the case table
        // stay a constant array.
        void (*change)(ConnectionProfile&);
        const char* error;
    } cases[] = {
        {"port text", [](ConnectionProfile& p) { p.portText = "22x"; }, "Port must be a whole number from 1 to 65535"},
        {"port 0", [](ConnectionProfile& p) { p.portText = "0"; }, "Port must be a whole number from 1 to 65535"},
        {"interval", [](ConnectionProfile& p) { p.recordInterval = 7; }, "Record interval must be"},
        {"timeout", [](ConnectionProfile& p) { p.socketTimeout = 30; }, "Socket timeout must be"},
        {"firewall", [](ConnectionProfile& p) { p.firewallType = "cisco"; }, "Firewall must be"},
        {"address", [](ConnectionProfile& p) { p.address = "10.0.0.1\nexit"; }, "Address must be one line"},
        {"vdom", [](ConnectionProfile& p) { p.fgtVdom = "root\r"; }, "VDOM must be one line"},
        {"password", [](ConnectionProfile& p) { p.loginPassword = "a\nb"; }, "cannot contain line breaks"},
    };
    for (const auto& c : cases) {
        ConnectionProfile profile;
        // Each case changes one field of a default profile, so the refusal comes from that field
        // alone.
        c.change(profile);
        SettingsStore store = Store();
        const ProfileChange saved = SaveConnectionProfile(store, "Lab", profile);
        EXPECT_FALSE(saved) << c.label;
        // Matches only part of the message, so the wording after the checked text may change.
        EXPECT_THAT(saved.error, HasSubstr(c.error)) << c.label;
    }
    // No refused case left a Lab section behind.
    EXPECT_FALSE(FindConnectionProfile(Stored(), "Lab"));
}

TEST_F(ConnectionProfileTest, SaveIntoADamagedSettingsFileIsReportedAsFailure)
{
    std::filesystem::create_directories(SettingsFile().parent_path());
    // A line with no name=value form makes loading the file fail, and the save must stop there
    // rather than rebuild the file.
    const std::string damaged = "[QM-GlobalSettings]\nthis line is no setting\n";
    WriteWholeFile(SettingsFile(), damaged);
    SettingsStore store = Store();
    const ProfileChange saved = SaveConnectionProfile(store, "Lab", FullProfile());
    EXPECT_FALSE(saved);
    EXPECT_THAT(saved.error, HasSubstr("not saved"));
    // The damaged file is left byte for byte as it was, and no success line is logged.
    EXPECT_EQ(ReadWholeFile(SettingsFile()), damaged);
    EXPECT_THAT(DebugLog(), Not(HasSubstr("Connection profile saved")));
}

TEST_F(ConnectionProfileTest, QuickConnectSaveLoadsWithTheDefaultsForTheRest)
{
    ConnectionProfile quick = FullProfile();
    // Writes only the quick-connect subset of FullProfile's values.
    Save("Quick", quick, ProfileValueSet::QuickConnect);
    const auto loaded = ReadConnectionProfile(Stored(), "Quick");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->address, quick.address);
    EXPECT_EQ(loaded->loginPassword, quick.loginPassword);
    EXPECT_EQ(loaded->enablePassword, quick.enablePassword);
    // Address, both passwords and firewall type are part of the subset and come back as saved.
    EXPECT_EQ(loaded->firewallType, kFirewallFortiGate);
    // The rest come back at their defaults even though FullProfile changed every one of them.
    EXPECT_TRUE(loaded->autoReconnect);
    EXPECT_EQ(loaded->socketTimeout, 5);
    EXPECT_EQ(loaded->recordInterval, 5);
    EXPECT_EQ(loaded->externalInterfaces, kDefaultExternalInterfaces);
    EXPECT_EQ(loaded->ciscoEnableCommand, "enable");
}

TEST_F(ConnectionProfileTest, NamesMatchWithoutCaseAndKeepTheirStoredSpelling)
{
    Save("Lab", ConnectionProfile{});
    ConnectionProfile changed;
    changed.address = "10.1.1.1";
    // Saving under a name that differs only in case overwrites the existing section instead of
    // adding a second.
    Save("LAB", changed);
    EXPECT_EQ(ListConnectionProfiles(Stored()), std::vector<std::string>{"Lab"});
    const auto loaded = ReadConnectionProfile(Stored(), "lab");
    ASSERT_TRUE(loaded);
    // Loading with any case returns the spelling used when the section was first created, with the
    // later save's values.
    EXPECT_EQ(loaded->name, "Lab");
    EXPECT_EQ(loaded->address, "10.1.1.1");
}

TEST_F(ConnectionProfileTest, OnlySectionsWithControlAreProfilesAndDeleteRemovesOne)
{
    Save("Keep", ConnectionProfile{});
    Save("Drop", ConnectionProfile{});
    // A section with values but no Control key is not a profile: it is neither listed nor
    // loadable.
    StoreValue(Section("NoControl"), "Address", std::string("10.0.0.1"));
    // Listed in name order, not in save order.
    EXPECT_EQ(ListConnectionProfiles(Stored()), (std::vector<std::string>{"Drop", "Keep"}));
    EXPECT_FALSE(ReadConnectionProfile(Stored(), "NoControl"));

    SettingsStore store = Store();
    // Delete matches the name without case and removes the whole section, not just the Control
    // marker.
    EXPECT_TRUE(DeleteConnectionProfile(store, "drop"));
    EXPECT_EQ(ListConnectionProfiles(Stored()), std::vector<std::string>{"Keep"});
    EXPECT_FALSE(Stored().HasSection(Section("Drop")));
    // A second delete of the same profile is refused with the quoted name in the message.
    const ProfileChange again = DeleteConnectionProfile(store, "Drop");
    EXPECT_FALSE(again);
    EXPECT_EQ(again.error, "There is no stored connection profile named \"Drop\"");
}

TEST_F(ConnectionProfileTest, StartupLoadEchoesEachValueButNeverAPassword)
{
    ConnectionProfile stored = FullProfile();
    stored.loginPassword = "LoginSecret99";
    stored.enablePassword = "EnableSecret77";
    Save("Lab", stored);

    ConnectionProfile profile;
    // LoadStartupProfile fills the passed profile in place, including the unscrambled password.
    LoadStartupProfile(Stored(), "Lab", GlobalSettings{}, profile);
    EXPECT_EQ(profile.name, "Lab");
    EXPECT_EQ(profile.loginPassword, "LoginSecret99");

    const std::string log = DebugLog();
    const char* lines[] = {
        "Reg Profile=Lab",
        "Host=fw.example.net",
        "Port=2222",
        "Protocol=Telnet",
        "SSH/Telnet LoginName=admin",
        "Cisco Enable Login Name=enabler",
        "Firewall=fortigate",
        "Auto-Connect=Yes",
        "Auto-Reconnect=No",
        "MonitorHA=Yes",
        "FGTToken=Yes",
        "Conneciton Profile TimeZoneOffset=-5",
        "SocketTimeout=40",
        "ExternalInterfaces=port1, port9",
        "FGTVDOM=root",
        "CiscoEnableToString=enable 15",
        "Record Interval=300",
        "Default Session Filter Profile=Web only",
        "Load Connection Profile Alert Profile:Night",
    };
    // Each line is searched from where the previous one was found, so the lines must appear in
    // this order.
    std::size_t at = 0;
    for (const char* line : lines) {
        // Exact log texts, matched as they stand between the header's "] " and the newline.
        const auto found = log.find(std::string("] ") + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << " missing or out of order";
        at = found;
    }
    // The alert-profile line goes to the alert log as well as the debug log.
    EXPECT_THAT(AlertLog(), HasSubstr("] Load Connection Profile Alert Profile:Night\n"));
    // Neither password appears anywhere in the debug log, even though both were loaded.
    EXPECT_THAT(log, Not(HasSubstr("LoginSecret99")));
    EXPECT_THAT(log, Not(HasSubstr("EnableSecret77")));
}

TEST_F(ConnectionProfileTest, OutOfRangeChoicesLeaveThePreviousValues)
{
    Save("Lab", ConnectionProfile{});
    // Raw values outside the ranges the loader accepts, planted past validation.
    StoreValue(Section("Lab"), "Firewall", std::int32_t{7});
    StoreValue(Section("Lab"), "RecordInt", std::int32_t{8});
    StoreValue(Section("Lab"), "SocketTimeout", std::int32_t{-1});
    StoreValue(Section("Lab"), "TimeZoneOffset", std::int32_t{500});

    ConnectionProfile profile;
    // Values already in the profile before loading; out-of-range stored values must leave these in
    // place rather than overwrite them.
    profile.firewallType = kFirewallFortiGate;
    profile.recordInterval = 60;
    profile.socketTimeout = 20;
    GlobalSettings global;
    global.timeZoneOffset = 2;
    const EffectiveProfileChoices choices = LoadStartupProfile(Stored(), "Lab", global, profile);
    EXPECT_EQ(profile.firewallType, kFirewallFortiGate);
    EXPECT_EQ(profile.recordInterval, 60);
    EXPECT_EQ(profile.socketTimeout, 20);
    // The stored offset 500 is rejected, so the effective offset falls back to the global one.
    EXPECT_EQ(choices.timeZoneOffset, 2);
}

TEST_F(ConnectionProfileTest, ProfilesOwnDefaultsWinOverTheGlobalOnes)
{
    GlobalSettings global;
    global.defaultSessionFilterProfile = "G";
    global.defaultAlertProfile = "GA";
    global.timeZoneOffset = 1;

    ConnectionProfile naming;
    naming.defaultSessionFilterProfile = "P";
    naming.defaultAlertProfile = "PA";
    naming.timeZoneOffset = -3;
    // Naming sets its own defaults; Silent is saved with none, so its stored section has no
    // time-zone key.
    Save("Naming", naming);
    Save("Silent", ConnectionProfile{});

    const struct {
        const char* profile;
        const char* filter;
        const char* alert;
        std::int32_t offset;
    } cases[] = {
        {"Naming", "P", "PA", -3},
        {"Silent", "G", "GA", 1},
        {"", "G", "GA", 1},
        {"Missing", "G", "GA", 1},
    };
    for (const auto& c : cases) {
        ConnectionProfile profile;
        const EffectiveProfileChoices choices = LoadStartupProfile(Stored(), c.profile, global, profile);
        EXPECT_EQ(choices.sessionFilterProfile, c.filter) << c.profile;
        EXPECT_EQ(choices.alertProfile, c.alert) << c.profile;
        EXPECT_EQ(choices.timeZoneOffset, c.offset) << c.profile;
    }
}

TEST_F(ConnectionProfileTest, MissingStartupProfileIsDroppedSilently)
{
    ConnectionProfile profile;
    // A name left from before the load; the failed load must clear it along with everything else.
    profile.name = "Previous";
    const std::size_t logBefore = DebugLog().size();
    LoadStartupProfile(Stored(), "Nowhere", GlobalSettings{}, profile);
    EXPECT_TRUE(profile.IsQuickConnect());
    EXPECT_EQ(Fields(profile), Fields(ConnectionProfile{}));
    // Nothing at all is logged for a missing start-up profile.
    EXPECT_EQ(DebugLog().substr(logBefore), "");
}

// The start-up loader picks the command line's profile over the global default.
class StartupProfileTest : public ConnectionProfileTest {
protected:
    void SetUp() override
    {
        ConnectionProfileTest::SetUp();
        // Minimal configuration file so LoadConfiguration has switches to read; tests may
        // overwrite it.
        WriteWholeFile(DataFolder() / kConfigurationFileName, "[Connection]\nLogLevel=1\n");
        ConnectionProfile byDefault;
        byDefault.address = "10.0.0.1";
        Save("ByDefault", byDefault);
        ConnectionProfile byName;
        byName.address = "10.0.0.2";
        byName.firewallType = kFirewallFortiGate;
        byName.externalInterfaces = "wan3";
        Save("ByName", byName);
        // ByDefault is the global default, used only when the command line names no profile.
        StoreValue(kGlobalSettingsSection, "DefaultProfile", std::string("ByDefault"));
    }
    LoadedConfiguration Load(std::string_view commandLineProfile) const
    {
        // Reads both the configuration file in the data folder and the settings store, as a real
        // start-up does.
        return LoadConfiguration(DataFolder(), Store(), commandLineProfile);
    }
};

TEST_F(StartupProfileTest, CommandLineProfileWinsOverTheDefaultProfile)
{
    const struct {
        const char* commandLine;
        const char* name;
        const char* address;
    } cases[] = {
        {"", "ByDefault", "10.0.0.1"},
        {"ByName", "ByName", "10.0.0.2"},
        {"byname", "ByName", "10.0.0.2"},
        // An unknown name on the command line means no profile at all, not the default one.
        {"Unknown", "", ""},
    };
    for (const auto& c : cases) {
        const LoadedConfiguration loaded = Load(c.commandLine);
        EXPECT_EQ(loaded.connection.name, c.name) << c.commandLine;
        EXPECT_EQ(loaded.connection.address, c.address) << c.commandLine;
    }
    // The command-line profile's own values are loaded, not just its name.
    EXPECT_EQ(Load("ByName").connection.externalInterfaces, "wan3");
    // With an unknown name the loaded profile keeps default values, not ByDefault's.
    EXPECT_EQ(Load("Unknown").connection.externalInterfaces, kDefaultExternalInterfaces);
}

TEST_F(StartupProfileTest, ConfigurationSwitchesReachTheProfileAndOfflineDataStopsTheTimer)
{
    WriteWholeFile(DataFolder() / kConfigurationFileName,
                   "[Connection]\nLogLevel=129\nOfflineData=true\nValidateRawData=false\nUseShowConfig=true\n");
    const LoadedConfiguration loaded = Load("ByName");
    EXPECT_EQ(loaded.connection.switches.logLevel, 129);
    EXPECT_TRUE(loaded.connection.switches.offlineData);
    EXPECT_FALSE(loaded.connection.switches.validateRawData);
    EXPECT_TRUE(loaded.connection.switches.useShowConfig);
    // Offline data sets the record interval to 0 although ByName's stored interval is 5.
    EXPECT_EQ(loaded.connection.recordInterval, 0);
    EXPECT_EQ(loaded.connection.name, "ByName");

    WriteWholeFile(DataFolder() / kConfigurationFileName, "[Connection]\nLogLevel=1\n");
    // Without OfflineData the same profile loads with its stored interval again.
    EXPECT_EQ(Load("ByName").connection.recordInterval, 5);
}

}  // namespace
}  // namespace qm
