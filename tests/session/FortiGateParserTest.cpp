// The FortiGate capture parsers, fed with small captures in the firewall's own formats.

#include "session/FirewallPoll.h"
#include "session/FortiGateParser.h"
#include "session/PollRecordSink.h"
#include "session/SessionEngineObserver.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/SessionEngineDoubles.h"

#include <arpa/inet.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

using qm::testing::Address;
using qm::testing::TextOf;
using qm::testing::RecordingObserver;
using qm::testing::RecordingSink;

// ---- Helpers

// The parts of one "diag sys session list" block that the tests vary.
struct BlockSpec {
    // Bytes ahead of the address line; the first number after "dev=" is the originator's
    // interface, and port 5 is the external one in AddInterfaces.
    std::string interfaces = "dev=5->3/3->5 gwy=10.0.0.1/192.168.1.10";  // the rest of the "orgin->sink" line
    std::string addressLine = "hook=post dir=org act=snat 192.168.1.10:51234->8.8.8.8:53(10.0.0.2:61234)";
    // Written into the default statistic line as "org=". With the default dev=5->3 the originator
    // is external, so the parser stores this as bytesIn and the reply count as bytesOut.
    std::uint64_t org = 5234;
    std::uint64_t reply = 60871;
    // Written into the default start line's expire= field, so it has no effect once startLine is
    // set.
    int expire = 3593;
    // The parser reads this as hexadecimal: "0001a2b3" becomes session key 0x0001a2b3 and "77"
    // becomes 0x77. Distinct serials keep blocks apart as separate sessions.
    std::string serial = "0001a2b3";
    std::string startLine;  // replaces the "session info:" line when set
    std::optional<std::string> statisticLine;  // replaces the statistic line; "" leaves it out
    std::string policyLine = "misc=0 policy_id=17 auth_info=0 chk_client_info=0 vd=0";
};

// Builds one block with CRLF line ends, in the listing's line order. Only the start line, the
// statistic line, the interface and address lines, the policy line and the serial come from spec.
// The reply-direction address line and the trailing lines are fixed, so each test varies just what
// it checks.
std::string Block(const BlockSpec& spec)
{
    // An empty startLine means "use the default", so no test can ask for an empty start line.
    // Tests that need a start line without "session info:" pass other text instead.
    const std::string start = spec.startLine.empty()
                                  ? "session info: proto=6 proto_state=01 duration=125 expire=" +
                                        std::to_string(spec.expire) +
                                        " timeout=3600 flags=00000000 socktype=0 sockport=0 av_idx=0 use=4"
                                  : spec.startLine;
    // An empty statisticLine drops both the line and its CRLF, so the block has no statistic line
    // at all. Other text stands in place of the generated "org=N/41/1 reply=M/52/1" line.
    return start +
           "\r\n"
           "origin-shaper=\r\n"
           "reply-shaper=\r\n"
           "per_ip_shaper=\r\n"
           "class_id=0 ha_id=0 policy_dir=0 tunnel=/ vlan_cos=0/255\r\n"
           "state=may_dirty npu synced\r\n" +
           spec.statisticLine.value_or("statistic(bytes/packets/allow_err): org=" + std::to_string(spec.org) +
                                       "/41/1 reply=" + std::to_string(spec.reply) + "/52/1 tuples=2") +
           (spec.statisticLine && spec.statisticLine->empty() ? "" : "\r\n") +
           "tx speed(Bps/kbps): 41/0 rx speed(Bps/kbps): 486/3\r\n"
           "orgin->sink: org pre->post, reply pre->post " +
           spec.interfaces + "\r\n" + spec.addressLine +
           "\r\n"
           "hook=pre dir=reply act=dnat 8.8.8.8:53->10.0.0.2:61234(192.168.1.10:51234)\r\n"
           "pos/(before,after) 0/(0,0), 0/(0,0)\r\n" +
           spec.policyLine +
           "\r\n"
           "serial=" +
           spec.serial +
           " tos=ff/ff app_list=0 app=0 url_cat=0\r\n"
           "dd_type=0 dd_mode=0\r\n"
           "npu_state=0x000c00\r\n";
}

// The command echo and prompt trailer that wrap a captured listing.
constexpr const char* kListEcho = "FGT60D # diag sys session list\r\n\r\n";
// The trailer says "total session 1" however many blocks come between. Tests with several blocks
// still expect every block parsed, so this count is not checked against the blocks.
constexpr const char* kListTotal = "total session 1\r\n\r\nFGT60D # \r\n";

// A complete listing: the echo, each block in order, then the trailer. The live list keeps this
// order, which tests use when they take begin() and std::next(begin()).
std::string SessionList(const std::vector<BlockSpec>& blocks)
{
    std::string text = kListEcho;
    for (const BlockSpec& block : blocks) text += Block(block);
    return text + kListTotal;
}

// A unit whose port 5 ("wan1") is external and port 3 ("internal") is not.
void AddInterfaces(CUnitData& data)
{
    data.SplitExternalInterfaces("wan1, wan2");
    // With port 3 internal and port 5 external, the default block (dev=5->3) reads as inbound, and
    // its org= and reply= counts are swapped.
    data.interfaceTable = {{"internal", kInterfaceInternal, 3}, {"wan1", kInterfaceExternal, 5}};
}

// One session poll over text, tracked with the given elapsed seconds.
class SessionPolls {
public:
    // Hands the recording observer and sink to the context, so every poll's pane text, rights
    // reports and written records can be inspected afterwards.
    SessionPolls()
    {
        AddInterfaces(data);
        context.observer = &observer;
        context.recordSink = &sink;
    }

    // Moves context.now forward by elapsed before parsing. From the start value 1000, a first
    // default poll therefore stamps firstSeen 1005. Each call reads the text through a fresh
    // reader.
    PollParseResult Poll(const std::string& text, std::uint64_t elapsed = 5)
    {
        context.elapsedSeconds = elapsed;
        context.now += static_cast<std::int64_t>(elapsed);
        CaptureLineReader reader = CaptureLineReader::FromText(text);
        return ParseFortiGateSessions(data, reader, context);
    }

    // The single session in the live list. A count other than one is reported as a non-fatal
    // failure.
    const SessionRecord& Only() const
    {
        EXPECT_EQ(data.liveList.size(), 1u);
        return *data.liveList.begin();
    }

    CUnitData data;
    RecordingObserver observer;
    RecordingSink sink;
    // The clock starts at 1000 so that timestamps differ visibly from zero and from the elapsed
    // seconds.
    PollContext context{.now = 1000};
};

// The process-wide debug log of one test, at full detail.
class DebugLogCapture {
public:
    std::string Text() const { return log_.DebugText(); }

    // Counts every occurrence, overlapping ones included, because each search resumes one
    // character past the last hit. Tests pass lines framed by "] " and "\n" so that only whole log
    // lines match.
    int Count(std::string_view line) const
    {
        const std::string text = Text();
        int count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }

private:
    // Declared before log_, so the folder exists when the capture is constructed and is destroyed
    // after it, since members are destroyed in reverse order.
    qm::testing::ScratchFolder folder_;
    qm::testing::LogCapture log_{folder_.Path(), {.mask = qm::testing::kAllLogLevels}};
};

// A folder of capture files for the file variants.
class CaptureFolder {
public:
    CaptureFolder()
    {
        // The folder is named after the running test so that tests never see each other's
        // captures. Anything a previous run left there is removed before use.
        location.folder = std::filesystem::path(::testing::TempDir()) /
                          ("qm_fgcap_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        location.prefix = "4711";
        std::filesystem::remove_all(location.folder);
        std::filesystem::create_directories(location.folder);
    }
    // Removes the folder and every capture written into it, so each test starts without leftovers.
    ~CaptureFolder() { std::filesystem::remove_all(location.folder); }

    void Write(const char* baseName, const std::string& text) const
    {
        // Binary mode writes the CRLF line ends exactly as given, so the parser sees the captures
        // byte for byte.
        std::ofstream(location.PathOf(baseName), std::ios::binary) << text;
    }

    CaptureLocation location;
};

// ---- Session list: one block

TEST(FortiGateSessionsTest, ReadsEveryFieldOfAnOrdinaryBlock)
{
    SessionPolls polls;
    // The default block: TCP, originator on external port 5, source NAT, policy 17, serial
    // 0001a2b3, 5 seconds elapsed.
    const PollParseResult result = polls.Poll(SessionList({BlockSpec{}}));
    ASSERT_EQ(result.outcome, PollOutcome::Parsed);
    EXPECT_EQ(result.sessionsParsed, 1);

    const SessionRecord& s = polls.Only();
    EXPECT_EQ(s.protocol, 6);
    EXPECT_EQ(s.expire, 3593);
    EXPECT_EQ(s.timeout, 3600);
    EXPECT_EQ(s.srcAddr, Address("192.168.1.10"));
    EXPECT_EQ(s.srcPort, 51234);
    EXPECT_EQ(s.dstAddr, Address("8.8.8.8"));
    EXPECT_EQ(s.dstPort, 53);
    EXPECT_EQ(s.policyId, 17u);
    EXPECT_EQ(s.sessionKey, 0x0001a2b3u);
    // 1 because no HA switch line precedes the block. Blocks read through HA management get 0
    // instead.
    EXPECT_EQ(s.plainFortiGate, 1);
    EXPECT_EQ(s.pollsSeen, 1);
    // firstSeen is the clock after this poll's advance: 1000 + 5 = 1005.
    EXPECT_EQ(s.firstSeen, 1005);
    // On the first sighting the base counters equal the current counters, so cumulative totals
    // start at zero.
    EXPECT_EQ(s.baseIn, s.bytesIn);  // totals start at 0
    EXPECT_EQ(s.baseOut, s.bytesOut);

    EXPECT_FALSE(polls.data.suppressRates);
    EXPECT_FALSE(polls.data.haManaged);
    ASSERT_FALSE(polls.observer.pane2.empty());
    EXPECT_EQ(polls.observer.pane2.back(), "");
    ASSERT_FALSE(polls.observer.pane1.empty());
    EXPECT_EQ(polls.observer.pane1.front(), " Cnvt Blk:  0");
    EXPECT_EQ(polls.sink.polls, 1);
    // One written record per parsed session, and one sink poll per successful parse.
    EXPECT_EQ(polls.sink.written.size(), 1u);
}

// The originator's interface decides the direction; an external originator means the
// "org=" count is what came in, so the counters are swapped.
TEST(FortiGateSessionsTest, DirectionAndCounterSwapFollowTheIncomingInterface)
{
    struct Case {
        const char* name;
        std::vector<UnitInterface> interfaces;
        std::string interfaceLine;
        std::int32_t direction;
        std::int32_t inIf;
        std::int32_t outIf;
        bool swapped;
    };
    // The originator's interface is the first number after "dev=", or the second one in the older
    // "oif=" form. It is inbound only when that index is in the table as type 0. An index missing
    // from the table, or any type other than 0 (such as 2), reads as outbound. Without an
    // interface line the indexes stay 0 and the block counts as inbound. A lone "dev=" reads as
    // outbound. "dev=5-" still yields the incoming index 5.
    const Case cases[] = {
        {"from external 5", {{"internal", 1, 3}, {"wan1", 0, 5}}, "dev=5->3/3->5", kDirectionInbound, 5, 3, true},
        {"table without 5", {{"internal", 1, 3}}, "dev=5->3/3->5", kDirectionOutbound, 5, 3, false},
        {"from internal 3", {{"internal", 1, 3}, {"wan1", 0, 5}}, "dev=3->5/5->3", kDirectionOutbound, 3, 5, false},
        {"type 2 is internal", {{"ssl.root", 2, 5}}, "dev=5->3/3->5", kDirectionOutbound, 5, 3, false},
        {"older oif=3/5", {{"internal", 1, 3}, {"wan1", 0, 5}}, "oif=3/5 gwy=10.0.0.1", kDirectionInbound, 5, 3, true},
        {"no interface line", {{"wan1", 0, 5}}, "npu_info=none", kDirectionInbound, 0, 0, true},
        {"dev= at the line end", {{"wan1", 0, 5}}, "dev=", kDirectionOutbound, 0, 0, false},
        {"dev=5- cut short", {{"wan1", 0, 5}}, "dev=5-", kDirectionInbound, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionPolls polls;
        polls.data.interfaceTable = c.interfaces;
        BlockSpec spec;
        spec.interfaces = c.interfaceLine;
        spec.org = 1111;
        spec.reply = 2222;
        // An ASSERT inside the loop ends the whole test, so later cases run only if each earlier
        // case parsed.
        ASSERT_EQ(polls.Poll(SessionList({spec})).outcome, PollOutcome::Parsed);
        const SessionRecord& s = polls.Only();
        EXPECT_EQ(s.direction, c.direction);
        EXPECT_EQ(s.inIfIndex, c.inIf);
        EXPECT_EQ(s.outIfIndex, c.outIf);
        // Swapped means reply= (2222) became bytesOut and org= (1111) became bytesIn.
        EXPECT_EQ(s.bytesOut, c.swapped ? 2222u : 1111u);
        EXPECT_EQ(s.bytesIn, c.swapped ? 1111u : 2222u);
    }
}

TEST(FortiGateSessionsTest, FirstInterfaceFormatSeenHoldsForTheRestOfTheFile)
{
    struct Case {
        const char* first;
        const char* second;
        std::int32_t secondInIf;  // 0: the second block's interface line was ignored
    };
    // Whichever form the first block used holds for the whole file. A later block in the other
    // form gets incoming index 0. A block in the same form is read normally: "oif=4/5" yields
    // incoming index 5.
    const Case cases[] = {
        {"oif=3/5", "dev=5->3/3->5", 0},
        {"dev=5->3/3->5", "oif=3/5", 0},
        {"oif=3/5", "oif=4/5", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        SessionPolls polls;
        BlockSpec first;
        first.interfaces = c.first;
        first.serial = "1";
        BlockSpec second;
        second.interfaces = c.second;
        second.serial = "2";
        // Both blocks are kept even when the second one's interface line is ignored. The format
        // rule costs only the indexes, never the session.
        ASSERT_EQ(polls.Poll(SessionList({first, second})).sessionsParsed, 2);
        ASSERT_EQ(polls.data.liveList.size(), 2u);
        const SessionRecord& one = *polls.data.liveList.begin();
        const SessionRecord& two = *std::next(polls.data.liveList.begin());
        // The first block is always read: "oif=3/5" and "dev=5->3" both give in 5 and out 3.
        EXPECT_EQ(one.inIfIndex, 5);
        EXPECT_EQ(one.outIfIndex, 3);
        EXPECT_EQ(two.inIfIndex, c.secondInIf);
    }
}

// ---- Session list: HA management and dropped blocks

TEST(FortiGateSessionsTest, ThroughHaManagementOnlyCompleteBlocksAreKept)
{
    struct Case {
        const char* name;
        BlockSpec block;
        bool keptThroughHa;
    };
    // Each of these blocks lacks one piece that an HA-managed listing must have: the "->", a ":"
    // before a port, the destination port, or the "session info:" label.
    BlockSpec noArrow;
    noArrow.addressLine = "hook=post dir=org act=snat 192.168.1.10:51234 8.8.8.8:53";
    BlockSpec noColon;
    noColon.addressLine = "hook=post dir=org act=snat 192.168.1.10->8.8.8.8";
    BlockSpec noDestinationPort;
    noDestinationPort.addressLine = "hook=post dir=org act=snat 192.168.1.10:51234->8.8.8.8";
    BlockSpec shortStart;
    shortStart.startLine = "proto=6 expire=20 timeout=3600";
    const Case cases[] = {
        {"complete block", BlockSpec{}, true},
        {"address line without ->", noArrow, false},
        {"address line without :", noColon, false},
        {"destination without :", noDestinationPort, false},
        {"start line without session info:", shortStart, false},
    };
    for (const Case& c : cases) {
        for (const bool managed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (managed ? " through HA" : " plain"));
            SessionPolls polls;
            // The "execute ha manage" line switches the parser to checking the blocks that follow
            // it, and sets haManaged.
            const std::string text = (managed ? "FGT60D $ execute ha manage 1\r\nFGT60D-2 $ " : "") + SessionList({c.block});
            const PollParseResult result = polls.Poll(text);
            ASSERT_EQ(result.outcome, PollOutcome::Parsed);
            EXPECT_EQ(polls.data.haManaged, managed);
            // Plain captures keep every case; through HA management only the complete block
            // survives.
            const bool kept = !managed || c.keptThroughHa;
            EXPECT_EQ(polls.data.liveList.size(), kept ? 1u : 0u);
            EXPECT_EQ(result.sessionsParsed, kept ? 1 : 0);
            if (kept) {
                // HA-managed blocks are marked 0, plain ones 1.
                EXPECT_EQ(polls.Only().plainFortiGate, managed ? 0 : 1);
            }
        }
    }
}

TEST(FortiGateSessionsTest, HaStatisticLineWithoutReplyDropsOnlyThatBlock)
{
    // serial "1" is read as key 1. Replacing " reply=" (7 characters) with " answer=" leaves the
    // statistic line with only its org= count.
    std::string broken = Block(BlockSpec{.serial = "1"});
    const std::size_t reply = broken.find(" reply=");
    broken.replace(reply, 7, " answer=");
    // The HA line has no prompt and there is no list echo or trailer, so the switch is recognised
    // from the line content alone.
    const std::string text = std::string("execute ha manage 1\r\n") + broken + Block(BlockSpec{.serial = "2"});
    SessionPolls polls;
    EXPECT_EQ(polls.Poll(text).sessionsParsed, 1);
    // Only serial 2 survives; the broken block does not spoil its neighbour.
    EXPECT_EQ(polls.Only().sessionKey, 2u);
}

TEST(FortiGateSessionsTest, PrimaryBlocksBeforeTheHaSwitchStayPlainAndSubsidiaryOnesAreChecked)
{
    BlockSpec primary{.serial = "a"};
    BlockSpec subsidiary{.serial = "b"};
    BlockSpec subsidiaryBroken{.serial = "c"};
    subsidiaryBroken.addressLine = "hook=post dir=org act=snat 192.168.1.10";
    // Block a comes before the switch line, blocks b and c after it. Block c's address line has no
    // "->" and no port.
    const std::string text = SessionList({primary}) + "FGT60D # execute ha manage 1\r\n" +
                             SessionList({subsidiary, subsidiaryBroken});
    SessionPolls polls;
    // Block a is kept as plain, b is kept as HA-managed, c is dropped: 2 sessions.
    EXPECT_EQ(polls.Poll(text).sessionsParsed, 2);
    ASSERT_EQ(polls.data.liveList.size(), 2u);
    EXPECT_EQ(polls.data.liveList.begin()->plainFortiGate, 1);
    EXPECT_EQ(std::next(polls.data.liveList.begin())->plainFortiGate, 0);
}

TEST(FortiGateSessionsTest, UnfinishedBlockIsDiscardedByTheNextStart)
{
    std::string text = Block(BlockSpec{.serial = "1"});
    // Cuts the first block from "serial=" to the end, so it never reaches its closing lines.
    text.erase(text.find("serial="));  // the block never ends
    text += Block(BlockSpec{.interfaces = "dev=3->5/5->3", .serial = "2"});
    SessionPolls polls;
    // The second block's "session info:" start discards the unfinished first block.
    EXPECT_EQ(polls.Poll(text).sessionsParsed, 1);
    EXPECT_EQ(polls.Only().sessionKey, 2u);
    // Incoming index 3 comes from the second block's own dev=3->5. No field of the discarded block
    // leaks into the kept session.
    EXPECT_EQ(polls.Only().inIfIndex, 3);
}

// ---- Session list: addresses

TEST(FortiGateSessionsTest, AddressesAreTakenOnlyFromValidIPv4AndIPv6Addresses)
{
    struct Case {
        const char* line;
        const char* src;  // "": none; nullptr: the block is dropped as malformed
        std::int32_t srcPort;
        const char* dst;
        std::int32_t dstPort;
    };
    const Case cases[] = {
        {"hook=pre dir=org act=noop 10.1.1.5:5353->224.0.0.251:5353(0.0.0.0:0)", "10.1.1.5", 5353, "224.0.0.251",
         5353},
        // Neither ":" nor "->": nothing is read past the line.
        {"hook=post dir=org act=snat", "", 0, "", 0},
        {"hook=post dir=org act=snat 192.168.1.10", "192.168.1.10", 0, "", 0},
        // The IPv6 list: the port after the last ":", a blank before the "->" or none, an
        // address beginning with a letter, a bracketed one.
        {"hook=pre dir=org act=noop 2001:db8:1::10:49312 ->2a02:c0::1:443(:::0)", "2001:db8:1::10", 49312,
         "2a02:c0::1", 443},
        {"hook=post dir=org act=snat 2001:db8::1:443->2001:db8::2:80", "2001:db8::1", 443, "2001:db8::2", 80},
        {"hook=pre dir=org act=noop fe80::1:546->[ff02::1:2]:547(:::0)", "fe80::1", 546, "ff02::1:2", 547},
        {"hook=pre dir=org act=noop 2001:db8::ffff:1.2.3.4:80->::1:8080(:::0)", "2001:db8::ffff:102:304", 80, "::1",
         8080},
        // Over-long or mangled tokens never become a (different) address: the block goes.
        {"hook=post dir=org act=snat 1192.168.100.100:80->8.8.8.8:53", nullptr, 0, nullptr, 0},
        {"hook=post dir=org act=snat 192.168.100.1000:80->8.8.8.8:53", nullptr, 0, nullptr, 0},
        {"hook=post dir=org act=snat 10.0.0.256:1->010.0.0.1:2", nullptr, 0, nullptr, 0},
        {"hook=pre dir=org act=noop 2001:db8::zz:80->2001:db8::2:80(:::0)", nullptr, 0, nullptr, 0},
        {"hook=pre dir=org act=noop 2001:db8:1:2:3:4:5:6:7:80->::1:80(:::0)", nullptr, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DebugLogCapture log;
        SessionPolls polls;
        // Another block around it, so a dropped one still leaves a listing.
        polls.Poll(SessionList({BlockSpec{.addressLine = c.line}, BlockSpec{.serial = "77"}}));
        const SessionRecord* s = nullptr;
        for (const SessionRecord& session : polls.data.liveList)
            if (session.sessionKey != 0x77) s = &session;
        if (c.src == nullptr) {
            EXPECT_EQ(s, nullptr);
            // A dropped block is reported in one log line per poll carrying the count, here 1.
            EXPECT_EQ(log.Count("1 session blocks with an address that is no IPv4 or IPv6 address dropped"), 1);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(TextOf(s->srcAddr), c.src);
        EXPECT_EQ(s->srcPort, c.srcPort);
        EXPECT_EQ(TextOf(s->dstAddr), c.dst);
        EXPECT_EQ(s->dstPort, c.dstPort);
        // A kept block must not trigger the address report.
        EXPECT_EQ(log.Count("address that is no IPv4"), 0);
    }
}

// ---- Session list: access control, unreadable captures, tracking

TEST(FortiGateSessionsTest, RefusedSessionCommandChangesNothingAndReportsMissingRights)
{
    SessionPolls polls;
    // Two sessions are tracked before the refused poll, so the test can show that the list is
    // neither added to nor removed from.
    ASSERT_EQ(polls.Poll(SessionList({BlockSpec{.serial = "1"}, BlockSpec{.serial = "2"}})).sessionsParsed, 2);
    const std::vector<SessionRecord> before = polls.sink.written;
    // Drains the reports of the first poll, so the later comparison sees only the refused poll's
    // report.
    TakeEventReports();

    DebugLogCapture log;
    // A fresh observer, so the pane vectors hold only what the refused poll shows.
    polls.observer = RecordingObserver{};
    // A refused command followed by a well-formed block. The refusal must win, so block 3 is not
    // taken in.
    const std::string refused = "FGT60D $ diag sys session list\r\ncommand parse error before 'sys'\r\n"
                                "Command fail. Return code -61\r\n" +
                                Block(BlockSpec{.serial = "3"});
    const PollParseResult result = polls.Poll(refused);

    EXPECT_EQ(result.outcome, PollOutcome::AccessDenied);
    EXPECT_EQ(result.sessionsParsed, 0);
    ASSERT_EQ(polls.data.liveList.size(), 2u);  // nothing added, nothing removed
    EXPECT_EQ(polls.data.liveList.begin()->bytesIn, before[0].bytesIn);
    // A refused poll writes no record; the count stays at the first poll's 1.
    EXPECT_EQ(polls.sink.polls, 1);  // no record for this poll
    EXPECT_EQ(polls.observer.pane2, std::vector<std::string>{" Alert!"});
    EXPECT_EQ(polls.observer.pane1, std::vector<std::string>{" "});
    EXPECT_EQ(polls.observer.rightsReports, 1);
    // Exactly one event report, naming missing read rights.
    EXPECT_EQ(TakeEventReports(), std::vector<std::string>{"FortiGateRO"});
    EXPECT_EQ(log.Count("] FortiGate Access Control problem\n"), 1);
}

TEST(FortiGateSessionsTest, UnreadableCaptureFailsThePollAndKeepsTheLiveList)
{
    CaptureFolder folder;
    folder.Write(kUnitSessionFile, SessionList({BlockSpec{}}));
    SessionPolls polls;
    // ProcessFortiGateSessions reads the session capture from the folder; the first, readable poll
    // tracks one session.
    ASSERT_EQ(ProcessFortiGateSessions(polls.data, folder.location, polls.context).outcome, PollOutcome::Parsed);
    ASSERT_EQ(polls.data.liveList.size(), 1u);

    std::filesystem::remove(folder.location.PathOf(kUnitSessionFile));
    DebugLogCapture log;
    // Set beforehand to show that a failed poll leaves this flag as it was.
    polls.data.suppressRates = true;
    const PollParseResult result = ProcessFortiGateSessions(polls.data, folder.location, polls.context);
    EXPECT_EQ(result.outcome, PollOutcome::CaptureUnreadable);
    EXPECT_EQ(polls.data.liveList.size(), 1u);
    // The session keeps the seen flag of the last good poll. The failed poll does not clear it.
    EXPECT_EQ(polls.Only().seenThisPoll, 1);
    EXPECT_EQ(polls.sink.polls, 1);
    EXPECT_TRUE(polls.data.suppressRates);
    // The observer's second pane states that the capture is missing.
    EXPECT_EQ(polls.observer.pane2.back(), " Capture file missing");
    EXPECT_EQ(log.Count("] Error opening file: " + folder.location.PathOf(kUnitSessionFile).string() + "\n"), 1);
}

// ---- The IPv6 session list

// A block of "diagnose sys session6 list": its own start line, IPv6 addresses, nothing
// translated.
BlockSpec IPv6Block(const char* serial, const char* addressLine)
{
    // An IPv6 block has its own "session6 info:" start line. Interfaces, policy and statistic
    // lines stay the defaults.
    BlockSpec block;
    block.serial = serial;
    block.addressLine = addressLine;
    block.startLine = "session6 info: proto=6 proto_state=01 duration=73 expire=3529 timeout=3600 flags=00000000 "
                      "sockport=0 sockflag=0 use=3";
    return block;
}

std::string IPv6List(const std::vector<BlockSpec>& blocks)
{
    std::string text = "FGT60D # diagnose sys session6 list\r\n\r\n";
    for (const BlockSpec& block : blocks) text += Block(block);
    // Unlike SessionList, the trailer here counts the blocks actually given.
    return text + "total session6 " + std::to_string(blocks.size()) + "\r\n\r\nFGT60D # ";
}

TEST(FortiGateSessionsTest, TheIPv6ListIsTrackedWithTheSessionList)
{
    CaptureFolder folder;
    folder.Write(kUnitSessionFile, SessionList({BlockSpec{}}));
    folder.Write(kUnitSession6File,
                 IPv6List({IPv6Block("b6a9", "hook=pre dir=org act=noop 2001:db8:1::10:49312->2a02:c0::1:443(:::0)"),
                           IPv6Block("b6aa", "hook=pre dir=org act=noop 2001:db8:1::11:49313 ->2a02:c0::1:443(:::0)")}));
    SessionPolls polls;
    PollParseResult result = ProcessFortiGateSessions(polls.data, folder.location, polls.context);
    ASSERT_EQ(result.outcome, PollOutcome::Parsed);
    // One IPv4 session plus two IPv6 sessions. The second IPv6 block has a blank before its "->"
    // and is still read.
    EXPECT_EQ(result.sessionsParsed, 3);
    ASSERT_EQ(polls.data.liveList.size(), 3u);
    EXPECT_EQ(polls.data.liveList.IPv6Count(), 2u);
    EXPECT_EQ(polls.sink.written.size(), 3u) << "one record for both lists";
    // Records come in order, the IPv4 list first and then the IPv6 blocks as listed, so index 1 is
    // the first IPv6 block.
    const SessionRecord& ipv6 = polls.sink.written[1];
    EXPECT_EQ(TextOf(ipv6.srcAddr), "2001:db8:1::10");
    EXPECT_EQ(ipv6.srcPort, 49312);
    EXPECT_EQ(TextOf(ipv6.dstAddr), "2a02:c0::1");
    EXPECT_EQ(ipv6.dstPort, 443);
    EXPECT_EQ(ipv6.sessionKey, 0xb6a9u);
    // Policy 17 comes from the default policy line that the IPv6 blocks share.
    EXPECT_EQ(ipv6.policyId, 17u);

    // A unit that refuses the IPv6 list (or lacks it) is polled on its IPv4 sessions alone.
    folder.Write(kUnitSession6File, "FGT60D # diagnose sys session6 list\r\ncommand parse error before 'session6'\r\n"
                                    "Command fail. Return code -61\r\nFGT60D # ");
    // A refused IPv6 command does not fail the poll: the IPv4 session is polled alone and the IPv6
    // sessions leave the live list.
    result = ProcessFortiGateSessions(polls.data, folder.location, polls.context);
    ASSERT_EQ(result.outcome, PollOutcome::Parsed);
    EXPECT_EQ(result.sessionsParsed, 1);
    EXPECT_EQ(polls.data.liveList.size(), 1u);
    EXPECT_EQ(polls.data.liveList.IPv6Count(), 0u);
    std::filesystem::remove(folder.location.PathOf(kUnitSession6File));
    // With the IPv6 capture gone altogether, the poll still parses on IPv4 alone.
    result = ProcessFortiGateSessions(polls.data, folder.location, polls.context);
    ASSERT_EQ(result.outcome, PollOutcome::Parsed);
    // The IPv4 session has been seen in all three polls.
    EXPECT_EQ(polls.Only().pollsSeen, 3);
    // Neither a refused nor a missing IPv6 list counts as missing rights.
    EXPECT_EQ(polls.observer.rightsReports, 0);
}

// The IPv6 list of a unit managed through HA: "session6 info:" starts its blocks, and the
// primary unit's list is read as its own whatever the session list held.
TEST(FortiGateSessionsTest, TheIPv6ListStandsOnItsOwnAfterAnHaManagedList)
{
    SessionPolls polls;
    // The IPv4 reader carries the HA switch line, so its block is checked and marked HA-managed.
    CaptureLineReader reader = CaptureLineReader::FromText("FGT60D $ execute ha manage 1\r\n" + SessionList({BlockSpec{}}));
    // This block has no "->". In an HA-managed IPv4 listing it would be dropped.
    BlockSpec incomplete = IPv6Block("c2", "hook=pre dir=org act=noop 2001:db8::3:1000(:::0)");  // no "->"
    CaptureLineReader ipv6 = CaptureLineReader::FromText(
        IPv6List({IPv6Block("c1", "hook=pre dir=org act=noop 2001:db8::1:1000->2001:db8::2:80(:::0)"), incomplete}));
    // The IPv6 reader is passed separately. Its blocks are read without the HA checks, so the
    // incomplete block is kept.
    const PollParseResult result = ParseFortiGateSessions(polls.data, reader, polls.context, &ipv6);
    ASSERT_EQ(result.outcome, PollOutcome::Parsed);
    // 1 IPv4 plus 2 IPv6 sessions = 3.
    EXPECT_EQ(result.sessionsParsed, 3);
    EXPECT_TRUE(polls.data.haManaged);
    ASSERT_EQ(polls.data.liveList.IPv6Count(), 2u);
    for (const SessionRecord& s : polls.data.liveList)
        if (s.srcAddr.IsIPv6()) EXPECT_EQ(s.plainFortiGate, 1) << "read as the primary unit's own";
}

TEST(FortiGateSessionsTest, TwoPollsGiveRatesFromCounterGrowthOverElapsedSeconds)
{
    SessionPolls polls;
    // Inbound (from external port 5, counters swapped) and outbound (from internal port 3).
    polls.Poll(SessionList({BlockSpec{.org = 1000, .reply = 20000, .expire = 3600, .serial = "1"},
                            {.interfaces = "dev=3->5/5->3", .org = 500, .reply = 700, .serial = "2"},
                            {.serial = "3"}}));
    ASSERT_EQ(polls.data.liveList.size(), 3u);
    polls.Poll(SessionList({BlockSpec{.org = 6000, .reply = 45000, .expire = 3590, .serial = "1"},
                            {.interfaces = "dev=3->5/5->3", .org = 1500, .reply = 703, .serial = "2"}}),
               5);

    // Serial 3 is missing from the second listing, so it leaves the live list.
    ASSERT_EQ(polls.data.liveList.size(), 2u);  // serial 3 vanished
    const SessionRecord& inbound = *polls.data.liveList.begin();
    EXPECT_EQ(inbound.sessionKey, 1u);
    // Inbound swaps the counters, so bytesOut is reply=: (45000 − 20000) / 5 s = 5000. Likewise
    // rateIn is (6000 − 1000) / 5 = 1000.
    EXPECT_EQ(inbound.rateOut, 5000u);  // reply 20000 -> 45000
    EXPECT_EQ(inbound.rateIn, 1000u);   // org 1000 -> 6000
    // Expected set once expire= fell from 3600 to 3590 between the polls.
    EXPECT_EQ(inbound.expiring, 1);
    EXPECT_EQ(inbound.pollsSeen, 2);
    // Cumulative out counts from the first sighting: 45000 − 20000 = 25000.
    EXPECT_EQ(CumulativeOut(inbound), 25000u);
    const SessionRecord& outbound = *std::next(polls.data.liveList.begin());
    // Outbound keeps org= as bytesOut: (1500 − 500) / 5 = 200.
    EXPECT_EQ(outbound.rateOut, 200u);
    // Integer division: 3 bytes over 5 seconds gives 0.
    EXPECT_EQ(outbound.rateIn, 0u);  // 3 bytes over 5 seconds
    EXPECT_EQ(polls.sink.polls, 2);
    EXPECT_EQ(polls.sink.written.size(), 2u);
}

TEST(FortiGateSessionsTest, FileOfOnlyNoiseEndsThePollWithEverySessionGone)
{
    SessionPolls polls;
    polls.Poll(SessionList({BlockSpec{}}));
    ASSERT_EQ(polls.data.liveList.size(), 1u);
    // A listing with no blocks is still a valid listing. The poll succeeds and every tracked
    // session ends.
    const PollParseResult result = polls.Poll("FGT60D # diag sys session list\r\ntotal session 0\r\n");
    EXPECT_EQ(result.outcome, PollOutcome::Parsed);
    EXPECT_TRUE(polls.data.liveList.empty());
    EXPECT_EQ(polls.sink.polls, 2);
}

TEST(FortiGateSessionsTest, MalformedLinesReadAsZerosWithoutReadingPastTheText)
{
    // Fragments without proper block structure: empty values, non-numbers, overflowing numbers,
    // and "->" or ":" with nothing after. Each must parse without reading past the text, and any
    // session it yields carries no address other than none or 0.
    const char* texts[] = {
        "timeout=",
        "timeout=\nstatistic\nhook= dir=org\ndev=\noif=\npolicy_id\nserial=",
        "session info: proto= expire= timeout=\nhook=dir=org->\npolicy_id=\nserial=zz",
        "timeout=99999999999999999999 proto=-5\nstatistic org=99999999999999999999999 reply=-1\nserial=fffffffff",
        "timeout=1\nhook= dir=org 1:\nserial=1\ntimeout=2\nhook= dir=org 2->\nserial=2",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        SessionPolls polls;
        const PollParseResult result = polls.Poll(text);
        EXPECT_EQ(result.outcome, PollOutcome::Parsed);
        for (const SessionRecord& s : polls.data.liveList) {
            EXPECT_TRUE(s.srcAddr.IsNone() || s.srcAddr.IPv4() == 0);
            EXPECT_TRUE(s.dstAddr.IsNone() || s.dstAddr.IPv4() == 0);
        }
    }
    SessionPolls polls;
    // Every value on these lines is out of range or negative. The "dev=3" line makes the block end
    // in a known state.
    polls.Poll("timeout=99999999999999999999 proto=-5\nstatistic org=99999999999999999999999 reply=-1\n"
               "dev=3\nserial=fffffffff\n");
    // An over-long timeout is clamped to the largest 32-bit signed value, 2147483647.
    EXPECT_EQ(polls.Only().timeout, 2147483647);
    // A negative protocol is kept as read.
    EXPECT_EQ(polls.Only().protocol, -5);
    // Counts beyond 64 bits or below zero are no counts: unread, not saturated nor taken for 0.
    EXPECT_EQ(polls.Only().bytesOut, 0u);
    EXPECT_EQ(polls.Only().bytesIn, 0u);
    EXPECT_EQ(polls.Only().countsUnread, kInCountUnread | kOutCountUnread);
    // Nine hex digits overflow 32 bits; the key is clamped to 0xFFFFFFFF.
    EXPECT_EQ(polls.Only().sessionKey, 0xFFFFFFFFu);
}

// ---- Counts that cannot be read, malformed ports, padded lines, junk

TEST(FortiGateSessionsTest, BlockWithoutReadableCountsKeepsItsSessionAndItsCounters)
{
    struct Case {
        const char* note;
        std::optional<std::string> statisticLine;
        std::uint8_t unread;  // as parsed: both counters, or the reply count only
    };
    // Three ways to lose the counts: no statistic line, counts beyond 64 bits or negative, or only
    // the reply count not a number. The last case still reads org=1005000 as the outbound count.
    const Case cases[] = {
        {"no statistic line", "", kInCountUnread | kOutCountUnread},
        {"counts beyond 64 bits", "statistic(bytes/packets/allow_err): org=99999999999999999999/1/1 reply=-7/1/1",
         kInCountUnread | kOutCountUnread},
        {"reply count no number", "statistic(bytes/packets/allow_err): org=1005000/1/1 reply=abc/1/1", kInCountUnread},
    };
    // An inside originator: "org=" is the outbound count, "reply=" the inbound one.
    const std::string outbound = "dev=3->5/5->3 gwy=10.0.0.1/192.168.1.10";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        SessionPolls polls;
        // The first reading: out 1,000,000, in 2,000,000.
        polls.Poll(SessionList({BlockSpec{.interfaces = outbound, .org = 1000000, .reply = 2000000}}));
        polls.Poll(SessionList({BlockSpec{.interfaces = outbound, .statisticLine = c.statisticLine}}));
        const SessionRecord& unreadPoll = polls.Only();
        EXPECT_EQ(unreadPoll.pollsSeen, 2);
        // The second poll cannot read the in count, so bytesIn keeps its first value while the
        // session itself stays tracked.
        EXPECT_EQ(unreadPoll.bytesIn, 2000000u) << "the unread poll moves no counter";
        EXPECT_EQ(unreadPoll.bytesOut, (c.unread & kOutCountUnread) ? 1000000u : 1005000u);
        // The third poll comes 5 seconds after the second, 10 seconds after the first.
        polls.Poll(SessionList({BlockSpec{.interfaces = outbound, .org = 1010000, .reply = 2020000}}));
        const SessionRecord& s = polls.Only();
        // The in rate spans the 10 seconds since the last readable count: (2,020,000 − 2,000,000)
        // / 10 = 2000.
        EXPECT_EQ(s.rateIn, 2000u) << "20,000 bytes over the 10 seconds since the reading";
        EXPECT_EQ(CumulativeIn(s), 20000u);
        // Out is 1000 either way: (1,010,000 − 1,000,000) / 10 when the second poll read nothing,
        // or (1,010,000 − 1,005,000) / 5 when it read org=.
        EXPECT_EQ(s.rateOut, 1000u);
        EXPECT_EQ(CumulativeOut(s), 10000u);
    }
}

TEST(FortiGateSessionsTest, PortsOutOfRangeDropTheBlockAndAreToldOncePerPoll)
{
    // Source port 65536 is above the range and target port −53 below it; each drops its block.
    const std::string badSource = "hook=post dir=org act=snat 192.168.1.10:65536->8.8.8.8:53(10.0.0.2:61234)";
    const std::string badTarget = "hook=post dir=org act=snat 192.168.1.11:5000->8.8.8.8:-53(10.0.0.2:61234)";
    // An org= count that is no number marks the count unread but keeps the block.
    const std::string unreadable = "statistic(bytes/packets/allow_err): org=x/1/1 reply=1/1/1";
    DebugLogCapture log;
    SessionPolls polls;
    const PollParseResult result = polls.Poll(SessionList({
        BlockSpec{.addressLine = badSource, .serial = "1"},
        BlockSpec{.addressLine = badTarget, .serial = "2"},
        BlockSpec{.serial = "3"},
        BlockSpec{.serial = "4", .statisticLine = unreadable},
        BlockSpec{.serial = "5", .statisticLine = unreadable},
    }));
    // Serials 3, 4 and 5 remain. The two bad-port blocks are dropped.
    EXPECT_EQ(result.sessionsParsed, 3);
    EXPECT_EQ(polls.data.liveList.size(), 3u);
    // Each kind of problem is logged once per poll with its count, not once per block.
    EXPECT_EQ(log.Count("] ProcessFortiGateSessions: 2 session blocks with a port outside 0-65535 dropped\n"), 1);
    EXPECT_EQ(log.Count("] ProcessFortiGateSessions: 2 session blocks with a byte count that is no number within "
                        "64 bits\n"),
              1);
}

TEST(FortiGateSessionsTest, PaddedAndLongLinesAreReadWhole)
{
    // Through HA management the start line must name "session info:", padded or not.
    BlockSpec padded{.serial = "1"};
    // Doubled blanks and tabs, including between "session" and "info:", still satisfy the HA
    // start-line check.
    padded.startLine = "session  info:\tproto=6  proto_state=01 duration=125 expire=20\ttimeout=3600 use=4";
    // A UTM policy's profiles push the policy number far past character 500.
    BlockSpec longPolicy{.serial = "2"};
    // The policy id stands about 900 characters into the line and must still be found.
    longPolicy.policyLine = "misc=0 " + std::string(900, 'p') + " policy_id=44 auth_info=0 vd=0";
    SessionPolls polls;
    polls.Poll("FGT60D $ execute ha manage 1\r\n" + SessionList({padded, longPolicy}));
    ASSERT_EQ(polls.data.liveList.size(), 2u);
    for (const SessionRecord& s : polls.data.liveList) {
        EXPECT_EQ(s.protocol, 6);
        // Key 2 carries policy 44 from the long line; key 1 keeps the default 17.
        EXPECT_EQ(s.policyId, s.sessionKey == 2 ? 44u : 17u);
        // The padded start line's expire=20 is read; the long-policy block keeps the default 3593.
        EXPECT_EQ(s.expire, s.sessionKey == 1 ? 20 : 3593);
    }
}

TEST(FortiGateSessionsTest, CaptureWithoutAListingFailsThePollAndKeepsTheLiveList)
{
    // Binary bytes, a run of NULs and empty text hold no listing. An echo with "total session 0"
    // does count as a listing.
    const struct Case {
        const char* note;
        std::string text;
        PollOutcome outcome;
    } cases[] = {
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), PollOutcome::NoListing},
        {"NUL bytes", std::string(8192, '\0'), PollOutcome::NoListing},
        {"empty", "", PollOutcome::NoListing},
        {"an idle firewall", "FGT60D # diag sys session list\r\n\r\ntotal session 0\r\n\r\nFGT60D # ",
         PollOutcome::Parsed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        DebugLogCapture log;
        SessionPolls polls;
        // Each case first tracks one session so that the effect of the second poll shows.
        polls.Poll(SessionList({BlockSpec{}}));
        const PollParseResult result = polls.Poll(c.text);
        EXPECT_EQ(result.outcome, c.outcome);
        const bool failed = c.outcome != PollOutcome::Parsed;
        // A failed poll keeps the live list and writes no record; an empty listing ends the
        // session and is recorded.
        EXPECT_EQ(polls.data.liveList.size(), failed ? 1u : 0u);
        EXPECT_EQ(polls.sink.polls, failed ? 1 : 2);
        // The failure is logged once and names the session capture file.
        EXPECT_EQ(log.Count("] Capture file UnitSession.txt holds no session listing: the poll failed\n"),
                  failed ? 1 : 0);
    }
}

// ---- System status

TEST(FortiGateSystemTest, VersionLineGivesModelFirmwareAndBuild)
{
    struct Case {
        const char* line;
        const char* model;
        const char* firmware;
        const char* build;
    };
    // The model is the first word after "Version:", the firmware the second word up to its ",".
    // The build is the digits after "build" up to the next ",", or "9999" if none follows. A
    // single word gives the placeholder model and firmware. Long values are cut: model to 19
    // characters, firmware to 9, build to 4.
    const Case cases[] = {
        {"Version: FortiGate-60D v5.2.3,build0670,150812 (GA)", "FortiGate-60D", "v5.2.3", "0670"},
        {"Version: FortiGate-60F v7.2.5,build1517,230606 (GA.F)", "FortiGate-60F", "v7.2.5", "1517"},
        {"Version:    FortiGate-100D v6.0.4,build0231", "FortiGate-100D", "v6.0.4", "9999"},  // no "," after build
        {"Version: FortiGate-60D", "Model Error", "99.9", ""},                           // one word
        {"Version: FortiGate-60D,build0670,", "Model Error", "99.9", "0670"},
        {"Version: FortiGate-60D v5.2.3", "FortiGate-60D", "v5.2.3", ""},
        {"Version: FortiGate-3000D-POE-Extra v5.2.10-interim,build12345,x", "FortiGate-3000D-POE", "v5.2.10-i", "1234"},
        {"Version: FortiWiFi-60E v6.4.8,build1914,,", "FortiWiFi-60E", "v6.4.8", "1914"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CUnitData data;
        CaptureLineReader reader = CaptureLineReader::FromText(std::string(c.line) + "\r\n");
        ParseFortiGateSystem(data, reader, "10.0.0.1");
        EXPECT_EQ(FixedText(data.unit.liveModel), c.model);
        EXPECT_EQ(FixedText(data.unit.liveFirmware), c.firmware);
        EXPECT_EQ(FixedText(data.unit.liveBuild), c.build);
    }
}

constexpr const char* kSystemStatus =
    "FGT60D # get system status\r\n"
    "Version: FortiGate-60D v5.2.3,build0670,150812 (GA)\r\n"
    "Virus-DB: 16.00560(2012-10-19 08:31)\r\n"
    "IPS-DB: 6.00741(2015-12-01 02:30)\r\n"
    "Serial-Number: FGT60D4615012345\r\n"
    "BIOS version: 04000024\r\n"
    "Log hard disk: Available\r\n"
    "Hostname:  Branch-Office-FW extra\r\n"
    "Operation Mode: NAT\r\n"
    "Current virtual domain: root\r\n"
    "Current HA mode: a-a, master\r\n"
    "System time: Mon Jun  1 10:00:00 2015\r\n";

TEST(FortiGateSystemTest, StatusGivesSerialHostNameAndHaModeAndLogsTheSummary)
{
    CaptureFolder folder;
    folder.Write(kUnitSystemFile, kSystemStatus);
    DebugLogCapture log;
    CUnitData data;
    // The address passed in is stored as the configured address. The return value reports that the
    // status capture was read.
    ASSERT_TRUE(ProcessFortiGateSystem(data, folder.location, "fw.example.net"));
    EXPECT_EQ(FixedText(data.unit.liveSerial), "FGT60D4615012345");
    // Only the first word after "Hostname:" is kept, so " extra" is dropped.
    EXPECT_EQ(FixedText(data.unit.hostName), "Branch-Office-FW");
    // "Current HA mode: a-a, master" sets the active-active flag.
    EXPECT_EQ(data.unit.haActiveActive, 1);
    EXPECT_EQ(FixedText(data.unit.configuredAddress), "fw.example.net");
    EXPECT_EQ(log.Count("] Model line <Version: FortiGate-60D v5.2.3,build0670,150812 (GA)>\n"), 1);
    EXPECT_EQ(log.Count("] FortiGate Version data FortiGate-60D, v5.2.3 0670, FGT60D4615012345, Branch-Office-FW\n"),
              1);
}

// Each login identifies the unit afresh: a unit that left its active-active cluster, or
// whose status could not be read, is no longer polled as a cluster.
TEST(FortiGateSystemTest, ClusterStateIsDerivedAgainAtEveryIdentification)
{
    // The status capture with its HA mode changed to "standalone".
    const std::string standalone = [] {
        std::string text = kSystemStatus;
        text.replace(text.find("a-a, master"), 11, "standalone");
        return text;
    }();
    const std::string subsidiary = "<1>     Subsidary unit FGT60D4615099999\r\n";
    struct Case {
        const char* note;
        std::optional<std::string> status;  // nullopt: no status capture
        std::string ttl;
        std::uint8_t ha;
        const char* subsidiaryUnit;
    };
    // The second identification decides the state afresh. Active-active needs both an "a-a" status
    // and a subsidiary line in the timeout capture. A missing status clears it too. The subsidiary
    // unit comes from the timeout capture alone, so a stale member line still sets it even on a
    // standalone unit.
    const Case cases[] = {
        {"still a cluster", kSystemStatus, subsidiary, 1, "1"},
        {"left the cluster", standalone, "Default timeout=3600\r\n", 0, ""},
        {"status unreadable", std::nullopt, subsidiary, 0, "1"},
        {"standalone, a stale member line", standalone, subsidiary, 0, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        CaptureFolder folder;
        CUnitData data;
        FirewallParseSettings settings;  // a FortiGate
        // The first identification sets up a cluster, asserted below, so each case starts from
        // active-active.
        folder.Write(kUnitSystemFile, kSystemStatus);
        folder.Write(kUnitTtlFile, subsidiary);
        IdentifyUnit(data, folder.location, settings);
        ASSERT_EQ(data.unit.haActiveActive, 1);

        // The status capture is removed first, so a nullopt case leaves no status capture at all.
        std::filesystem::remove(folder.location.PathOf(kUnitSystemFile));
        if (c.status) folder.Write(kUnitSystemFile, *c.status);
        folder.Write(kUnitTtlFile, c.ttl);
        IdentifyUnit(data, folder.location, settings);  // the reconnect's login
        EXPECT_EQ(data.unit.haActiveActive, c.ha);
        // The unit number inside "<1>" is stored as "1". Without a member line it is cleared to
        // "".
        EXPECT_EQ(FixedText(data.unit.subsidiaryUnit), c.subsidiaryUnit);
    }
}

TEST(FortiGateSystemTest, LongValuesAreCutToTheirFields)
{
    CUnitData data;
    const std::string serial(200, 'S');
    const std::string host(60, 'h');
    CaptureLineReader reader =
        CaptureLineReader::FromText("Serial-Number: " + serial + "\nHostname: " + host + " tail\n");
    ParseFortiGateSystem(data, reader, "");
    // A 200-character serial keeps its first 127 characters.
    EXPECT_EQ(FixedText(data.unit.liveSerial), serial.substr(0, 127));
    // A 60-character host name keeps its first 39 characters; " tail" is dropped as a second word.
    EXPECT_EQ(FixedText(data.unit.hostName), host.substr(0, 39));
    // No HA mode line, so active-active stays 0.
    EXPECT_EQ(data.unit.haActiveActive, 0);
}

TEST(FortiGateSystemTest, MissingCaptureKeepsTheFieldsAndStillLogsTheSummary)
{
    CaptureFolder folder;
    DebugLogCapture log;
    CUnitData data;
    SetFixedText(data.unit.liveModel, "FortiGate-80C");
    // With no status capture the call returns false and leaves the model as it was.
    EXPECT_FALSE(ProcessFortiGateSystem(data, folder.location, "10.1.1.1"));
    EXPECT_EQ(FixedText(data.unit.liveModel), "FortiGate-80C");
    // The configured address is stored even when the capture is missing.
    EXPECT_EQ(FixedText(data.unit.configuredAddress), "10.1.1.1");
    // The summary is logged anyway, with empty fields for values never read.
    EXPECT_EQ(log.Count("] FortiGate Version data FortiGate-80C,  , , \n"), 1);
}

TEST(FortiGateSystemTest, LinesLongerThanTheOld500ByteBufferAreReadWhole)
{
    // What each parser needs stands past character 500 of its line.
    const std::string padding(600, ' ');
    CUnitData data;
    CaptureLineReader system =
        CaptureLineReader::FromText("Version: FortiGate-60D v5.2.3," + padding + ",build0670,150812 (GA)\n");
    ParseFortiGateSystem(data, system, "");
    EXPECT_EQ(FixedText(data.unit.liveBuild), "0670");

    CaptureLineReader ttl = CaptureLineReader::FromText("protocol=6 port=22" + padding + "timeout=7200\n");
    // Each "protocol= port= timeout=" line becomes one entry in the timeout table.
    ParseFortiGateTTL(data, ttl);
    ASSERT_EQ(data.ttlTable.entries.size(), 1u);
    EXPECT_EQ(data.ttlTable.entries[0].timeout, 7200);

    CaptureLineReader interfaces =
        CaptureLineReader::FromText("if=port1\tfamily=00 type=1" + padding + "index=7\n");
    ParseFortiGateInterfaceList(data, interfaces);
    ASSERT_EQ(data.interfaceTable.size(), 1u);
    EXPECT_EQ(data.interfaceTable[0].index, 7);
    EXPECT_EQ(FixedText(data.interfaceTable[0].name), "port1");
}

// ---- Session timeouts

constexpr const char* kTtlCapture =
    "FGT60D (global) # diag sys session ttl\r\n"
    "list session timeout:\r\n"
    "Default timeout=3600\r\n"
    "protocol=6 port=22 timeout=7200\r\n"
    "protocol=17 port=53 timeout=30\r\n"
    "FGT60D (global) # execute ha manage ?\r\n"
    "<id>    please input peer box index.\r\n"
    "<1>     Subsidary unit FGT60D4615099999\r\n";

TEST(FortiGateTtlTest, ReadsDefaultTimeoutEntriesAndSubsidiaryUnit)
{
    CaptureFolder folder;
    folder.Write(kUnitTtlFile, kTtlCapture);
    CUnitData data;
    data.unit.haActiveActive = 1;
    // A stale entry, to show that parsing replaces the table rather than appending to it.
    data.ttlTable.entries = {{1, 1, 1}};
    ASSERT_TRUE(ProcessFortiGateTTL(data, folder.location));
    EXPECT_EQ(data.ttlTable.defaultTimeout, 3600);
    ASSERT_EQ(data.ttlTable.entries.size(), 2u);  // replaced, not appended
    EXPECT_EQ(data.ttlTable.entries[0].protocol, 6);
    EXPECT_EQ(data.ttlTable.entries[0].port, 22);
    EXPECT_EQ(data.ttlTable.entries[0].timeout, 7200);
    EXPECT_EQ(data.ttlTable.entries[1].timeout, 30);
    // The unit number in "<1>" becomes the subsidiary unit "1".
    EXPECT_EQ(FixedText(data.unit.subsidiaryUnit), "1");
    // Active-active stays set because the capture names a subsidiary unit.
    EXPECT_EQ(data.unit.haActiveActive, 1);
}

TEST(FortiGateTtlTest, ActiveActiveSurvivesOnlyWithASubsidiaryUnit)
{
    struct Case {
        const char* capture;
        std::uint8_t haBefore;
        std::uint8_t haAfter;
    };
    // Without a subsidiary line the flag is cleared; with one it is kept. A subsidiary line alone
    // never sets a flag that was 0.
    const Case cases[] = {
        {"Default timeout=3600\r\n", 1, 0},
        {"<1>     Subsidary unit FGT60D4615099999\r\n", 1, 1},
        {"<1>     Subsidary unit FGT60D4615099999\r\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture);
        CUnitData data;
        data.unit.haActiveActive = c.haBefore;
        CaptureLineReader reader = CaptureLineReader::FromText(c.capture);
        ParseFortiGateTTL(data, reader);
        EXPECT_EQ(data.unit.haActiveActive, c.haAfter);
    }
}

TEST(FortiGateTtlTest, MissingCaptureChangesNothing)
{
    CaptureFolder folder;
    CUnitData data;
    data.unit.haActiveActive = 1;
    data.ttlTable.defaultTimeout = 42;
    // A missing capture returns false and leaves the flag and the default timeout as they were.
    EXPECT_FALSE(ProcessFortiGateTTL(data, folder.location));
    EXPECT_EQ(data.unit.haActiveActive, 1);
    EXPECT_EQ(data.ttlTable.defaultTimeout, 42);
}

// ---- Interface list

constexpr const char* kInterfaceCapture =
    "FGT60D (root) # diagnose netlink interface list\r\n"
    "if=lo family=00 type=772 index=1 mtu=16436 link=0 master=0\r\n"
    "ref=3 state=start present fw_flags=0 flags=up loopback run\r\n"
    "\r\n"
    "if=internal family=00 type=1 index=3 mtu=1500 link=0 master=0\r\n"
    "if=wan1 family=00 type=1 index=5 mtu=1500 link=0 master=0\r\n"
    "if=Wan2 family=00 type=1 index=6 mtu=1500 link=0 master=0\r\n"
    "if=a-very-long-interface-name family=00 type=1 index=40 mtu=1500\r\n"
    "FGT60D (root) # end\r\n";

TEST(FortiGateInterfaceListTest, TypesComeFromTheExternalNamesAndEveryEntryIsLogged)
{
    CaptureFolder folder;
    folder.Write(kUnitInterfaceFile, kInterfaceCapture);
    DebugLogCapture log;
    CUnitData data;
    // External names are matched without regard to case, so "Wan2" is external through "wan2".
    data.SplitExternalInterfaces("wan1, wan2");
    // A stale entry, to show that the capture replaces the whole table.
    data.interfaceTable = {{"old", 0, 9}};
    ASSERT_TRUE(ProcessFortiGateInterfaceList(data, folder.location));

    struct Expected {
        const char* name;
        std::int32_t type;
        std::int32_t index;
    };
    // "lo" is listed although its lines carry other fields. Names not in the external list are
    // internal. The long name is cut to 15 characters.
    const Expected expected[] = {
        {"lo", kInterfaceInternal, 1},
        {"internal", kInterfaceInternal, 3},
        {"wan1", kInterfaceExternal, 5},
        {"Wan2", kInterfaceExternal, 6},
        {"a-very-long-int", kInterfaceInternal, 40},
    };
    ASSERT_EQ(data.interfaceTable.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(FixedText(data.interfaceTable[i].name), expected[i].name);
        EXPECT_EQ(data.interfaceTable[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(data.interfaceTable[i].index, expected[i].index) << expected[i].name;
    }
    // Each entry is logged with type 0 for external and 1 for internal.
    EXPECT_EQ(log.Count("] Interfaces: Index=5, Name=wan1, Type=0\n"), 1);
    EXPECT_EQ(log.Count("] Interfaces: Index=3, Name=internal, Type=1\n"), 1);
    // One log line for each of the 5 interfaces.
    EXPECT_EQ(log.Count("] Interfaces: "), 5);
    // Lookups by index use the new table: index 5 is wan1, which is external.
    EXPECT_EQ(data.InterfaceTypeByIndex(5), kInterfaceExternal);
}

TEST(FortiGateInterfaceListTest, MissingCaptureLeavesTheTableEmpty)
{
    CaptureFolder folder;
    CUnitData data;
    data.interfaceTable = {{"wan1", 0, 5}};
    // A missing capture returns false and clears the table, even though it held an entry.
    EXPECT_FALSE(ProcessFortiGateInterfaceList(data, folder.location));
    EXPECT_TRUE(data.interfaceTable.empty());
}

}  // namespace
}  // namespace qm
