// The simulated units' dialogues, driven in process: login texts per personality, the
// pager, the FortiGate session filter, live counters, echo and line ends, the transcript.

#include <gtest/gtest.h>

#include "FwsimTestSupport.h"
#include "ServeTestSupport.h"

namespace qm::fwsim::testing {
namespace {

// Builds a device from a personality, a session count, a clock and a fault plan; a test that needs
// to move time creates its own ManualClock, keeps it and passes it in.
std::shared_ptr<const SimulatedDevice> Device(Personality personality, std::size_t sessions = 40,
                                              const ManualClock& clock = {}, FaultPlan faults = {})
{
    DeviceOptions options = TestDeviceOptions(personality, sessions);
    options.faults = faults;
    return MakeSimulatedDevice(options, clock.Clock());
}

// Logs a FortiGate in over Telnet; returns the driver at the "#" prompt.
CliDriver FortiGateAtPrompt(std::shared_ptr<const SimulatedDevice> device)
{
    // Drain reads the greeting up to the login prompt, so the next Line answers the name question.
    CliDriver cli(std::move(device), LoginMode::Telnet);
    cli.Drain();
    cli.Line("admin");
    cli.Line("secret");
    return cli;
}

// Sets the console output to standard (no pager), as the monitor does after login.
void OutputStandard(CliDriver& cli)
{
    // Two ends are needed: the first leaves the console settings and the second leaves the global
    // context.
    cli.Line("config global");
    cli.Line("config sys console");
    cli.Line("set output standard");
    cli.Line("end");
    cli.Line("end");
}

TEST(FortiGateCliTest, TelnetLoginAsksNameAndPasswordAndShowsThePrompt)
{
    CliDriver cli(Device(Personality::FortiGate), LoginMode::Telnet);
    // The login prompt carries the unit's hostname.
    EXPECT_TRUE(EndsWith(cli.Drain(), "FGT60E login: "));
    EXPECT_EQ(cli.Line("admin"), "admin\r\nPassword: ");  // the name echoes, the password will not
    const std::string after = cli.Line("secret");
    // The password must not be echoed anywhere in the reply.
    EXPECT_EQ(after.find("secret"), std::string::npos);
    EXPECT_TRUE(EndsWith(after, "\r\nFGT60E # "));
}

TEST(FortiGateCliTest, WrongPasswordAsksForTheLoginAgainAndThirdFailureEnds)
{
    CliDriver cli(Device(Personality::FortiGate), LoginMode::Telnet);
    cli.Drain();
    // Each wrong password prints "Login incorrect"; the first two attempts return to the login
    // prompt, and the third closes the session instead.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        cli.Line("admin");
        const std::string answer = cli.Line("wrong");
        EXPECT_NE(answer.find("Login incorrect"), std::string::npos);
        EXPECT_EQ(EndsWith(answer, "FGT60E login: "), attempt < 3);
    }
    EXPECT_TRUE(cli.Session().Finished());
}

TEST(FortiGateCliTest, ContextsShowInThePrompt)
{
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate));
    // Each config or edit command names its context in parentheses; end climbs one level, and
    // quitting the pager with q stays in the current context.
    EXPECT_TRUE(EndsWith(cli.Line("config vdom"), "FGT60E (vdom) # "));
    EXPECT_TRUE(EndsWith(cli.Line("edit root"), "FGT60E (root) # "));
    const std::string page = cli.Line("diagnose netlink interface list");
    EXPECT_NE(page.find("if="), std::string::npos);
    // The pager is on after login, so the interface list stops at --More--.
    EXPECT_TRUE(EndsWith(page, "--More-- "));
    EXPECT_TRUE(EndsWith(cli.Type("q"), "FGT60E (root) # "));
    EXPECT_TRUE(EndsWith(cli.Line("end"), "FGT60E # "));
    EXPECT_TRUE(EndsWith(cli.Line("config global"), "FGT60E (global) # "));
    EXPECT_TRUE(EndsWith(cli.Line("config sys console"), "FGT60E (console) # "));
    EXPECT_TRUE(EndsWith(cli.Line("end"), "FGT60E (global) # "));
    EXPECT_TRUE(EndsWith(cli.Line("end"), "FGT60E # "));
}

TEST(FortiGateCliTest, UnknownCommandNamesTheFirstWordNotUnderstood)
{
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate));
    // The error names the first word the parser could not place: the whole unknown first word, or
    // "bogus" once "diag sys" has been accepted.
    EXPECT_NE(cli.Line("frobnicate now").find("command parse error before 'frobnicate'"), std::string::npos);
    EXPECT_NE(cli.Line("diag sys bogus").find("command parse error before 'bogus'"), std::string::npos);
}

TEST(FortiGateCliTest, PagerStopsTheListingUntilOutputIsStandard)
{
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate, 30));
    std::string paged = cli.Line("diag sys session list");
    EXPECT_TRUE(EndsWith(paged, "--More-- "));
    // The line with the total comes only at the end of the listing, so its absence, even after q,
    // shows the listing was cut off.
    EXPECT_EQ(paged.find("total session"), std::string::npos);
    paged = cli.Type("q");  // quits the listing: back at the prompt
    EXPECT_TRUE(EndsWith(paged, "FGT60E # "));
    EXPECT_EQ(paged.find("total session"), std::string::npos);

    // The same steps as OutputStandard, which turn the pager off.
    cli.Line("config global");
    cli.Line("config sys console");
    cli.Line("set output standard");
    cli.Line("end");
    cli.Line("end");
    const std::string full = cli.Line("diag sys session list");
    EXPECT_EQ(full.find("--More--"), std::string::npos);
    const FortiGateListing listing = ReadFortiGateListing(full);
    EXPECT_TRUE(EndsWith(full, "FGT60E # "));
    // The IPv6 sessions are in their own list; the two hold every session.
    const FortiGateListing ipv6 = ReadFortiGateListing(cli.Line("diagnose sys session6 list"));
    // In each list, total must equal the number of session blocks printed.
    EXPECT_EQ(listing.blocks.size(), listing.total);
    EXPECT_EQ(ipv6.blocks.size(), ipv6.total);
    EXPECT_GT(ipv6.total, 0U);
    // The IPv4 and IPv6 totals together must equal the 30 sessions the device was built with.
    EXPECT_EQ(listing.total + ipv6.total, 30U);
}

TEST(FortiGateCliTest, SpacePagesOnToTheEnd)
{
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate, 5));
    std::string all = cli.Line("diag sys session list");
    // Each space shows the next page; the cap of 100 pages stops the loop even if the prompt never
    // comes.
    for (int page = 0; page < 100 && !EndsWith(all, "FGT60E # "); ++page) all += cli.Type(" ");
    EXPECT_EQ(ReadFortiGateListing(all).total, 5U);
}

TEST(FortiGateCliTest, SessionFilterRestrictsTheListing)
{
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate, 300));
    OutputStandard(cli);
    const FortiGateListing all = ReadFortiGateListing(cli.Line("diag sys session list"));
    // After this filter, every listed block must carry proto 17.
    cli.Line("diagnose sys session filter proto 17");
    const FortiGateListing udp = ReadFortiGateListing(cli.Line("diag sys session list"));
    EXPECT_LT(udp.blocks.size(), all.blocks.size());
    EXPECT_GT(udp.blocks.size(), 0U);
    // The filtered total counts only the matching sessions, not the whole table.
    EXPECT_EQ(udp.total, udp.blocks.size());
    for (const FortiGateBlock& block : udp.blocks) EXPECT_EQ(block.proto, 17U);
    // The monitor's own reset: a port nobody uses, then clear.
    cli.Line("diagnose sys session filter sport 51287");
    // With no arguments the filter command prints the active filter, here a source range of one
    // port.
    EXPECT_NE(cli.Line("diagnose sys session filter").find("source port: 51287-51287"), std::string::npos);
    cli.Line("diagnose sys session filter clear");
    // After clear, the listing is back to the unfiltered total.
    EXPECT_EQ(ReadFortiGateListing(cli.Line("diag sys session list")).total, all.total);
    // A port that is not a number is a parse error naming the bad token.
    EXPECT_NE(cli.Line("diagnose sys session filter dport x").find("command parse error before 'x'"),
              std::string::npos);
}

TEST(FortiGateCliTest, CountersGrowWithTimeBetweenListings)
{
    ManualClock clock;
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate, 200, clock));
    OutputStandard(cli);
    const FortiGateListing before = ReadFortiGateListing(cli.Line("diag sys session list"));
    // With no time passing, a second listing shows the same number of sessions.
    EXPECT_EQ(ReadFortiGateListing(cli.Line("diag sys session list")).blocks.size(), before.blocks.size());
    // Advancing the shared clock by 10 lets the traffic counters move before the next listing.
    clock.Advance(10);
    const FortiGateListing after = ReadFortiGateListing(cli.Line("diag sys session list"));
    std::map<std::uint32_t, std::uint64_t> bytesBefore;
    for (const FortiGateBlock& block : before.blocks)
        if (block.statisticLines == 1) bytesBefore[block.serial] = block.orgBytes + block.replyBytes;
    int grown = 0;
    int fell = 0;
    for (const FortiGateBlock& block : after.blocks) {
        const auto it = bytesBefore.find(block.serial);
        if (it == bytesBefore.end() || block.statisticLines == 0) continue;
        // Counters only grow, but for one that started again from zero now and then.
        if (block.orgBytes + block.replyBytes > it->second) ++grown;
        if (block.orgBytes + block.replyBytes < it->second) ++fell;
    }
    EXPECT_GT(grown, 0);
    // Up to two counters may fall, since one occasionally starts again from zero.
    EXPECT_LE(fell, 2);
}

TEST(FortiGateCliTest, ReadOnlyAccountHasTheUserPromptAndNoSessionList)
{
    FaultPlan faults;
    // With a read-only account the prompt ends in $ instead of #, and the session list is refused
    // at "sys".
    faults.readOnly = true;
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate, 10, {}, faults));
    const std::string answer = cli.Line("diag sys session list");
    EXPECT_NE(answer.find("command parse error before 'sys'"), std::string::npos);
    EXPECT_TRUE(EndsWith(answer, "FGT60E $ "));
}

TEST(FortiGateCliTest, AccessBannerWaitsForTheKeyA)
{
    FaultPlan faults;
    faults.accessBanner = true;
    faults.autoBackup = true;
    // Authenticated mode starts past the name and password, so the access banner is the first
    // thing shown.
    CliDriver cli(Device(Personality::FortiGate, 10, {}, faults), LoginMode::Authenticated);
    EXPECT_TRUE(EndsWith(cli.Drain(), "(Press 'a' to accept):"));
    // Typing "a" alone, with no line end, accepts the banner; the auto backup notice then comes
    // before the prompt.
    const std::string after = cli.Type("a");
    EXPECT_NE(after.find("Auto backup config"), std::string::npos);
    EXPECT_TRUE(EndsWith(after, "FGT60E # "));
}

TEST(FortiGateCliTest, HaClusterListsTheSubsidiaryAndSwitchesToIt)
{
    FaultPlan faults;
    faults.haActiveActive = true;
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate, 10, {}, faults));
    OutputStandard(cli);
    EXPECT_NE(cli.Line("get system status").find("Current HA mode: a-a,"), std::string::npos);
    EXPECT_NE(cli.Line("execute ha manage ?").find("<1>     Subsidary unit "), std::string::npos);
    const std::string switched = cli.Line("execute ha manage 1");
    // Managing unit 1 switches to the subsidiary, whose prompt is the host with -2 and a $; exit
    // returns to the primary's # prompt.
    EXPECT_TRUE(EndsWith(switched, "FGT60E-2 $ "));
    EXPECT_TRUE(EndsWith(cli.Line("exit"), "FGT60E # "));
}

TEST(CliSessionTest, EveryLineEndGetsOnePromptAndTypeAheadWaits)
{
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate));
    // CR NUL, CR LF, lone LF and lone CR each end one line.
    const std::string answer = cli.Type(std::string("\r\0", 2) + "\r\n\n\r");
    // Four line ends give four prompts: the NUL after a CR and the LF after a CR do not end a
    // second line.
    EXPECT_EQ(CountOf(answer, "FGT60E # "), 4U);
    // Two commands in one packet: the second is read after the first has answered.
    OutputStandard(cli);
    const std::string both = cli.Type("get system status\r\nfoo\r\n");
    // The output order shows the typed-ahead "foo" was read only after the status output was
    // complete.
    EXPECT_LT(both.find("System time:"), both.find("foo\r\ncommand parse error"));
}

TEST(CliSessionTest, BackspaceErasesTheLastCharacter)
{
    CliDriver cli = FortiGateAtPrompt(Device(Personality::FortiGate));
    // DEL erases one character: the echo backs up, blanks the x and backs up again, leaving "get",
    // which " system status" then completes.
    EXPECT_EQ(cli.Type("getx\x7f"), "getx\b \b");
    EXPECT_NE(cli.Line(" system status").find("Hostname: FGT60E"), std::string::npos);
}

// Per personality: the prompt host, whether login asks for a username, and the text printed for a
// bad login.
struct CiscoCase {
    Personality personality;
    std::string_view host;
    bool asksUsername;
    std::string_view badLoginText;
};

class CiscoLoginTest : public ::testing::TestWithParam<CiscoCase> {};

TEST_P(CiscoLoginTest, TelnetLoginEnableAndTheirFailureTexts)
{
    const CiscoCase& c = GetParam();
    CliDriver cli(Device(c.personality), LoginMode::Telnet);
    const std::string greeting = cli.Drain();
    // A Pix asks only for a password; the other units ask for a username first.
    EXPECT_TRUE(EndsWith(greeting, c.asksUsername ? "Username: " : "Password: "));
    if (c.asksUsername) cli.Line("admin");
    const std::string refused = cli.Line("nope");
    EXPECT_NE(refused.find(c.badLoginText), std::string::npos) << refused;
    if (c.asksUsername) cli.Line("admin");
    const std::string banner = cli.Line("secret");
    EXPECT_NE(banner.find("Type help or '?' for a list of available commands."), std::string::npos);
    EXPECT_TRUE(EndsWith(banner, std::string(c.host) + "> "));

    EXPECT_TRUE(EndsWith(cli.Line("enable"), "Password: "));
    // Three wrong enable passwords: the first two ask again, and the third denies and returns to
    // the unprivileged > prompt.
    EXPECT_NE(cli.Line("wrong").find("Invalid password\r\nPassword: "), std::string::npos);
    cli.Line("wrong");
    const std::string denied = cli.Line("wrong");
    EXPECT_NE(denied.find("Access denied."), std::string::npos);
    EXPECT_TRUE(EndsWith(denied, std::string(c.host) + "> "));
    // "enable 15" asks for the password again, and "enablepw" then reaches the privileged #
    // prompt.
    cli.Line("enable 15");
    EXPECT_TRUE(EndsWith(cli.Line("enablepw"), std::string(c.host) + "# "));

    const std::string invalid = cli.Line("show bogus");
    EXPECT_NE(invalid.find("ERROR: % Invalid input detected at '^' marker."), std::string::npos);
    // The caret sits under "bogus", after the prompt and "show ".
    const std::size_t caretLine = invalid.find("\r\n") + 2;
    // The caret's offset into the line after the echo is the host, two characters for "# ", then
    // five for "show "; for asa5510 that is 7 + 2 + 5 = 14.
    EXPECT_EQ(invalid.find('^', caretLine) - caretLine, std::string(c.host).size() + 2 + 5);
}

INSTANTIATE_TEST_SUITE_P(Personalities, CiscoLoginTest,
                         ::testing::Values(CiscoCase{Personality::Asa8, "asa5510", true, "% Login invalid"},
                                           CiscoCase{Personality::Asa7, "asa5510", true, "% Login invalid"},
                                           CiscoCase{Personality::Pix, "pixfirewall", false, "Invalid password"},
                                           CiscoCase{Personality::Fwsm, "fwsm", true, "% Login invalid"}));

TEST(CiscoCliTest, PagerAndNamesAndConnectionFilter)
{
    CliDriver cli(Device(Personality::Asa8, 60), LoginMode::Authenticated);
    EXPECT_TRUE(EndsWith(cli.Drain(), "asa5510> "));
    cli.Line("enable");
    cli.Line("enablepw");
    const std::string paged = cli.Line("show conn all detail long");
    // The Cisco pager marker differs from FortiGate's and ends the reply with no trailing blank.
    EXPECT_TRUE(EndsWith(paged, "<--- More --->"));
    EXPECT_TRUE(EndsWith(cli.Type("q"), "asa5510# "));
    // Sending both turns the pager off here; PixHasNoTerminalPager shows that a Pix takes only "no
    // pager".
    cli.Line("no pager");
    cli.Line("terminal pager 0");
    const std::string config = cli.Line("show running");
    EXPECT_EQ(config.find("<--- More --->"), std::string::npos);
    EXPECT_NE(config.find("\r\nname "), std::string::npos);
    const std::string all = cli.Line("show conn all detail long");
    // Lines of all five protocols together must equal the 60 sessions the device was built with.
    EXPECT_EQ(CountOf(all, "\r\nTCP ") + CountOf(all, "\r\nUDP ") + CountOf(all, "\r\nICMP ") +
                  CountOf(all, "\r\nESP ") + CountOf(all, "\r\nGRE "),
              60U);
    // The protocol filter must leave UDP lines and drop every TCP line.
    const std::string udp = cli.Line("show conn all detail long protocol udp");
    EXPECT_EQ(CountOf(udp, "\r\nTCP "), 0U);
    EXPECT_GT(CountOf(udp, "\r\nUDP "), 0U);
}

TEST(CiscoCliTest, PixHasNoTerminalPager)
{
    CliDriver cli(Device(Personality::Pix), LoginMode::Authenticated);
    cli.Drain();
    cli.Line("enable");
    cli.Line("enablepw");
    // A Pix rejects "terminal pager" but accepts "no pager" and stays at the privileged prompt.
    EXPECT_NE(cli.Line("terminal pager 0").find("Invalid input"), std::string::npos);
    EXPECT_TRUE(EndsWith(cli.Line("no pager"), "pixfirewall# "));
}

TEST(CiscoCliTest, AutoEnableAndEnableUsername)
{
    FaultPlan faults;
    faults.autoEnable = true;
    // With autoEnable the login lands straight at the privileged # prompt.
    CliDriver privileged(Device(Personality::Asa8, 5, {}, faults), LoginMode::Authenticated);
    EXPECT_TRUE(EndsWith(privileged.Drain(), "asa5510# "));

    // Faults are reset so that only enableAsksUsername applies to the second device.
    faults = {};
    faults.enableAsksUsername = true;
    CliDriver cli(Device(Personality::Asa8, 5, {}, faults), LoginMode::Authenticated);
    cli.Drain();
    EXPECT_TRUE(EndsWith(cli.Line("enable"), "Username: "));
    EXPECT_TRUE(EndsWith(cli.Line("admin"), "Password: "));
    EXPECT_TRUE(EndsWith(cli.Line("enablepw"), "asa5510# "));
}

TEST(TranscriptTest, RecordsLinesMasksSecretsAndCountsDestructiveCommands)
{
    const auto device = Device(Personality::FortiGate);
    CliDriver cli = FortiGateAtPrompt(device);
    cli.Line("diagnose sys session filter sport 51287");
    cli.Line("diagnose sys session clear");
    cli.Line("config global");
    cli.Line("config sys console");
    cli.Line("set output standard");
    // Entries follow the order typed: name, masked password, filter, then clear at index 3.
    const std::vector<TranscriptEntry> entries = device->transcript->Entries();
    ASSERT_GE(entries.size(), 7U);
    EXPECT_EQ(entries[0].line, "admin");
    // The six-letter password is recorded as eight asterisks, so the entry does not give away its
    // length.
    EXPECT_EQ(entries[1].line, "********");
    EXPECT_EQ(entries[3].line, "diagnose sys session clear");
    // The context is the prompt without its trailing blank.
    EXPECT_EQ(entries[3].context, "FGT60E #");
    EXPECT_EQ(entries[3].impact, CommandImpact::Destructive);
    // Only the clear counts as destructive, not the filter, and "set output standard" is the one
    // configuration change.
    EXPECT_EQ(device->transcript->DestructiveCount(), 1);
    EXPECT_EQ(device->transcript->ConfigChangeCount(), 1);

    const auto cisco = Device(Personality::Asa8);
    CliDriver asa(cisco, LoginMode::Authenticated);
    asa.Drain();
    asa.Line("enable");
    asa.Line("enablepw");
    asa.Line("clear conn all");
    // Each device keeps its own transcript, so the ASA counts its own single destructive clear.
    EXPECT_EQ(cisco->transcript->DestructiveCount(), 1);
}

TEST(CliSessionTest, ExecRunsOneCommandWithoutPromptOrPager)
{
    const auto device = Device(Personality::FortiGate, 50);
    std::size_t total = 0;
    for (const char* command : {"diag sys session list", "diagnose sys session6 list"}) {
        // Each command gets a fresh session; Pull is called until it returns zero, which drains
        // all output.
        auto session = MakeCliSession(device, 1);
        session->RunCommand(command);
        std::string out;
        char buffer[65536];
        while (const std::size_t count = session->Pull(buffer, sizeof buffer)) out.append(buffer, count);
        EXPECT_TRUE(session->Finished());
        // A single exec command shows neither the pager nor a prompt, and the session ends after
        // it.
        EXPECT_EQ(out.find("--More--"), std::string::npos);
        EXPECT_EQ(out.find("FGT60E #"), std::string::npos);
        total += ReadFortiGateListing(out).total;
    }
    EXPECT_EQ(total, 50U) << "the IPv4 and IPv6 lists together";
}

}  // namespace
}  // namespace qm::fwsim::testing
