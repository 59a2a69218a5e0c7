// The session filter's text syntax, its validation messages, the parsed form and matching.

#include "session/SessionFilter.h"

#include "config/ConfigurationFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Gives the 32-bit value inet_addr returns, in network byte order, so expected entries can be
// compared with parsed ones byte for byte. Callers pass only well-formed dotted text.
std::uint32_t Ip(const char* text)
{
    return inet_addr(text);
}

// Dereferences the optional from ParseIpAddress without a check, so callers pass only text that
// parses.
IpAddress Address(const char* text)
{
    return *ParseIpAddress(text);
}

// Leading and trailing blanks go and runs of blanks shrink to one. A blank after a '!' vanishes,
// even one inside the text, so "80 ! 443" becomes "80 !443". A '!' with nothing after it leaves
// the empty string.
TEST(SessionFilterTextTest, NormalisingTrimsJoinsBlanksAndDropsALoneNot)
{
    struct Case {
        const char* text;
        const char* normal;
    };
    const Case cases[] = {
        {"  !  80   443 ", "!80 443"},
        {"!", ""},
        {"  !  ", ""},
        {"   ", ""},
        {"80  443", "80 443"},
        {"80 ! 443", "80 !443"},
        {"10.0.0.0/8", "10.0.0.0/8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NormaliseFilterText(c.text), c.normal);
    }
}

// One validator input, the text expected back, and the exact messages in order. An empty message
// list means the validator must return true.
struct ValidationCase {
    const char* text;
    const char* normal;  // the text after validation, valid or not
    std::vector<std::string> messages;
};

// The message is compared whole, including its embedded newline and example line.
const char* const kPortCharacters =
    "Service/Dest Port: characters can only be '!1234567890 '\ne.g. '25' or '!25' or '80 443 110' or '!80 443 110'.";
const char* const kPortNot =
    "Service/Dest Port: logical NOT character '!' can optionally only be used once at the start of the line.";

// Texts are normalised even when they fail. Each bad token adds its own message in text order, so
// one text can give several, as the last two cases show.
TEST(SessionFilterTextTest, NumberListsAreCheckedForCharactersNotAndRange)
{
    // Bounds are inclusive: 0 and 65535 pass and 65536 fails. Leading zeros as in 00080 are
    // accepted. A value too large for 64 bits is reported by its own text as out of range rather
    // than as a character error. A '!' that is inside, doubled or trailing gives the NOT message
    // once.
    const ValidationCase cases[] = {
        {"", "", {}},
        {"  !  80   443 ", "!80 443", {}},
        {"0 65535 00080", "0 65535 00080", {}},
        {"80!443", "80!443", {kPortNot}},
        {"!!80", "!!80", {kPortNot}},
        {"80 !", "80 !", {kPortNot}},
        {"80a", "80a", {kPortCharacters}},  // its token 80 is in range
        {"-1", "-1", {kPortCharacters}},
        {"70000", "70000", {"Service/Dest Port: value (70000) should not exceed 65535."}},
        {"65536", "65536", {"Service/Dest Port: value (65536) should not exceed 65535."}},
        // Would wrap to 80 through a 32-bit conversion.
        {"4294967376", "4294967376", {"Service/Dest Port: value (4294967376) should not exceed 65535."}},
        {"80 70000 99999999999999999999",
         "80 70000 99999999999999999999",
         {"Service/Dest Port: value (70000) should not exceed 65535.",
          "Service/Dest Port: value (99999999999999999999) should not exceed 65535."}},
        {"80a 70000", "80a 70000", {kPortCharacters, "Service/Dest Port: value (70000) should not exceed 65535."}},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        std::vector<std::string> messages;
        // The return value must be true exactly when no message was added.
        EXPECT_EQ(ValidateNumberList(text, kLabelServicePort, messages), c.messages.empty());
        EXPECT_EQ(text, c.normal);
        EXPECT_THAT(messages, ElementsAreArray(c.messages));
    }
}

TEST(SessionFilterTextTest, NumberListMessagesCarryTheirFieldsLabel)
{
    // The label passed in begins each message, so one checker serves source port, protocol and
    // policy ID. 100000 passes the character check and fails only the range check.
    for (const char* label : {kLabelSourcePort, kLabelProtocol, kLabelPolicyId}) {
        std::string text = "100000";
        std::vector<std::string> messages;
        EXPECT_FALSE(ValidateNumberList(text, label, messages));
        EXPECT_THAT(messages, ElementsAre(std::string(label) + ": value (100000) should not exceed 65535."));
    }
}

TEST(SessionFilterTextTest, AddressListsTakeAddressesMasksAndPrefixLengths)
{
    // Lower-case hex letters are listed, yet the upper-case IPv6 case below passes, so letters are
    // checked without regard to case.
    const std::string characters =
        "Source IP: characters can only be '!1234567890abcdef.:/ '\ne.g. '192.168.2.15' or '192.168.2.0/255.255.255.0' "
        "or '!192.168.2.0/24' or '192.168.2.0/24 84.23.56.223' or '2001:db8::/32'.";
    auto badAddress = [](const char* value) {
        return std::string("Source IP: value (") + value + ") does not seem to be valid IP address or subnet.";
    };
    auto badMask = [](const char* value) {
        return std::string("Source IP: value (") + value + ") does not seem to be valid subnet mask.";
    };
    const ValidationCase cases[] = {
        {"10.0.0.0/255.0.0.0 192.168.1.5", "10.0.0.0/255.0.0.0 192.168.1.5", {}},
        {" ! 10.0.0.0/8  10.1.0.0/16 ", "!10.0.0.0/8 10.1.0.0/16", {}},
        {"255.255.255.255", "255.255.255.255", {}},
        {"0.0.0.0/0", "0.0.0.0/0", {}},
        {"1.2.3.4/255.0.255.0", "1.2.3.4/255.0.255.0", {}},  // a mask need not be contiguous
        {"1.2.3.4/32", "1.2.3.4/32", {}},
        {"10.0.0.300", "10.0.0.300", {badAddress("10.0.0.300")}},
        {"10.0.0", "10.0.0", {badAddress("10.0.0")}},
        {"10", "10", {badAddress("10")}},
        {"010.0.0.1", "010.0.0.1", {badAddress("010.0.0.1")}},  // octal to some readers
        {"/8", "/8", {badAddress("")}},
        {"10.0.0.0/33", "10.0.0.0/33", {badMask("33")}},
        {"10.0.0.0/", "10.0.0.0/", {badMask("")}},
        {"10.0.0.0/255.0.0", "10.0.0.0/255.0.0", {badMask("255.0.0")}},
        {"10.0.0.0/8/9", "10.0.0.0/8/9", {badMask("8/9")}},
        {"10.0.0.0/008", "10.0.0.0/008", {badMask("008")}},
        {"1.2.3.4 10.0.0.300/40", "1.2.3.4 10.0.0.300/40", {badAddress("10.0.0.300"), badMask("40")}},
        {"host.example", "host.example", {characters}},
        {"1.2.3.4:80", "1.2.3.4:80", {badAddress("1.2.3.4:80")}},
        // IPv6 terms: an address, an upper-case one, a prefix length up to 128, mixed with IPv4.
        {"2001:db8::/32 fe80::1", "2001:db8::/32 fe80::1", {}},
        {"!2001:DB8::1 10.0.0.0/8", "!2001:DB8::1 10.0.0.0/8", {}},
        {"::/0 ::ffff:10.0.0.1/128", "::/0 ::ffff:10.0.0.1/128", {}},
        {"2001:db8::/129", "2001:db8::/129", {badMask("129")}},
        {"2001:db8::/ffff::", "2001:db8::/ffff::", {badMask("ffff::")}},
        {"2001:db8::/255.255.0.0", "2001:db8::/255.255.0.0", {badMask("255.255.0.0")}},
        {"10.0.0.0/64", "10.0.0.0/64", {badMask("64")}},
        {"2001:db8:::1", "2001:db8:::1", {badAddress("2001:db8:::1")}},
        {"2001:db8::g", "2001:db8::g", {characters}},
        {"10.0.0.1 !10.0.0.2",
         "10.0.0.1 !10.0.0.2",
         {"Source IP: logical NOT character '!' can optionally only be used once at the start of the line."}},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        std::vector<std::string> messages;
        EXPECT_EQ(ValidateAddressList(text, kLabelSourceIP, messages), c.messages.empty());
        EXPECT_EQ(text, c.normal);
        EXPECT_THAT(messages, ElementsAreArray(c.messages));
    }
}

// The test expects only the empty text, 0, 1 and -1 to pass. "01" fails, so the text is compared
// exactly after trimming, not read as a number.
TEST(SessionFilterTextTest, DirectionIsEmptyZeroOrOne)
{
    struct Case {
        const char* text;
        bool valid;
        const char* normal;
    };
    const Case cases[] = {
        {"", true, ""}, {"0", true, "0"}, {" 1 ", true, "1"}, {"-1", true, "-1"},
        {"2", false, "2"}, {"in", false, "in"}, {"01", false, "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        std::vector<std::string> messages;
        EXPECT_EQ(ValidateDirection(text, messages), c.valid);
        EXPECT_EQ(text, c.normal);
        if (c.valid) {
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_THAT(messages, ElementsAre("Direction: value (" + std::string(c.normal) +
                                              ") should be 0 (Inbound), 1 (Outbound) or empty (Both)."));
        }
    }
}

// Validation stops at the first failing field, so its message is the only one. The service port
// comes back normalised, so it is handled before the source IP, and the bad source port after it
// is never reported.
TEST(SessionFilterTextTest, WholeFilterStopsAtTheFirstInvalidFieldInSaveOrder)
{
    SessionFilterRecord filter;
    filter.dstSvcFlt = " 80  443 ";
    filter.srcIPFlt = "10.0.0.0/40";
    filter.sourcePrtFlt = "70000";  // after the source IP: not reached
    std::vector<std::string> messages;
    EXPECT_FALSE(ValidateSessionFilter(filter, messages));
    EXPECT_THAT(messages, ElementsAre("Source IP: value (40) does not seem to be valid subnet mask."));
    EXPECT_EQ(filter.dstSvcFlt, "80 443");
    EXPECT_EQ(filter.srcIPFlt, "10.0.0.0/40");
}

// On bad input the parser returns an empty result and fills the error with the same wording
// validation uses, naming the first bad term. Later tests pass nullptr when no message is wanted.
TEST(SessionFilterTextTest, ParseErrorNamesTheTermAndGivesNoFilter)
{
    SessionFilterRecord filter;
    filter.dstIPFlt = "192.168.1.1 10.0.0.300";
    std::string error;
    EXPECT_FALSE(ParseSessionFilter(filter, &error));
    EXPECT_EQ(error, "Destination IP: value (10.0.0.300) does not seem to be valid IP address or subnet.");

    // Clearing the destination list leaves direction as the only bad field, so the second error
    // must come from it. The reused string is checked only for a substring.
    filter.dstIPFlt.clear();
    filter.origIntFlt = "x";
    EXPECT_FALSE(ParseSessionFilter(filter, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("Direction: value (x)"));
}

TEST(SessionFilterParseTest, AddressTermsBecomeAddressAndMask)
{
    struct Case {
        const char* text;
        bool negated;
        std::vector<FilterIP> entries;
    };
    // A lone '!' parses to an empty list that is not negated, since normalising drops it.
    const Case cases[] = {
        {"10.0.0.0/255.0.0.0 192.168.1.5", false,
         {{Ip("10.0.0.0"), Ip("255.0.0.0")}, {Ip("192.168.1.5"), Ip("255.255.255.255")}}},
        {"!10.0.0.0/8", true, {{Ip("10.0.0.0"), Ip("255.0.0.0")}}},
        {"172.16.5.0/20", false, {{Ip("172.16.5.0"), Ip("255.255.240.0")}}},
        {"1.2.3.4/32 0.0.0.0/0", false, {{Ip("1.2.3.4"), Ip("255.255.255.255")}, {Ip("0.0.0.0"), 0u}}},
        {"1.2.3.4/255.0.255.0", false, {{Ip("1.2.3.4"), Ip("255.0.255.0")}}},
        // Blanks as a configuration file may hold them.
        {"  10.0.0.1   10.0.0.2 ", false, {{Ip("10.0.0.1"), Ip("255.255.255.255")}, {Ip("10.0.0.2"), Ip("255.255.255.255")}}},
        {"", false, {}},
        {"!", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SessionFilterRecord filter;
        filter.srcIPFlt = c.text;
        const auto parsed = ParseSessionFilter(filter, nullptr);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->srcIP.negated, c.negated);
        EXPECT_THAT(parsed->srcIP.entries, ElementsAreArray(c.entries));
        EXPECT_TRUE(parsed->srcIP.ipv6Entries.empty());
        // Only the source list is set, so the two address lists cannot count as the same.
        EXPECT_FALSE(parsed->sameAddressLists);
    }
}

// IPv4 and IPv6 terms go to separate lists, each kept in text order. The IPv6 address is masked
// down to its network. 2001:db8:1:2::5/32 keeps its first 32 bits as 2001:db8::. 2001:db8::ff/121
// clears the low 7 bits of 0xff, leaving 0x80. A bare address gets prefix length 128.
TEST(SessionFilterParseTest, IPv6TermsBecomeNetworkAndPrefixLength)
{
    SessionFilterRecord filter;
    filter.srcIPFlt = "2001:db8:1:2::5/32 10.0.0.0/8 fe80::1 2001:db8::ff/121";
    const auto parsed = ParseSessionFilter(filter, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_THAT(parsed->srcIP.entries, ElementsAre(FilterIP{Ip("10.0.0.0"), Ip("255.0.0.0")}));
    EXPECT_THAT(parsed->srcIP.ipv6Entries,
                ElementsAre(FilterIPv6{Address("2001:db8::"), 32}, FilterIPv6{Address("fe80::1"), 128},
                            FilterIPv6{Address("2001:db8::80"), 121}));
    EXPECT_TRUE(parsed->srcIP.Restricts());
}

// Each numeric field parses into its own list with values in text order. A leading '!' after
// normalising sets negated. An empty direction text leaves direction testing false. With any list
// set, MatchesEverything is false.
TEST(SessionFilterParseTest, NumberListsKeepTextOrderAndNegation)
{
    SessionFilterRecord filter;
    filter.dstSvcFlt = "  !  80   443 ";
    filter.sourcePrtFlt = "1024 0";
    filter.ipProtFlt = "6 17";
    filter.policyIDFlt = "!65535";
    const auto parsed = ParseSessionFilter(filter, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->dstPort.negated);
    EXPECT_THAT(parsed->dstPort.entries, ElementsAre(80u, 443u));
    EXPECT_FALSE(parsed->srcPort.negated);
    EXPECT_THAT(parsed->srcPort.entries, ElementsAre(1024u, 0u));
    EXPECT_THAT(parsed->protocol.entries, ElementsAre(6u, 17u));
    EXPECT_TRUE(parsed->policyId.negated);
    EXPECT_THAT(parsed->policyId.entries, ElementsAre(65535u));
    EXPECT_FALSE(parsed->direction);
    EXPECT_FALSE(parsed->MatchesEverything());
}

TEST(SessionFilterParseTest, SameAddressListsNameTheSameNetworksWithTheSameNegation)
{
    struct Case {
        const char* src;
        const char* dst;
        bool same;
    };
    const Case cases[] = {
        {"10.0.0.0/255.0.0.0", "10.0.0.0/255.0.0.0", true},
        {"10.0.0.0/8", "10.0.0.0/255.0.0.0", true},       // prefix length or mask
        {"10.0.0.1 10.0.0.2", "10.0.0.2 10.0.0.1", true},  // any order
        {"10.1.2.3/8", "10.0.0.0/8", true},                // same network
        {"!10.0.0.0/8", "!10.0.0.0/8", true},
        {"2001:db8::/32 10.0.0.0/8", "10.0.0.0/8 2001:db8:0:1::/32", true},
        {"2001:db8::/32", "2001:db8::/48", false},
        {"2001:db8::/32", "10.0.0.0/8", false},
        {"!10.0.0.0/8", "10.0.0.0/8", false},  // one side excluded, the other required
        {"10.0.0.0/8", "10.0.0.0/16", false},
        {"10.0.0.1", "10.0.0.1 10.0.0.2", false},
        {"", "", false},
        {"10.0.0.1", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " | " + c.dst);
        SessionFilterRecord filter;
        filter.srcIPFlt = c.src;
        filter.dstIPFlt = c.dst;
        const auto parsed = ParseSessionFilter(filter, nullptr);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->sameAddressLists, c.same);
    }
}

// Builds a record to match against, with address text parsed through Address. Defaults give
// protocol 6, outbound direction and policy 1. The braces zero every field not set here.
SessionRecord Session(const char* src, std::int32_t srcPort, const char* dst, std::int32_t dstPort,
                      std::int32_t protocol = 6, std::int32_t direction = kDirectionOutbound, std::uint32_t policy = 1)
{
    SessionRecord s{};
    s.srcAddr = Address(src);
    s.srcPort = srcPort;
    s.dstAddr = Address(dst);
    s.dstPort = dstPort;
    s.protocol = protocol;
    s.direction = direction;
    s.policyId = policy;
    return s;
}

// what labels the trace. shown is the result Matches must give for the session.
struct MatchCase {
    const char* what;
    SessionFilterRecord filter;
    SessionRecord session;
    bool shown;
};

// Fills the seven filter texts in positional order: source IP, destination IP, destination port,
// source port, protocol, direction and policy ID. An empty text sets no limit, as the empty-filter
// cases show.
SessionFilterRecord Filter(const char* src, const char* dst, const char* port = "", const char* sport = "",
                           const char* proto = "", const char* dir = "", const char* policy = "")
{
    SessionFilterRecord f;
    f.srcIPFlt = src;
    f.dstIPFlt = dst;
    f.dstSvcFlt = port;
    f.sourcePrtFlt = sport;
    f.ipProtFlt = proto;
    f.origIntFlt = dir;
    f.policyIDFlt = policy;
    return f;
}

TEST(SessionFilterMatchTest, SessionsPassEveryListTheFilterSets)
{
    const SessionRecord web = Session("192.168.1.1", 40000, "10.1.1.1", 80);
    const SessionRecord inner = Session("10.1.1.2", 40001, "10.1.1.1", 443);
    const SessionRecord outside = Session("192.168.1.1", 40002, "8.8.8.8", 53, 17, kDirectionOutbound, 12);
    // from1 and from10 differ only in the last source byte, 1 against 10. A text-prefix comparison
    // would treat them alike, and matching must tell them apart.
    const SessionRecord from1 = Session("10.1.1.1", 1023, "8.8.8.8", 443, 6, kDirectionInbound, 3);
    const SessionRecord from10 = Session("10.1.1.10", 1023, "8.8.8.8", 443, 6, kDirectionInbound, 3);
    // A merged row holds the kSeveral markers in each numeric field and IpAddress::Several() in
    // both addresses. It passes an empty filter and an exclusion-only port list, but any listed
    // port or policy hides it.
    SessionRecord merged = Session("0.0.0.0", kSeveralSrcPorts, "0.0.0.0", kSeveralDstPorts, kSeveralProtocols,
                                   kSeveralDirections, kSeveralPolicies);
    merged.srcAddr = IpAddress::Several();
    merged.dstAddr = IpAddress::Several();
    // Its two addresses fall under the IPv6 prefixes below and under no IPv4 term, so matching is
    // seen to stay within one address family.
    const SessionRecord v6 = Session("2001:db8:1::10", 40003, "2a02:80:7f::1", 443);

    const MatchCase cases[] = {
        {"empty filter shows all", Filter("", ""), web, true},
        {"empty filter shows a merged row", Filter("", ""), merged, true},
        // Identical lists: either end may be in it.
        {"same lists, destination in", Filter("10.0.0.0/255.0.0.0", "10.0.0.0/255.0.0.0"), web, true},
        {"source list only", Filter("10.0.0.0/255.0.0.0", ""), web, false},
        {"same lists, neither end in", Filter("10.0.0.0/8", "10.0.0.0/8"), outside, false},
        // Identical negated lists: a session touching the networks at either end is left out.
        {"same negated lists, destination in", Filter("!10.0.0.0/8", "!10.0.0.0/8"), web, false},
        {"same negated lists, both in", Filter("!10.0.0.0/8", "!10.0.0.0/8"), inner, false},
        {"same negated lists, neither in", Filter("!10.0.0.0/8", "!10.0.0.0/8"), outside, true},
        // Opposite negation: the lists are independent.
        {"source out, destination in", Filter("!10.0.0.0/8", "10.0.0.0/8"), web, true},
        {"source in, destination in", Filter("!10.0.0.0/8", "10.0.0.0/8"), inner, false},
        {"negated source, that host", Filter("!10.1.1.1", ""), from1, false},
        {"negated source, a host with a longer text", Filter("!10.1.1.1", ""), from10, true},
        {"prefix inside", Filter("10.0.0.0/8", ""), from10, true},
        {"prefix outside", Filter("10.0.0.0/8", ""), web, false},
        {"non-contiguous mask", Filter("", "10.0.0.1/255.0.0.255"), web, true},
        {"port listed", Filter("", "", "80 443"), inner, true},
        {"port not listed", Filter("", "", "80 443"), outside, false},
        {"port excluded", Filter("", "", "!80"), web, false},
        {"other port with exclusion", Filter("", "", "!80"), outside, true},
        {"merged port with exclusion", Filter("", "", "!80"), merged, true},
        {"merged port with a list", Filter("", "", "80"), merged, false},
        {"source port", Filter("", "", "", "1023"), from1, true},
        {"source port not listed", Filter("", "", "", "1023"), web, false},
        {"protocol", Filter("", "", "", "", "17"), outside, true},
        {"protocol not listed", Filter("", "", "", "", "17"), web, false},
        {"inbound wanted", Filter("", "", "", "", "", "0"), from1, true},
        {"inbound wanted, outbound row", Filter("", "", "", "", "", "0"), web, false},
        {"outbound wanted", Filter("", "", "", "", "", "1"), web, true},
        {"direction beginning with minus", Filter("", "", "", "", "", "-1"), from1, true},
        {"policy listed", Filter("", "", "", "", "", "", "3 12"), outside, true},
        {"policy not listed", Filter("", "", "", "", "", "", "3 12"), web, false},
        {"merged policy", Filter("", "", "", "", "", "", "3 12"), merged, false},
        {"all lists together", Filter("10.1.1.1", "8.8.8.8/32", "443", "1023", "6", "0", "3"), from1, true},
        {"all lists, one fails", Filter("10.1.1.1", "8.8.8.8/32", "443", "1023", "6", "1", "3"), from1, false},
        // IPv6 sessions: only IPv6 terms name them, by prefix or as one host.
        {"IPv6 prefix, source in", Filter("2001:db8::/32", ""), v6, true},
        {"IPv6 prefix, an IPv4 session", Filter("2001:db8::/32", ""), web, false},
        {"IPv4 prefix, an IPv6 session", Filter("10.0.0.0/8", ""), v6, false},
        {"negated IPv4 prefix, an IPv6 session", Filter("!10.0.0.0/8", ""), v6, true},
        {"negated IPv6 prefix", Filter("!2001:db8::/32", ""), v6, false},
        {"IPv6 host", Filter("2001:db8:1::10", ""), v6, true},
        {"another IPv6 host", Filter("2001:db8:1::11", ""), v6, false},
        {"IPv6 prefix ending inside a group", Filter("", "2a02:c0::/25"), v6, true},
        {"IPv6 prefix ending inside a group, outside it", Filter("", "2a02:c0::/26"), v6, false},
        {"every IPv6 address, no IPv4 one", Filter("::/0", ""), web, false},
        {"same mixed lists, destination in", Filter("10.0.0.0/8 2a02::/16", "2a02::/16 10.0.0.0/8"), v6, true},
        {"same mixed lists, neither end in", Filter("10.0.0.0/8 2a03::/16", "2a03::/16 10.0.0.0/8"), v6, false},
        {"IPv4 address whose bytes an IPv6 address starts with", Filter("32.1.13.184", ""), v6, false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto parsed = ParseSessionFilter(c.filter, &error);
        // Prints the parse error if the filter text is rejected, before any match is tried.
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(Matches(*parsed, c.session), c.shown);
    }
}

// Contains must give the same answers before and after Index(). Once indexed, values outside 0 to
// 65535, such as -1 and 65536, must not be found.
TEST(SessionFilterMatchTest, NumberListsMatchWithoutTheirIndexToo)
{
    NumberFilterList list;
    list.entries = {80, 65535};
    EXPECT_TRUE(list.Contains(65535));
    EXPECT_FALSE(list.Contains(81));
    list.Index();
    EXPECT_TRUE(list.Contains(80));
    EXPECT_TRUE(list.Contains(65535));
    EXPECT_FALSE(list.Contains(0));
    EXPECT_FALSE(list.Contains(65536));
    EXPECT_FALSE(list.Contains(-1));
}

// A leading digit picks the mode, and 3* is a special code. Trailing characters other than '*' are
// ignored, so 3x reads as 3. Unknown digits, 0, empty text and a leading '*' all give None.
// SummaryChoiceIndex maps the same text to the row of SummaryChoices whose text the list shows.
TEST(SessionFilterCodesTest, SummaryCodesReadAsTheListShowsThem)
{
    struct Case {
        const char* code;
        SummaryMode mode;
        const char* shown;
    };
    const Case cases[] = {
        {"3*", SummaryMode::DirectionAndService, "Special - Direction & Service"},
        {"9", SummaryMode::None, "No summary"},
        {"", SummaryMode::None, "No summary"},
        {"0", SummaryMode::None, "No summary"},
        {"1", SummaryMode::SourceIP, "Source IP"},
        {"2", SummaryMode::DestinationIP, "Destination IP"},
        {"3", SummaryMode::ServicePort, "Service/Destination Port"},
        {"4", SummaryMode::Protocol, "IP Protocol"},
        {"5", SummaryMode::Direction, "Direction"},
        {"6", SummaryMode::PolicyId, "Policy ID"},
        {"7", SummaryMode::SourcePort, "Source Port"},
        {"3x", SummaryMode::ServicePort, "Service/Destination Port"},
        {"*3", SummaryMode::None, "No summary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ReadSummaryCode(c.code), c.mode);
        EXPECT_STREQ(SummaryChoices()[SummaryChoiceIndex(c.code)].text, c.shown);
    }
    // Each mode must survive writing it as a code and reading it back.
    for (const SummaryChoice& choice : SummaryChoices()) EXPECT_EQ(ReadSummaryCode(SummaryCode(choice.mode)), choice.mode);
}

// Command-line checks are exact where reading is lenient: 3x and 33 are refused although 3x reads
// as 3, and 8 and 9 are refused although they read as None. Sort codes are 0 to 9, a and b, lower
// case, with no blanks. Eleven codes pass, and a string of all twelve is refused.
TEST(SessionFilterCodesTest, CommandLineCodesAreCheckedExactly)
{
    for (const char* good : {"", "0", "1", "7", "3*"}) EXPECT_FALSE(SummaryCodeError(good)) << good;
    for (const char* bad : {"8", "9", "3x", "*", "33"}) EXPECT_TRUE(SummaryCodeError(bad)) << bad;

    for (const char* good : {"", "01", "0a", "b", "0123456789a"}) EXPECT_FALSE(SortFieldsError(good)) << good;
    for (const char* bad : {"0c", "A", "0 1", "0123456789ab"}) EXPECT_TRUE(SortFieldsError(bad)) << bad;
}

// The column is the value of the first code, with a and b standing for 10 and 11, so "a0" gives
// 10. Empty text gives kNoSortColumn. SortFieldChoices is indexed by that value.
TEST(SessionFilterCodesTest, SortColumnIsTheFirstCodesValue)
{
    EXPECT_EQ(SortColumnFor(""), kNoSortColumn);
    EXPECT_EQ(SortColumnFor("0a"), 0);
    EXPECT_EQ(SortColumnFor("a0"), 10);
    EXPECT_EQ(SortColumnFor("b"), 11);
    EXPECT_EQ(SortFieldChoices()[10].code, 'a');
    EXPECT_STREQ(SortFieldChoices()[10].text, "Cum. Out Bytes");
}

// Each configuration text lands in its filter field, and sortColumn is derived from sortFields:
// "01" gives 0.
TEST(SessionFilterCodesTest, StartupFilterTakesTheConfigurationValues)
{
    StartupFilterTexts texts;
    texts.srcIP = "10.0.0.0/8";
    texts.service = "80";
    texts.direction = "1";
    texts.summary = "3*";
    texts.sortFields = "01";
    const SessionFilterRecord filter = StartupSessionFilter(texts);
    EXPECT_EQ(filter.srcIPFlt, "10.0.0.0/8");
    EXPECT_EQ(filter.dstSvcFlt, "80");
    EXPECT_EQ(filter.origIntFlt, "1");
    EXPECT_EQ(filter.summarise, "3*");
    EXPECT_EQ(filter.sortFields, "01");
    EXPECT_EQ(filter.sortColumn, 0);
}

}  // namespace
}  // namespace qm
