// Addresses as sessions hold them: what is read as an IPv4 or IPv6 address, the texts shown
// and written for them, and the splitting of an address from its port.

#include "session/IpAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <optional>
#include <string>

namespace qm {
namespace {

TEST(IpAddressTest, ReadsIPv4AndIPv6AddressesAndNothingElse)
{
    struct Case {
        const char* text;
        AddressKind kind;  // None: not an address
        const char* shown;  // the text made for it
    };
    const Case cases[] = {
        {"192.0.2.1", AddressKind::IPv4, "192.0.2.1"},
        {"0.0.0.0", AddressKind::IPv4, "0.0.0.0"},
        {"255.255.255.255", AddressKind::IPv4, "255.255.255.255"},
        {"2001:db8::5", AddressKind::IPv6, "2001:db8::5"},
        // Units print other forms of one address: the text shown is the shortest (RFC 5952).
        {"2001:DB8:0:0:0:0:0:5", AddressKind::IPv6, "2001:db8::5"},
        {"2001:0db8:0000:0001:0000:0000:0000:0001", AddressKind::IPv6, "2001:db8:0:1::1"},
        {"2001:db8:0:0:1:0:0:1", AddressKind::IPv6, "2001:db8::1:0:0:1"},  // the first of two equal runs
        {"2001:db8:1:1:1:1:0:1", AddressKind::IPv6, "2001:db8:1:1:1:1:0:1"},  // one zero group stays
        {"::", AddressKind::IPv6, "::"},
        {"::1", AddressKind::IPv6, "::1"},
        {"fe80::2e0:b6ff:fe01:3b7a", AddressKind::IPv6, "fe80::2e0:b6ff:fe01:3b7a"},
        {"::ffff:192.0.2.1", AddressKind::IPv6, "::ffff:192.0.2.1"},
        {"64:ff9b::192.0.2.1", AddressKind::IPv6, "64:ff9b::c000:201"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", AddressKind::IPv6,
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"", AddressKind::None, ""},
        {"...", AddressKind::None, ""},
        {"010.0.0.1", AddressKind::None, ""},  // octal to some readers
        {"10.0.0.256", AddressKind::None, ""},
        {"10.0.0", AddressKind::None, ""},
        {"1192.168.100.100", AddressKind::None, ""},
        {"2001:db8:::1", AddressKind::None, ""},
        {"2001:db8::g", AddressKind::None, ""},
        {"1:2:3:4:5:6:7:8:9", AddressKind::None, ""},
        {"[2001:db8::5]", AddressKind::None, ""},  // brackets are the caller's to take off
        {"fe80::1%eth0", AddressKind::None, ""},
        {" 2001:db8::5", AddressKind::None, ""},
        {"2001:db8::5 ", AddressKind::None, ""},
        {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255:1", AddressKind::None, ""},
        {"server1", AddressKind::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<IpAddress> address = ParseIpAddress(c.text);
        if (c.kind == AddressKind::None) {
            EXPECT_FALSE(address.has_value());
            continue;
        }
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->Kind(), c.kind);
        EXPECT_EQ(FormatAddress(*address).View(), c.shown);
        EXPECT_EQ(ParseIpAddress(c.shown), address) << "the text made reads back as the same address";
    }
}

TEST(IpAddressTest, AnIPv4AddressIsItsNumberAndOtherKindsAreNone)
{
    const IpAddress ipv4 = *ParseIpAddress("192.0.2.1");
    EXPECT_EQ(ipv4.IPv4(), ::inet_addr("192.0.2.1"));
    EXPECT_EQ(IpAddress::FromIPv4(::inet_addr("192.0.2.1")), ipv4);
    // Every kind but IPv4 gives the number 0, so "several" filters and sorts as 0.0.0.0 did.
    EXPECT_EQ(ParseIpAddress("2001:db8::5")->IPv4(), 0u);
    EXPECT_EQ(IpAddress::Several().IPv4(), 0u);
    EXPECT_EQ(IpAddress{}.IPv4(), 0u);
    EXPECT_EQ(FormatAddress(IpAddress::Several()).View(), "...");
    EXPECT_EQ(FormatAddress(IpAddress{}).View(), "");
    // One kind is never equal to another, whatever their bytes.
    EXPECT_NE(IpAddress::FromIPv4(0), IpAddress{});
    EXPECT_NE(IpAddress::FromIPv4(0), IpAddress::Several());
    EXPECT_NE(*ParseIpAddress("32.1.13.184"), *ParseIpAddress("2001:db8::"));
    EXPECT_NE(HashAddress(*ParseIpAddress("2001:db8::5")), HashAddress(*ParseIpAddress("2001:db8::6")));
}

TEST(IpAddressTest, PrefixesCompareTheirLeadingBitsOfOneKind)
{
    const IpAddress address = *ParseIpAddress("2001:db8:80::1");
    struct Case {
        const char* network;
        unsigned length;
        bool shares;
    };
    const Case cases[] = {
        {"2001:db8::", 32, true},  {"2001:db8::", 33, true},   {"2001:db8::", 40, true},
        {"2001:db8::", 41, false}, {"2001:db8:80::", 48, true}, {"::", 0, true},
        {"2001:db8:80::1", 128, true}, {"2001:db8:80::2", 128, false}, {"2001:db8:80::2", 126, true},
        {"2001:db8::", 200, false},  // held at 128
        {"32.1.13.184", 32, false},   // another kind
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharesPrefix(address, *ParseIpAddress(c.network), c.length), c.shares) << c.network << "/" << c.length;
    EXPECT_TRUE(SharesPrefix(*ParseIpAddress("10.1.2.3"), *ParseIpAddress("10.0.0.0"), 8));
    EXPECT_FALSE(SharesPrefix(*ParseIpAddress("10.1.2.3"), *ParseIpAddress("10.0.0.0"), 16));
}

TEST(IpAddressTest, AnAddressIsSplitFromItsPortAtTheLastColon)
{
    struct Case {
        const char* word;
        const char* address;
        const char* port;
        bool hasPort;
        bool looksIPv6;
    };
    const Case cases[] = {
        {"192.0.2.1:443", "192.0.2.1", "443", true, false},
        {"192.0.2.1", "192.0.2.1", "", false, false},
        {"2001:db8::5:443", "2001:db8::5", "443", true, true},
        {"2001:db8:::443", "2001:db8::", "443", true, true},
        {"[2001:db8::5]:443", "2001:db8::5", "443", true, true},
        {"[2001:db8::5]", "2001:db8::5", "", false, true},
        {"[2001:db8::5", "[2001:db8:", "5", true, true},  // unclosed: no bracket taken off
        {"::", ":", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const AddressAndPort split = SplitAtLastColon(c.word);
        EXPECT_EQ(split.address, c.address);
        EXPECT_EQ(split.port, c.port);
        EXPECT_EQ(split.hasPort, c.hasPort);
        EXPECT_EQ(LooksLikeIPv6(c.word), c.looksIPv6);
    }
    EXPECT_EQ(WithoutBrackets("[::1]"), "::1");
    EXPECT_EQ(WithoutBrackets("::1"), "::1");
    EXPECT_EQ(WithoutBrackets("[::1"), "[::1");
}

// A record field holds an address's dotted quad when its text up to the NUL is exactly
// that; what follows the NUL (older programs left bytes there) does not count.
TEST(IpAddressTest, AFieldHoldsTheDottedQuadOfItsNumberOnlyWhenItsTextIsExactlyThat)
{
    struct Case {
        std::string field;  // 16 bytes once padded with NULs
        const char* address;
        bool holds;
    };
    const Case cases[] = {
        {"10.0.0.1", "10.0.0.1", true},
        {"255.255.255.255", "255.255.255.255", true},
        {std::string("192.0.2.7\0xyz", 13), "192.0.2.7", true},
        {"10.0.0.10", "10.0.0.1", false},
        {"10.0.0.1", "10.0.0.10", false},
        {"10.0.0.01", "10.0.0.1", false},
        {"", "0.0.0.0", false},
        {"...", "0.0.0.0", false},
        {"2001:db8::5", "32.1.13.184", false},
        {"255.255.255.2555", "255.255.255.255", false},  // no NUL within the field
    };
    for (const Case& c : cases) {
        std::string field = c.field;
        field.resize(16, '\0');
        EXPECT_EQ(HoldsDottedQuadOf(field.data(), ParseIpAddress(c.address)->IPv4()), c.holds) << c.field;
    }
}

}  // namespace
}  // namespace qm
