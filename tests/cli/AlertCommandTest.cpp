// quillmarten-cli alert and mail-test, run as a user runs them.

#include "alerts/SmtpTestServer.h"
#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qm::testing::ProcessResult;
using qm::testing::ReadWholeFile;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built command-line program as a separate process, as a user would. QM_DATA_DIR and
// QM_CONFIG_DIR point into a scratch home, so each test starts with no stored profiles or
// settings. The tests cover setting, showing, listing and deleting alert profiles, refusing bad
// values and names, and mail-test against the loopback SMTP server, with TLS and a login.
const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";

class AlertCliTest : public ::testing::Test {
protected:
    std::filesystem::path DataDir() const { return home_.Path() / "data"; }
    std::filesystem::path ConfigDir() const { return home_.Path() / "config"; }

    // Passes the two folder variables and optional standard input, and returns the exit code and
    // both outputs.
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        return RunProgram(kCli, arguments,
                          {{"QM_DATA_DIR", DataDir().string()}, {"QM_CONFIG_DIR", ConfigDir().string()}}, input);
    }
    // Expects exit code 0, reports the command and standard error if not, and returns standard
    // output.
    std::string Ok(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        const ProcessResult result = Run(arguments, input);
        EXPECT_EQ(result.exitCode, 0) << arguments[0] << ": " << result.err;
        return result.out;
    }

    ScratchFolder home_;
};

TEST_F(AlertCliTest, SetShowListAndDeleteAnAlertProfile)
{
    EXPECT_EQ(Ok({"alert", "set", "busy", "--in-kbps", "1", "--in-duration", "5"}), "Profile saved\n");
    Ok({"alert", "set", "Night", "--sessions", "500", "--sessions-duration", "60", "--out-kbps", "2000"});
    EXPECT_EQ(Ok({"alert", "list"}), "busy\nNight\n");
    // Names are looked up without regard to case ("BUSY" finds "busy"). Show prints every key with
    // the 01 suffix, and values never set print as 0.
    EXPECT_EQ(Ok({"alert", "show", "BUSY"}),
              "Name=busy\n"
              "AlertOnInBandwidthEnabled01=1\nAlertOnInBandwidthThreshold01=1\nAlertOnInBandwidthDuration01=5\n"
              "AlertOnOutBandwidthEnabled01=0\nAlertOnOutBandwidthThreshold01=0\nAlertOnOutBandwidthDuration01=0\n"
              "AlertOnSessionEnabled01=0\nAlertOnSessionThreshold01=0\nAlertOnSessionDuration01=0\n");

    // Only the given values change; an alert can be switched off and keep its numbers.
    Ok({"alert", "set", "night", "--out-enabled", "0", "--sessions-duration", "90"});
    // "night" finds the profile saved as "Night", which keeps its first spelling.
    const std::string night = Ok({"alert", "show", "night"});
    for (const char* line : {"Name=Night\n", "AlertOnOutBandwidthEnabled01=0\n", "AlertOnOutBandwidthThreshold01=2000\n",
                             "AlertOnSessionEnabled01=1\n", "AlertOnSessionThreshold01=500\n",
                             "AlertOnSessionDuration01=90\n"})
        EXPECT_THAT(night, HasSubstr(line));

    // A connection profile can name it.
    Ok({"profile", "set", "lab", "--firewall", "fortigate", "--alert-profile", "BUSY"});
    // The connection profile stores the alert profile's saved name, "busy", not the "BUSY" that
    // was typed.
    EXPECT_THAT(Ok({"profile", "show", "lab"}), HasSubstr("DefaultAlertProfile=busy\n"));

    EXPECT_EQ(Ok({"alert", "delete", "busy"}), "Alert deleted\n");
    EXPECT_EQ(Ok({"alert", "list"}), "Night\n");
    // Once the profile is deleted, both show and delete fail and name the missing profile.
    for (const char* command : {"show", "delete"}) {
        const ProcessResult gone = Run({"alert", command, "busy"});
        EXPECT_NE(gone.exitCode, 0) << command;
        EXPECT_THAT(gone.err, HasSubstr("no stored alert profile named \"busy\"")) << command;
    }
}

// Refused inputs: a rate above 1000000, a negative duration, an enabled flag other than 0 or 1, a
// slash in the name, and a blank name. The number errors quote the value given.
TEST_F(AlertCliTest, RefusesValuesOutOfRangeAndBadNames)
{
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"alert", "set", "x", "--in-kbps", "1000001"}, "1000001"},
        {{"alert", "set", "x", "--sessions-duration", "-1"}, "-1"},
        {{"alert", "set", "x", "--in-enabled", "2"}, "2"},
        {{"alert", "set", "a/b", "--in-kbps", "1"}, "Profile name can only be"},
        {{"alert", "set", " ", "--in-kbps", "1"}, "Alert profile name cannot be blank"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = Run(c.arguments);
        EXPECT_NE(result.exitCode, 0) << c.arguments[2];
        EXPECT_THAT(result.err, HasSubstr(c.message)) << c.arguments[2];
    }
    // No refused command may leave a profile behind.
    EXPECT_EQ(Ok({"alert", "list"}), "");
}

TEST_F(AlertCliTest, MailTestReportsSuccessAndFailureClearly)
{
    // With nothing configured, mail-test exits with 1 and says that no server is set.
    const ProcessResult unset = Run({"mail-test"});
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_THAT(unset.err, HasSubstr("An error (no SMTP server is set)"));

    const qm::testing::SmtpTestServer server(home_.Path() / "smtp", {true, "alerts", "pw-9876"});
    ASSERT_EQ(server.Error(), "");
    Ok({"config", "set", "SMTPServer", server.Server()});
    Ok({"config", "set", "SMTPEmailFrom", "monitor@example.test"});
    Ok({"config", "set", "SMTPEmailTo", "ops@example.test"});
    Ok({"config", "set", "SMTPServerAuth", "1"});
    Ok({"config", "set", "SMTPUser", "alerts"});
    // "-" makes the command read the password from standard input, so it never appears among the
    // arguments.
    Ok({"config", "set", "SMTPPass", "-"}, "pw-9876\n");

    // --ca-file trusts the server's throw-away certificate for this run only.
    const std::string out = Ok({"mail-test", "--ca-file", server.CertificateFile().string()});
    EXPECT_THAT(out, HasSubstr("Testing email settings has completed successfully."));
    const auto mail = server.Mail(1);
    ASSERT_TRUE(mail);
    EXPECT_EQ(ReadWholeFile(*mail / "subject"), "[Quillmarten Alert] Test email from Quillmarten subject");
    EXPECT_THAT(ReadWholeFile(*mail / "envelope"), HasSubstr("tls=True"));
    // The debug log in the data folder must not hold the password.
    EXPECT_THAT(ReadWholeFile(DataDir() / "QuillmartenDebug.txt"), Not(HasSubstr("pw-9876")));

    // Without the CA the server's certificate is not trusted, and the user is told so.
    const ProcessResult untrusted = Run({"mail-test"});
    EXPECT_EQ(untrusted.exitCode, 1);
    EXPECT_THAT(untrusted.err, HasSubstr("An error ("));
    // The error names the debug log file, where the details are written.
    EXPECT_THAT(untrusted.err, HasSubstr("QuillmartenDebug.txt"));
}

}  // namespace
