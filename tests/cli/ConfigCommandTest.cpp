// quillmarten-cli start-up and the config command, run as a user runs them.

#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using qm::testing::ProcessResult;
using qm::testing::ReadWholeFile;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// The path is fixed at build time from QM_BUILD_BIN_DIR, so every test starts the program from the
// build's bin folder and not from a search path.
const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";

// Each test gets a fresh fixture and so a fresh home_ folder with no data or configuration folder
// in it, which lets first-run behaviour be tested again in every test.
class CliTest : public ::testing::Test {
protected:
    // Neither folder is created here: the program under test must make the data folder on its
    // first run, and tests that need it beforehand create it themselves.
    std::filesystem::path DataDir() const { return home_.Path() / "data"; }
    std::filesystem::path ConfigDir() const { return home_.Path() / "config"; }
    // The debug log lives in the data folder and is read after the process has exited, so it holds
    // the whole run.
    std::string DebugLog() const { return ReadWholeFile(DataDir() / "QuillmartenDebug.txt"); }

    // extra is taken by value, so the folder variables can be added without touching the caller's
    // map.
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = {},
                      std::map<std::string, std::string> extra = {})
    {
        // std::map::emplace never overwrites, so a caller that passes its own QM_DATA_DIR or
        // QM_CONFIG_DIR keeps it instead of the fixture's folder.
        extra.emplace("QM_DATA_DIR", DataDir().string());
        extra.emplace("QM_CONFIG_DIR", ConfigDir().string());
        return RunProgram(kCli, arguments, extra, input);
    }

    ScratchFolder home_;
};

TEST_F(CliTest, VersionNamesTheProgramAndBuild)
{
    // Called through RunProgram directly, so none of the fixture's folder variables are set for
    // this run.
    const ProcessResult result = RunProgram(kCli, {"--version"});
    EXPECT_EQ(result.exitCode, 0);
    // MatchesRegex must match the whole output, so one line and its single newline are required:
    // "quillmarten-cli 1.2 b345\n" passes, and any second line fails.
    EXPECT_THAT(result.out, ::testing::MatchesRegex("quillmarten-cli [0-9]+\\.[0-9]+ b[0-9]+\n"));
}

TEST_F(CliTest, FirstRunSeedsTheDefaultFileAndPrintsItsTables)
{
    // The scratch home is empty, so this run must create the data folder and seed Quillmarten.ini
    // before it prints the tables.
    const ProcessResult result = Run({"config"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(DataDir() / "Quillmarten.ini"));
    EXPECT_THAT(result.out, HasSubstr("[Ports]"));
    // The leading "\n" ties each entry to the start of a line, so "80=" cannot be satisfied by a
    // longer key such as "8080=".
    EXPECT_THAT(result.out, HasSubstr("\n80=http,"));
    EXPECT_THAT(result.out, HasSubstr("\n65536=...,...\n"));
    EXPECT_THAT(result.out, HasSubstr("\n6=TCP\n"));
    EXPECT_THAT(result.out, HasSubstr("[Colours]"));
    EXPECT_THAT(result.out, HasSubstr("QMRMaxFileCount=250\n"));
    // The default record location is built from the data folder, so the expected line is derived
    // from DataDir() and not written as a fixed path.
    EXPECT_THAT(result.out, HasSubstr("QMRDataLocation=" + (DataDir() / "RecordedData").string() + "\n"));

    const std::string log = DebugLog();
    EXPECT_THAT(log, ::testing::ContainsRegex("\\[QM[0-9]+:0\\] Quillmarten [0-9.]+ b[0-9]+ startup\n"));
    EXPECT_THAT(log, HasSubstr("] OS Version: "));
    // A command that only reads leaves the alert log alone.
    EXPECT_FALSE(std::filesystem::exists(DataDir() / "QuillmartenAlert.txt"));

    struct stat info {};
    ASSERT_EQ(::stat(DataDir().c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits, so the data folder must be exactly owner
    // read, write and execute, with nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(CliTest, UsersOwnConfigurationFileIsKept)
{
    std::filesystem::create_directories(DataDir());
    // The user's file exists before the first run, so seeding must leave it alone.
    std::ofstream(DataDir() / "Quillmarten.ini") << "[Connection]\nLogLevel=129\n[Ports]\n8080=proxy,Web Proxy\n";
    const ProcessResult result = Run({"config"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("LogLevel=129\n"));
    EXPECT_THAT(result.out, HasSubstr("8080=proxy,Web Proxy\n"));
    // The default "80=http," row is missing from the output, which shows the defaults were neither
    // merged into the user's file nor written over it.
    EXPECT_THAT(result.out, Not(HasSubstr("\n80=http,")));
    // Level 129 echoes every setting read.
    EXPECT_THAT(DebugLog(), HasSubstr("] LogLevel=129\n"));
    // QMRMaxFileCount is not in the user's file, so this echoed line comes from a setting read
    // elsewhere.
    EXPECT_THAT(DebugLog(), HasSubstr("] QMRMaxFileCount=250\n"));
}

TEST_F(CliTest, WithoutAnyConfigurationFileTheProgramRefusesToStart)
{
    ScratchFolder emptyShare;
    // An empty QM_SHARE_DIR together with a fresh data folder leaves the program no
    // Quillmarten.ini to read.
    const ProcessResult result = Run({"config"}, {}, {{"QM_SHARE_DIR", emptyShare.Path().string()}});
    EXPECT_NE(result.exitCode, 0);
    // On the console the help code is on its own line, while the log joins it after a full stop,
    // so the two forms are checked with separate strings.
    EXPECT_THAT(result.err, HasSubstr("Critical file Quillmarten.ini is missing - program will abort\n(Help Code:0x1036)"));
    EXPECT_TRUE(result.out.empty());
    const std::string log = DebugLog();
    const auto startup = log.find(" startup\n");
    const auto abort = log.find("] Critical file Quillmarten.ini is missing - program will abort.(Help Code:0x1036)\n");
    ASSERT_NE(startup, std::string::npos);
    ASSERT_NE(abort, std::string::npos);
    // The abort entry must come after the startup entry, so the log has to be open and the startup
    // written before the missing file is reported.
    EXPECT_LT(startup, abort);
}

TEST_F(CliTest, ConfigSetStoresValidatedValues)
{
    // Each prints the value as stored, not as typed.
    std::filesystem::create_directories(home_.Path() / "records");
    // out is compared whole for each row. " 0500 " is trimmed and loses its leading zero to become
    // 500. The lowercase name prints in its canonical case. "true" is stored as 1. "records/." is
    // printed as "records/" with a trailing slash.
    const struct {
        std::vector<std::string> arguments;
        std::string printed;
    } stored[] = {
        {{"config", "set", "QMRMaxFileCount", " 0500 "}, "QMRMaxFileCount=500\n"},
        {{"config", "set", "SMTPServer", " mail.example.net:2525 "}, "SMTPServer=mail.example.net:2525\n"},
        {{"config", "set", "hideciscodirectconnectionany", "true"}, "HideCiscoDirectConnectionANY=1\n"},
        {{"config", "set", "TimeZoneOffset", "-23"}, "TimeZoneOffset=-23\n"},
        {{"config", "set", "QMRDataLocation", (home_.Path() / "records" / ".").string()},
         "QMRDataLocation=" + (home_.Path() / "records").string() + "/\n"},
    };
    for (const auto& s : stored) {
        const ProcessResult result = Run(s.arguments);
        // arguments[2] is the setting name, so a failing row says which setting it was.
        EXPECT_EQ(result.exitCode, 0) << s.arguments[2] << ": " << result.err;
        EXPECT_EQ(result.out, s.printed);
    }
    // A new process reads the values back, showing they reached the settings store and were not
    // only echoed.
    const ProcessResult shown = Run({"config"});
    EXPECT_THAT(shown.out, HasSubstr("QMRMaxFileCount=500\n"));
    EXPECT_THAT(shown.out, HasSubstr("SMTPServer=mail.example.net:2525\n"));
    EXPECT_THAT(shown.out, HasSubstr("HideCiscoDirectConnectionANY=1\n"));

    struct Refused {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each row must fail and name its rule. The rows cover one past the limit (20001), trailing
    // letters (12abc), a missing folder, unknown names, ports 0 and 65536, a port name, an empty
    // host, and 24 just past the offset range.
    const Refused refused[] = {
        {{"config", "set", "QMRMaxFileCount", "20001"}, "from 0 to 20000"},
        {{"config", "set", "QMRMaxFileCount", "12abc"}, "from 0 to 20000"},
        {{"config", "set", "QMRDataLocation", "/no/such/folder"},
         "Path /no/such/folder does not exist. Please Browse to a valid path."},
        {{"config", "set", "DefaultProfile", "Nowhere"}, "no stored profile named \"Nowhere\""},
        {{"config", "set", "NoSuchSetting", "1"}, "no global setting named \"NoSuchSetting\""},
        {{"config", "set", "SMTPServer", "mail.example.net:0"}, "port from 1 to 65535"},
        {{"config", "set", "SMTPServer", "mail.example.net:65536"}, "port from 1 to 65535"},
        {{"config", "set", "SMTPServer", "mail.example.net:smtp"}, "port from 1 to 65535"},
        {{"config", "set", "SMTPServer", ":25"}, "port from 1 to 65535"},
        {{"config", "set", "TimeZoneOffset", "24"}, "from -23 to 23"},
        {{"config", "set", "TimeZoneOffset", "99"}, "from -23 to 23"},
        {{"config", "set", "MaxCaptureMB", "0"}, "from 1 to 1048576"},
    };
    for (const Refused& r : refused) {
        const ProcessResult result = Run(r.arguments);
        EXPECT_NE(result.exitCode, 0) << r.arguments[2];
        EXPECT_THAT(result.err, HasSubstr(r.message)) << r.arguments[2];
    }
    // After every refusal the earlier 500 is still shown, so a refused set leaves the stored value
    // unchanged.
    EXPECT_THAT(Run({"config"}).out, HasSubstr("QMRMaxFileCount=500\n"));
}

TEST_F(CliTest, PasswordFromStandardInputIsStoredScrambledAndNeverShown)
{
    const std::string password = "Tr0ub4dor&3";
    // "-" makes the program read the password from standard input; the newline ends the typed
    // line.
    const ProcessResult set = Run({"config", "set", "SMTPPass", "-"}, password + "\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_THAT(set.out, Not(HasSubstr(password)));
    // The only check on the stored form is that the plain text does not appear in the settings
    // file.
    EXPECT_THAT(ReadWholeFile(ConfigDir() / "settings.ini"), Not(HasSubstr(password)));

    std::filesystem::create_directories(DataDir());
    // This log level in the user's file makes the debug log list the settings, where the password
    // must appear masked.
    std::ofstream(DataDir() / "Quillmarten.ini") << "[Connection]\nLogLevel=193\n";
    const ProcessResult shown = Run({"config"});
    EXPECT_THAT(shown.out, HasSubstr("SMTPPass=********\n"));
    EXPECT_THAT(DebugLog(), HasSubstr("SMTPPass=********"));
    EXPECT_THAT(DebugLog(), Not(HasSubstr(password)));

    // Forty characters is over the length that can be stored; the exact limit is not tested here.
    const ProcessResult tooLong = Run({"config", "set", "SMTPPass", "-"}, std::string(40, 'x') + "\n");
    EXPECT_NE(tooLong.exitCode, 0);
    EXPECT_THAT(tooLong.err, HasSubstr("cannot be stored"));
}

TEST_F(CliTest, PasswordsAreNeverTakenFromTheCommandLineNorWipedByAccident)
{
    ASSERT_EQ(Run({"config", "set", "SMTPPass", "-"}, "first-secret\n").exitCode, 0);
    // A snapshot taken after one successful store, so every refused command below can be shown to
    // have written nothing.
    const std::string settings = ReadWholeFile(ConfigDir() / "settings.ini");

    // Both password settings must refuse a value on the command line, an empty line, and no input
    // at all, each with status 1.
    for (const char* name : {"SMTPPass", "StartupPassword"}) {
        const ProcessResult onTheLine = Run({"config", "set", name, "typed-in-the-open"});
        EXPECT_EQ(onTheLine.exitCode, 1) << name;
        EXPECT_THAT(onTheLine.err, HasSubstr("is a password: give - as the value and type it on standard input"));
        const ProcessResult empty = Run({"config", "set", name, "-"}, "\n");
        EXPECT_EQ(empty.exitCode, 1) << name;
        EXPECT_THAT(empty.err, HasSubstr("an empty password was not stored; the stored one is kept"));
        // No input is given, so there is no line to read.
        const ProcessResult noInput = Run({"config", "set", name, "-"});
        EXPECT_EQ(noInput.exitCode, 1) << name;
    }
    // A byte-for-byte comparison: any rewrite of the file, even an identical value, would still
    // pass, but a lost password would not.
    EXPECT_EQ(ReadWholeFile(ConfigDir() / "settings.ini"), settings) << "nothing was stored";
    EXPECT_THAT(Run({"config"}).out, HasSubstr("SMTPPass=********\n"));

    // --clear is accepted only for password settings; on SMTPUser it is refused with status 1.
    const ProcessResult notASecret = Run({"config", "set", "SMTPUser", "--clear"});
    EXPECT_EQ(notASecret.exitCode, 1);
    EXPECT_THAT(notASecret.err, HasSubstr("--clear takes no value and wipes a stored password"));
    const ProcessResult cleared = Run({"config", "set", "SMTPPass", "--clear"});
    ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
    // After clearing, the value prints as empty and not as asterisks, so masking applies only
    // while a password is stored.
    EXPECT_EQ(cleared.out, "SMTPPass=\n");
    EXPECT_THAT(Run({"config"}).out, HasSubstr("SMTPPass=\n"));

    // The startup lock goes off with its password.
    ASSERT_EQ(Run({"config", "set", "StartupPassword", "-"}, "unlock me\n").exitCode, 0);
    ASSERT_EQ(Run({"config", "set", "StartupPasswordEnabled", "1"}).exitCode, 0);
    ASSERT_EQ(Run({"config", "set", "StartupPassword", "--clear"}).exitCode, 0);
    // WP1 had been set to 1 just before and must read 0 after the clear.
    EXPECT_THAT(Run({"config"}).out, HasSubstr("WP1=0\n"));
}

}  // namespace
