// quillmarten-cli profile, run as a user runs it.

#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qm::testing::ProcessResult;
using qm::testing::ReadWholeFile;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using qm::testing::WriteWholeFile;
using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";

class ProfileCliTest : public ::testing::Test {
protected:
    std::filesystem::path DataDir() const { return home_.Path() / "data"; }
    std::filesystem::path ConfigDir() const { return home_.Path() / "config"; }
    // SettingsFile reads settings.ini from the config folder, and DebugLog reads the debug log
    // from the data folder.
    std::string SettingsFile() const { return ReadWholeFile(ConfigDir() / "settings.ini"); }
    std::string DebugLog() const { return ReadWholeFile(DataDir() / "QuillmartenDebug.txt"); }

    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        return RunProgram(kCli, arguments,
                          {{"QM_DATA_DIR", DataDir().string()}, {"QM_CONFIG_DIR", ConfigDir().string()}}, input);
    }
    // Runs a command that must succeed.
    std::string Ok(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        const ProcessResult result = Run(arguments, input);
        // arguments[1], the subcommand such as "set" or "show", names the failing call, so each
        // call needs at least two arguments.
        EXPECT_EQ(result.exitCode, 0) << arguments[1] << ": " << result.err;
        return result.out;
    }

    ScratchFolder home_;
};

TEST_F(ProfileCliTest, SetShowListAndDeleteAProfile)
{
    // Sets every field at once, with the password sent on standard input. The only output is the
    // confirmation line.
    EXPECT_EQ(Ok({"profile", "set", "lab", "--firewall", "fortigate", "--address", "127.0.0.1", "--port", "2222",
                  "--login", "admin", "--external-interfaces", "wan1, dmz", "--download-filter", "dport 443",
                  "--record-interval", "30", "--auto-connect", "1", "--auto-reconnect", "0", "--vdom", "root",
                  "--socket-timeout", "20", "--password-stdin"},
                 "Tr0ub4dor&3\n"),
              "Profile saved\n");
    Ok({"profile", "set", "Second", "--firewall", "cisco"});
    // Both stored names are listed, in this order.
    EXPECT_EQ(Ok({"profile", "list"}), "lab\nSecond\n");

    // Lookup ignores case, so "LAB" finds "lab".
    const std::string shown = Ok({"profile", "show", "LAB"});
    // Passwords are masked as asterisks when set, and an enable password that was never set shows
    // as empty.
    for (const char* line : {"Name=lab\n", "Firewall=fortigate\n", "Address=127.0.0.1\n", "Protocol=ssh\n",
                             "Port=2222\n", "SSHLogin=admin\n", "SSHPassword=********\n", "EnablePassword=\n",
                             "ExternalInt=wan1, dmz\n", "SessionFilter=dport 443\n", "RecordInterval=30\n",
                             "AutoConnect=1\n", "AutoReconnect=0\n", "FGTVDOM=root\n", "SocketTimeout=20\n"})
        EXPECT_THAT(shown, HasSubstr(line));
    // The password appears neither in show's output nor in settings.ini.
    EXPECT_THAT(shown, Not(HasSubstr("Tr0ub4dor")));
    EXPECT_THAT(SettingsFile(), Not(HasSubstr("Tr0ub4dor")));
    // The "cisco" kind is shown as "asa/pix".
    EXPECT_THAT(Ok({"profile", "show", "Second"}), HasSubstr("Firewall=asa/pix\n"));

    EXPECT_EQ(Ok({"profile", "delete", "lab"}), "Profile deleted\n");
    EXPECT_EQ(Ok({"profile", "list"}), "Second\n");
    // Once the profile is deleted, both show and delete of it fail with the same message.
    for (const char* command : {"show", "delete"}) {
        const ProcessResult gone = Run({"profile", command, "lab"});
        EXPECT_NE(gone.exitCode, 0) << command;
        EXPECT_THAT(gone.err, HasSubstr("There is no stored connection profile named \"lab\"")) << command;
    }
}

TEST_F(ProfileCliTest, SetOnAStoredProfileChangesOnlyTheGivenValues)
{
    Ok({"profile", "set", "fw", "--firewall", "cisco", "--address", "10.0.0.1", "--login", "ops", "--enable-user",
        "boss", "--password-stdin", "--enable-password-stdin"},
       "loginpw\nenablepw\n");
    // Changes only the address and protocol. Port then reads 23 and AutoReconnect reads 1,
    // although neither was given.
    Ok({"profile", "set", "fw", "--address", "10.0.0.2", "--protocol", "telnet"});

    const std::string shown = Ok({"profile", "show", "fw"});
    for (const char* line : {"Firewall=asa/pix\n", "Address=10.0.0.2\n", "Protocol=telnet\n", "Port=23\n",
                             "SSHLogin=ops\n", "SSHPassword=********\n", "EnableUsername=boss\n",
                             "EnablePassword=********\n", "AutoReconnect=1\n"})
        EXPECT_THAT(shown, HasSubstr(line));

    // The passwords kept are the ones given, as the start-up load of the profile shows.
    WriteWholeFile(DataDir() / "Quillmarten.ini", "[Connection]\nLogLevel=255\n");
    // With LogLevel=255 written to Quillmarten.ini just above, the start-up load of the default
    // profile writes its values to the debug log.
    Ok({"config", "set", "DefaultProfile", "fw"});
    Ok({"config"});
    const std::string log = DebugLog();
    EXPECT_THAT(log, HasSubstr("] Reg Profile=fw\n"));
    EXPECT_THAT(log, HasSubstr("] Host=10.0.0.2\n"));
    EXPECT_THAT(log, HasSubstr("] Protocol=Telnet\n"));
    // The stored passwords loaded without a length complaint, and neither password appears in the
    // log.
    EXPECT_THAT(log, Not(HasSubstr("invalid length")));
    EXPECT_THAT(log, Not(HasSubstr("loginpw")));
    EXPECT_THAT(log, Not(HasSubstr("enablepw")));
}

TEST_F(ProfileCliTest, RefusedChangesSayWhyAndStoreNothing)
{
    // Stores a profile with a short password first, then takes a snapshot of settings.ini to
    // compare every refused case against.
    Ok({"profile", "set", "fw", "--address", "10.0.0.1", "--password-stdin"}, "short\n");
    const std::string before = SettingsFile();

    struct Refused {
        std::vector<std::string> arguments;
        std::string input;
        std::string message;
    };
    // Each case gives the arguments, the standard input, and a fragment of the expected error. 40
    // and 41 characters are just past the 39-character limit, and 70000 is above the highest TCP
    // port, 65535.
    const Refused refused[] = {
        {{"profile", "set", "fw", "--password-stdin"}, std::string(40, 'x') + "\n",
         "Maximum supported SSH/Telnet password length is 39 characters"},
        {{"profile", "set", "fw", "--enable-password-stdin"}, std::string(41, 'x') + "\n",
         "Maximum supported Enable password length is 39 characters"},
        {{"profile", "set", "fw", "--password-stdin"}, "", "no SSH/Telnet password on standard input"},
        {{"profile", "set", "a/b"}, "", "Profile name can only be alphanumeric characters, <space>, _ and -"},
        {{"profile", "set", "  "}, "", "Profile name cannot be blank"},
        {{"profile", "set", "fw", "--record-interval", "7"}, "", "Record interval must be"},
        {{"profile", "set", "fw", "--socket-timeout", "30"}, "", "Socket timeout must be"},
        {{"profile", "set", "fw", "--address", "10.0.0.9\nexit"}, "", "Address must be one line"},
        {{"profile", "set", "fw", "--session-filter-profile", "Nowhere"}, "",
         "no stored profile named \"Nowhere\" in QM-Filters"},
        {{"profile", "set", "fw", "--port", "70000"}, "", "--port"},
        {{"profile", "set", "fw", "--firewall", "checkpoint"}, "", "--firewall"},
    };
    // Each refusal must exit nonzero, print its reason, never confirm a save, and leave
    // settings.ini byte for byte unchanged.
    for (const Refused& r : refused) {
        const ProcessResult result = Run(r.arguments, r.input);
        EXPECT_NE(result.exitCode, 0) << r.message;
        EXPECT_THAT(result.err, HasSubstr(r.message));
        EXPECT_THAT(result.out, Not(HasSubstr("Profile saved"))) << r.message;
        EXPECT_EQ(SettingsFile(), before) << r.message;
    }
}

TEST_F(ProfileCliTest, SaveIntoADamagedSettingsFileIsNotReportedAsSaved)
{
    std::filesystem::create_directories(ConfigDir());
    // A section header followed by a line with no "=" makes the settings file unreadable as
    // settings.
    const std::string damaged = "[QM-GlobalSettings]\nthis line is no setting\n";
    WriteWholeFile(ConfigDir() / "settings.ini", damaged);
    const ProcessResult result = Run({"profile", "set", "fw", "--address", "10.0.0.1"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_THAT(result.err, HasSubstr("not saved"));
    EXPECT_THAT(result.out, Not(HasSubstr("Profile saved")));
    // The save is refused, and the damaged file is left exactly as it was.
    EXPECT_EQ(SettingsFile(), damaged);
}

TEST_F(ProfileCliTest, DefaultProfileAcceptsOnlyAStoredProfile)
{
    // Refused while no profile exists yet. Once "Lab" is stored, the lowercase name is accepted.
    EXPECT_NE(Run({"config", "set", "DefaultProfile", "lab"}).exitCode, 0);
    Ok({"profile", "set", "Lab", "--address", "192.0.2.7"});
    // The profile's own spelling is what is stored and printed.
    EXPECT_EQ(Ok({"config", "set", "DefaultProfile", "lab"}), "DefaultProfile=Lab\n");
    EXPECT_THAT(Ok({"config"}), HasSubstr("DefaultProfile=Lab\n"));
    EXPECT_THAT(DebugLog(), HasSubstr("] Reg Profile=Lab\n"));
    // The start-up load uses the stored spelling and the profile's address.
    EXPECT_THAT(DebugLog(), HasSubstr("] Host=192.0.2.7\n"));
}

}  // namespace
