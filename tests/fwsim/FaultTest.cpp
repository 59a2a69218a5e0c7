// The misbehaviour a simulated unit plays on request (--fault), driven in process.

#include <gtest/gtest.h>

#include "FwsimTestSupport.h"
#include "ServeTestSupport.h"
#include "server/FaultPlan.h"

namespace qm::fwsim::testing {
namespace {

// Pairs a simulated unit with the manual clock it reads, so a test can move time forward and see
// time-driven faults without waiting.
struct FaultDevice {
    ManualClock clock;
    std::shared_ptr<const SimulatedDevice> device;
};

FaultDevice WithFaults(Personality personality, std::initializer_list<std::string_view> items,
                       std::size_t sessions = 30)
{
    DeviceOptions options = TestDeviceOptions(personality, sessions);
    // ApplyFault returns a message only when an item is rejected; a rejected item fails the test,
    // but the unit is still built from the items that were accepted.
    for (const std::string_view item : items) EXPECT_FALSE(ApplyFault(item, options.faults).has_value()) << item;
    FaultDevice made;
    made.device = MakeSimulatedDevice(options, made.clock.Clock());
    return made;
}

CliDriver LoggedInFortiGate(const FaultDevice& made)
{
    CliDriver cli(made.device, LoginMode::Authenticated);
    // Drain discards the greeting, so each later Line returns only what that command produced.
    cli.Drain();
    // Switches the console output to standard before any listing is read; the two ends leave the
    // console block and then the global block.
    for (const char* line : {"config global", "config sys console", "set output standard", "end", "end"})
        cli.Line(line);
    return cli;
}

TEST(FaultPlanTest, ParsesNamesAndValuesAndRejectsTheRest)
{
    FaultPlan plan;
    // An empty result means the item was accepted and written into plan.
    EXPECT_FALSE(ApplyFault("drop-after-bytes=4096", plan));
    EXPECT_FALSE(ApplyFault("silent-after-command=3", plan));
    EXPECT_FALSE(ApplyFault("refuse-for=2.5", plan));
    EXPECT_FALSE(ApplyFault("stray-prompt", plan));
    EXPECT_FALSE(ApplyFault("nul-bytes", plan));
    EXPECT_EQ(plan.dropAfterBytes, 4096U);
    EXPECT_EQ(plan.silentAfterCommand, 3);
    EXPECT_DOUBLE_EQ(plan.refuseForSeconds, 2.5);
    // With no value given, stray-prompt keeps its default interval.
    EXPECT_DOUBLE_EQ(plan.strayPromptSeconds, kDefaultStrayPromptSeconds);
    EXPECT_TRUE(plan.nulBytes);
    // Each of these is rejected: a required value left out, a value that is not a number, zero for
    // a command count, a negative time, a value for a fault that takes none, and an unknown name.
    for (const char* bad : {"drop-after-bytes", "drop-after-bytes=x", "silent-after-command=0", "refuse-for=-1",
                            "trickle=1", "no-such-fault"})
        EXPECT_TRUE(ApplyFault(bad, plan).has_value()) << bad;
}

TEST(FaultTest, DropAfterBytesCutsTheListingAndDropsTheConnection)
{
    const FaultDevice made = WithFaults(Personality::FortiGate, {"drop-after-bytes=1000"});
    CliDriver cli = LoggedInFortiGate(made);
    const std::string echo = "diag sys session list\r\n";
    const std::string out = cli.Line("diag sys session list");
    // The reply holds the echoed command and then exactly 1000 bytes of listing, after which the
    // unit drops the session.
    EXPECT_EQ(out.size(), echo.size() + 1000);
    EXPECT_TRUE(cli.Session().Dropped());
}

TEST(FaultTest, SilentAfterCommandAnswersNothingFromThatCommandOn)
{
    const FaultDevice made = WithFaults(Personality::Asa8, {"silent-after-command=2"});
    CliDriver cli(made.device, LoginMode::Authenticated);
    cli.Drain();
    // The first command is still answered in full, prompt included; from the second command on the
    // unit stays quiet, and even an empty line gets no prompt back.
    const std::string first = cli.Line("enable 20");
    EXPECT_NE(first.find("Invalid input"), std::string::npos);
    EXPECT_TRUE(EndsWith(first, "asa5510> "));
    EXPECT_EQ(cli.Line("show version"), "");
    EXPECT_EQ(cli.Line(""), "");
}

TEST(FaultTest, TrickleSendsALineAtATimeAndNeverEnds)
{
    const FaultDevice made = WithFaults(Personality::FortiGate, {"trickle"}, 3);
    CliDriver cli = LoggedInFortiGate(made);
    std::string out = cli.Line("diag sys session list");
    std::size_t lines = CountOf(out, "\n");
    // Two hundred steps of 0.1 s give 20 simulated seconds, and each step may release at most one
    // line.
    for (int step = 0; step < 200; ++step) {
        made.clock.Advance(0.1);
        const std::string more = cli.Drain();
        EXPECT_LE(CountOf(more, "\n"), 1U);
        out += more;
    }
    EXPECT_GT(CountOf(out, "\n"), lines + 150);
    // With only 3 sessions the listing is short, so seeing its total line twice shows that it
    // began again instead of ending.
    EXPECT_GE(CountOf(out, "total session 3"), 2U);  // started over
    // No prompt follows the command, so a reader waiting for one waits forever.
    EXPECT_EQ(out.find("FGT60E # ", out.find("session list")), std::string::npos);
}

TEST(FaultTest, StrayPromptRepeatsThePromptWhileIdle)
{
    const FaultDevice made = WithFaults(Personality::FortiGate, {"stray-prompt=2"});
    CliDriver cli = LoggedInFortiGate(made);
    EXPECT_EQ(cli.Drain(), "");
    // Nothing comes out before the 2 s interval; at 2.5 s exactly one prompt has been repeated, on
    // a new line.
    made.clock.Advance(2.5);
    EXPECT_EQ(cli.Drain(), "\r\nFGT60E # ");
    cli.Type("ge");  // a half-typed line is never interrupted
    made.clock.Advance(5);
    EXPECT_EQ(cli.Drain(), "");
}

struct BannerCase {
    Personality personality;
    LoginMode mode;
};

class TrickyBannerTest : public ::testing::TestWithParam<BannerCase> {};

TEST_P(TrickyBannerTest, BannerHoldsHashGreaterThanAndLogin)
{
    const FaultDevice made = WithFaults(GetParam().personality, {"tricky-banner"});
    CliDriver cli(made.device, GetParam().mode);
    const std::string greeting = cli.Drain();
    // Everything before the greeting's last "#" line end is taken as the banner, which must hold a
    // ">" and a "login:", the marks a client might take for a prompt.
    const std::size_t bannerEnd = greeting.rfind("#\r\n");
    ASSERT_NE(bannerEnd, std::string::npos);
    const std::string banner = greeting.substr(0, bannerEnd);
    EXPECT_NE(banner.find('>'), std::string::npos);
    EXPECT_NE(banner.find("login:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Units, TrickyBannerTest,
                         ::testing::Values(BannerCase{Personality::FortiGate, LoginMode::Telnet},
                                           BannerCase{Personality::FortiGate, LoginMode::Authenticated},
                                           BannerCase{Personality::Asa8, LoginMode::Telnet},
                                           BannerCase{Personality::Pix, LoginMode::Authenticated}));

TEST(FaultTest, NulBytesFollowEveryLineEnd)
{
    const FaultDevice made = WithFaults(Personality::FortiGate, {"nul-bytes"}, 5);
    CliDriver cli = LoggedInFortiGate(made);
    const std::string out = cli.Line("diag sys session list");
    // Each line feed must be followed by a NUL, and with 5 sessions there are more than 5 lines to
    // check.
    EXPECT_EQ(CountOf(out, std::string("\n\0", 2)), CountOf(out, "\n"));
    EXPECT_GT(CountOf(out, "\n"), 5U);
}

TEST(FaultTest, TokenIsAskedAfterThePassword)
{
    const FaultDevice made = WithFaults(Personality::FortiGate, {"token"});
    CliDriver cli(made.device, LoginMode::Telnet);
    cli.Drain();
    cli.Line("admin");
    // After the user name and password the unit asks for a token, and only the token's answer
    // brings the prompt.
    EXPECT_TRUE(EndsWith(cli.Line("secret"), "Token: "));
    EXPECT_TRUE(EndsWith(cli.Line("123456"), "FGT60E # "));
}

}  // namespace
}  // namespace qm::fwsim::testing
