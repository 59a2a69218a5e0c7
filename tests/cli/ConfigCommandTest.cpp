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

const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";

class CliTest : public ::testing::Test {
protected:
    std::filesystem::path DataDir() const { return home_.Path() / "data"; }
    std::filesystem::path ConfigDir() const { return home_.Path() / "config"; }
    std::string DebugLog() const { return ReadWholeFile(DataDir() / "QuillmartenDebug.txt"); }

    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = {},
                      std::map<std::string, std::string> extra = {})
    {
        extra.emplace("QM_DATA_DIR", DataDir().string());
        extra.emplace("QM_CONFIG_DIR", ConfigDir().string());
        return RunProgram(kCli, arguments, extra, input);
    }

    ScratchFolder home_;
};

TEST_F(CliTest, VersionNamesTheProgramAndBuild)
{
    const ProcessResult result = RunProgram(kCli, {"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.out, ::testing::MatchesRegex("quillmarten-cli [0-9]+\\.[0-9]+ b[0-9]+\n"));
}

TEST_F(CliTest, FirstRunSeedsTheDefaultFileAndPrintsItsTables)
{
    const ProcessResult result = Run({"config"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(DataDir() / "Quillmarten.ini"));
    EXPECT_THAT(result.out, HasSubstr("[Ports]"));
    EXPECT_THAT(result.out, HasSubstr("\n80=http,"));
    EXPECT_THAT(result.out, HasSubstr("\n65536=...,...\n"));
    EXPECT_THAT(result.out, HasSubstr("\n6=TCP\n"));
    EXPECT_THAT(result.out, HasSubstr("[Colours]"));
    EXPECT_THAT(result.out, HasSubstr("QMRMaxFileCount=250\n"));
    EXPECT_THAT(result.out, HasSubstr("QMRDataLocation=" + (DataDir() / "RecordedData").string() + "\n"));

    const std::string log = DebugLog();
    EXPECT_THAT(log, ::testing::ContainsRegex("\\[QM[0-9]+:0\\] Quillmarten [0-9.]+ b[0-9]+ startup\n"));
    EXPECT_THAT(log, HasSubstr("] OS Version: "));
    // A command that only reads leaves the alert log alone.
    EXPECT_FALSE(std::filesystem::exists(DataDir() / "QuillmartenAlert.txt"));

    struct stat info {};
    ASSERT_EQ(::stat(DataDir().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(CliTest, UsersOwnConfigurationFileIsKept)
{
    std::filesystem::create_directories(DataDir());
    std::ofstream(DataDir() / "Quillmarten.ini") << "[Connection]\nLogLevel=129\n[Ports]\n8080=proxy,Web Proxy\n";
    const ProcessResult result = Run({"config"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("LogLevel=129\n"));
    EXPECT_THAT(result.out, HasSubstr("8080=proxy,Web Proxy\n"));
    EXPECT_THAT(result.out, Not(HasSubstr("\n80=http,")));
    // Level 129 echoes every setting read.
    EXPECT_THAT(DebugLog(), HasSubstr("] LogLevel=129\n"));
    EXPECT_THAT(DebugLog(), HasSubstr("] QMRMaxFileCount=250\n"));
}

TEST_F(CliTest, WithoutAnyConfigurationFileTheProgramRefusesToStart)
{
    ScratchFolder emptyShare;
    const ProcessResult result = Run({"config"}, {}, {{"QM_SHARE_DIR", emptyShare.Path().string()}});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_THAT(result.err, HasSubstr("Critical file Quillmarten.ini is missing - program will abort\n(Help Code:0x1036)"));
    EXPECT_TRUE(result.out.empty());
    const std::string log = DebugLog();
    const auto startup = log.find(" startup\n");
    const auto abort = log.find("] Critical file Quillmarten.ini is missing - program will abort.(Help Code:0x1036)\n");
    ASSERT_NE(startup, std::string::npos);
    ASSERT_NE(abort, std::string::npos);
    EXPECT_LT(startup, abort);
}

TEST_F(CliTest, ConfigSetStoresValidatedValues)
{
    ASSERT_EQ(Run({"config", "set", "QMRMaxFileCount", "500"}).exitCode, 0);
    ASSERT_EQ(Run({"config", "set", "SMTPServer", "mail.example.net:2525"}).exitCode, 0);
    ASSERT_EQ(Run({"config", "set", "HideCiscoDirectConnectionANY", "true"}).exitCode, 0);
    const ProcessResult shown = Run({"config"});
    EXPECT_THAT(shown.out, HasSubstr("QMRMaxFileCount=500\n"));
    EXPECT_THAT(shown.out, HasSubstr("SMTPServer=mail.example.net:2525\n"));
    EXPECT_THAT(shown.out, HasSubstr("HideCiscoDirectConnectionANY=1\n"));

    struct Refused {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Refused refused[] = {
        {{"config", "set", "QMRMaxFileCount", "20001"}, "from 0 to 20000"},
        {{"config", "set", "QMRMaxFileCount", "12abc"}, "from 0 to 20000"},
        {{"config", "set", "QMRDataLocation", "/no/such/folder"},
         "Path /no/such/folder does not exist. Please Browse to a valid path."},
        {{"config", "set", "DefaultProfile", "Nowhere"}, "no stored profile named \"Nowhere\""},
        {{"config", "set", "NoSuchSetting", "1"}, "no global setting named \"NoSuchSetting\""},
    };
    for (const Refused& r : refused) {
        const ProcessResult result = Run(r.arguments);
        EXPECT_NE(result.exitCode, 0) << r.arguments[2];
        EXPECT_THAT(result.err, HasSubstr(r.message)) << r.arguments[2];
    }
    EXPECT_THAT(Run({"config"}).out, HasSubstr("QMRMaxFileCount=500\n"));
}

TEST_F(CliTest, PasswordFromStandardInputIsStoredScrambledAndNeverShown)
{
    const std::string password = "Tr0ub4dor&3";
    const ProcessResult set = Run({"config", "set", "SMTPPass", "-"}, password + "\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_THAT(set.out, Not(HasSubstr(password)));
    EXPECT_THAT(ReadWholeFile(ConfigDir() / "settings.ini"), Not(HasSubstr(password)));

    std::filesystem::create_directories(DataDir());
    std::ofstream(DataDir() / "Quillmarten.ini") << "[Connection]\nLogLevel=193\n";
    const ProcessResult shown = Run({"config"});
    EXPECT_THAT(shown.out, HasSubstr("SMTPPass=********\n"));
    EXPECT_THAT(DebugLog(), HasSubstr("SMTPPass=********"));
    EXPECT_THAT(DebugLog(), Not(HasSubstr(password)));

    const ProcessResult tooLong = Run({"config", "set", "SMTPPass", "-"}, std::string(40, 'x') + "\n");
    EXPECT_NE(tooLong.exitCode, 0);
    EXPECT_THAT(tooLong.err, HasSubstr("cannot be stored"));
}

}  // namespace
