// quillmarten-cli filter: session filter profiles managed as a user does from a shell.

#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qm::testing::ProcessResult;
using qm::testing::RunProgram;
using qm::testing::ScratchFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// The same build-time path as the config tests, so both drive the same binary.
const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";

class FilterCommandTest : public ::testing::Test {
protected:
    ProcessResult Run(std::vector<std::string> arguments)
    {
        // Every call gets "filter" prepended, so tests pass only the subcommand and its options.
        arguments.insert(arguments.begin(), "filter");
        // The environment is fixed here; unlike the config fixture, callers cannot add variables.
        return RunProgram(kCli, arguments,
                          {{"QM_DATA_DIR", (home_.Path() / "data").string()},
                           {"QM_CONFIG_DIR", (home_.Path() / "config").string()}});
    }

    // EXPECT_EQ records the failure but lets the test go on, and the result is returned so its
    // output can still be checked.
    ProcessResult RunOk(const std::vector<std::string>& arguments)
    {
        ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result;
    }

    ScratchFolder home_;
};

TEST_F(FilterCommandTest, SavedProfileIsListedShownAndDeleted)
{
    // With no profiles the list is fully empty, not even a newline.
    EXPECT_EQ(RunOk({"list"}).out, "");

    const ProcessResult saved = RunOk({"set", "web", "--filter-src", "10.0.0.0/8", "--filter-dst", "!192.168.1.5",
                                       "--filter-port", "  ! 80   443 ", "--filter-sport", "1024",
                                       "--filter-proto", "6", "--filter-dir", "1", "--filter-policy", "3 12",
                                       "--summary", "3", "--sort", "0a", "--descending", "--view", "Advanced"});
    EXPECT_THAT(saved.out, HasSubstr("Profile saved\n"));

    EXPECT_EQ(RunOk({"list"}).out, "web\n");
    const std::string shown = RunOk({"show", "web"}).out;
    // The stored form differs from the input. "  ! 80   443 " becomes "!80 443". --sort 0a also
    // sets SortColumn=0. --descending gives SortAscending=0. Summarise and ViewMode carry a
    // comment after the value. PauseOnMatch, which was never given, is 0.
    for (const char* line : {"SrcIPFlt=10.0.0.0/8\n", "DstIPFlt=!192.168.1.5\n", "DstSvcFlt=!80 443\n",
                             "SourcePrtFlt=1024\n", "IPProtFlt=6\n", "OrigIntFlt=1\n", "PolicyIDFlt=3 12\n",
                             "SortFields=0a\n", "SortColumn=0\n", "SortAscending=0\n",
                             "Summarise=3  ; Service/Destination Port\n", "ViewMode=1  ; advanced\n",
                             "PauseOnMatch=0\n"})
        EXPECT_THAT(shown, HasSubstr(line));

    EXPECT_EQ(RunOk({"delete", "web"}).out, "Filter deleted\n");
    EXPECT_EQ(RunOk({"list"}).out, "");

    // Deleting a second time, and showing a deleted profile, both fail with the same message
    // naming the profile.
    const ProcessResult again = Run({"delete", "web"});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_THAT(again.err, HasSubstr("There is no filter profile named \"web\"."));
    const ProcessResult missing = Run({"show", "web"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_THAT(missing.err, HasSubstr("There is no filter profile named \"web\"."));
}

TEST_F(FilterCommandTest, InvalidFilterIsRefusedNamingTheTerm)
{
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    // Each message starts with the field's label. 4294967376 is 2^32 + 80, so a value wrapped to
    // 32 bits would read as 80 and pass; the case requires the full number to be refused.
    const Case cases[] = {
        {{"--filter-src", "10.0.0.0/33"}, "Source IP: value (33) does not seem to be valid subnet mask."},
        {{"--filter-dst", "10.0.0.300"},
         "Destination IP: value (10.0.0.300) does not seem to be valid IP address or subnet."},
        {{"--filter-port", "4294967376"}, "Service/Dest Port: value (4294967376) should not exceed 65535."},
        {{"--filter-sport", "80!443"},
         "Source Port: logical NOT character '!' can optionally only be used once at the start of the line."},
        {{"--filter-proto", "tcp"}, "IP Protocol: characters can only be '!1234567890 '"},
        {{"--filter-policy", "70000"}, "Policy ID: value (70000) should not exceed 65535."},
        {{"--filter-dir", "in"}, "Direction: value (in)"},
        {{"--summary", "9"}, "Summary: value (9)"},
        {{"--sort", "0z"}, "Sort Fields: value (0z)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Every case uses the name "bad" and every case is refused, so the list must still be
        // empty afterwards.
        std::vector<std::string> arguments{"set", "bad"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProcessResult result = Run(arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_THAT(result.out, Not(HasSubstr("Profile saved")));
    }
    EXPECT_EQ(RunOk({"list"}).out, "");

    // Only the option name is checked in the message for an unknown --view word.
    const ProcessResult view = Run({"set", "bad", "--view", "wide"});
    EXPECT_NE(view.exitCode, 0);
    EXPECT_THAT(view.err, HasSubstr("--view"));
    const ProcessResult name = Run({"set", "a/b"});
    EXPECT_NE(name.exitCode, 0);
    EXPECT_THAT(name.err, HasSubstr("Profile name can only be alphanumeric characters, <space>, _ and -"));
    EXPECT_EQ(RunOk({"list"}).out, "");
}

TEST_F(FilterCommandTest, SetOnAnExistingProfileChangesOnlyTheGivenOptions)
{
    RunOk({"set", "web", "--filter-port", "80", "--filter-src", "10.0.0.0/8", "--descending"});
    // The second set empties the port with "", flips the order, and adds pause, but gives no
    // --filter-src, which must keep its earlier value.
    RunOk({"set", "web", "--filter-port", "", "--ascending", "--pause-on-match", "true"});
    const std::string shown = RunOk({"show", "web"}).out;
    EXPECT_THAT(shown, HasSubstr("DstSvcFlt=\n"));
    EXPECT_THAT(shown, HasSubstr("SrcIPFlt=10.0.0.0/8\n"));
    EXPECT_THAT(shown, HasSubstr("SortAscending=1\n"));
    EXPECT_THAT(shown, HasSubstr("PauseOnMatch=1\n"));

    // --ascending and --descending together are refused.
    const ProcessResult both = Run({"set", "web", "--ascending", "--descending"});
    EXPECT_NE(both.exitCode, 0);
}

TEST_F(FilterCommandTest, NewProfileStartsFromTheStartupFilterAndTheDefaultIsMarked)
{
    RunOk({"set", "base", "--filter-proto", "17", "--summary", "1", "--view", "advanced"});
    // The default profile is a global setting, so this call runs the config command directly with
    // the same folders.
    ASSERT_EQ(RunProgram(kCli, {"config", "set", "DefaultSessionFilterProfile", "base"},
                         {{"QM_DATA_DIR", (home_.Path() / "data").string()},
                          {"QM_CONFIG_DIR", (home_.Path() / "config").string()}})
                  .exitCode,
              0);
    EXPECT_EQ(RunOk({"list"}).out, "base  (default)\n");

    RunOk({"set", "other", "--filter-port", "53"});
    const std::string shown = RunOk({"show", "other"}).out;
    EXPECT_THAT(shown, HasSubstr("; Filter profile other\n"));
    EXPECT_THAT(shown, HasSubstr("DstSvcFlt=53\n"));
    EXPECT_THAT(shown, HasSubstr("IPProtFlt=17\n"));  // from the default profile
    // --view was given in lowercase for base, and the new profile inherits the same ViewMode=1
    // that "Advanced" gave.
    EXPECT_THAT(shown, HasSubstr("ViewMode=1"));
    // The configuration file's summary and sort fields replace the default profile's.
    EXPECT_THAT(shown, HasSubstr("Summarise=3*  ; Special - Direction & Service\n"));
    EXPECT_THAT(shown, HasSubstr("SortFields=01\n"));
    // The lookup ignores case: "BASE" finds "base", and the header shows the name as typed, marked
    // as the default.
    EXPECT_THAT(RunOk({"show", "BASE"}).out, HasSubstr("; Filter profile BASE (default)\n"));
}

}  // namespace
