// The C-conversion-like scanners the firewall parsers read numbers and addresses with.

#include "session/TextScan.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

namespace qm {
namespace {

TEST(TextScanTest, NumbersReadLikeTheCConversions)
{
    struct Case {
        const char* text;
        std::int32_t int32;
        std::uint32_t uint32;
        std::uint64_t uint64;
        std::uint32_t hex32;
    };
    const Case cases[] = {
        {"1234/12/1", 1234, 1234, 1234, 0x1234},
        {"  \t42 rest", 42, 42, 42, 0x42},
        {"", 0, 0, 0, 0},
        {"abc", 0, 0, 0, 0xabc},
        {"x1", 0, 0, 0, 0},
        {"+7", 7, 7, 7, 7},
        {"-7", -7, 0, 0, 0},                  // unsigned readers never wrap a sign
        {"- 7", 0, 0, 0, 0},
        {"0x1F", 0, 0, 0, 0x1F},
        {"0xg", 0, 0, 0, 0},
        {"0001a2b3 tos", 1, 1, 1, 0x0001a2b3},
        {"2147483648", 2147483647, 2147483648u, 2147483648u, 0xFFFFFFFFu},
        {"-2147483649", -2147483647 - 1, 0, 0, 0},
        {"4294967296", 2147483647, 4294967295u, 4294967296u, 0xFFFFFFFFu},
        {"18446744073709551615", 2147483647, 4294967295u, UINT64_MAX, 0xFFFFFFFFu},
        {"99999999999999999999999", 2147483647, 4294967295u, UINT64_MAX, 0xFFFFFFFFu},
        {"FFFFFFFF", 0, 0, 0, 0xFFFFFFFFu},
        {"123456789ab", 123456789, 123456789u, 123456789u, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScanInt32(c.text), c.int32);
        EXPECT_EQ(ScanUint32(c.text), c.uint32);
        EXPECT_EQ(ScanUint64(c.text), c.uint64);
        EXPECT_EQ(ScanHex32(c.text), c.hex32);
    }
}

TEST(TextScanTest, ScanningStopsAtTheEndOfTheViewNotAtANul)
{
    const std::string text = "12345";
    EXPECT_EQ(ScanInt32(std::string_view(text).substr(0, 2)), 12);
    EXPECT_EQ(ScanHex32(std::string_view(text).substr(0, 3)), 0x123u);
    EXPECT_EQ(ScanUint64(std::string_view(text).substr(5)), 0u);
}

TEST(TextScanTest, KeywordHelpers)
{
    bool found = false;
    EXPECT_EQ(After("a org=12 reply=3", "org=", found), "12 reply=3");
    EXPECT_TRUE(found);
    EXPECT_EQ(After("a org=", "org=", found), "");
    EXPECT_TRUE(found);
    EXPECT_EQ(After("a or=", "org=", found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(After("x->y->z", "->"), "y->z");
    EXPECT_TRUE(Contains("session info: proto=6", "proto="));
    EXPECT_FALSE(Contains("proto_state=01", "proto="));
    EXPECT_EQ(UpTo("10.0.0.1:80", ':'), "10.0.0.1");
    EXPECT_EQ(UpTo("10.0.0.1", ':'), "10.0.0.1");
    EXPECT_EQ(SkipBlanks(" \t\r\nx "), "x ");
}

// The one-pass scanner must agree with a plain search for every keyword on every line.
TEST(TextScanTest, KeywordScannerAgreesWithPlainSearch)
{
    const std::string_view keywords[] = {"timeout=", "org=", "dir=org", "statistic", "serial=", "orgx", "dev="};
    KeywordScanner scanner{"timeout=", "org=", "dir=org", "statistic", "serial=", "orgx", "dev="};
    const char* lines[] = {
        "",
        "org",
        "org=",
        "dir=org=5 org=7",           // overlapping: "org=" first inside "dir=org="
        "statistic(bytes): org=12/1/1 reply=3/4/5",
        "orgorg=orgx",
        "timeout=timeout=9",         // the first of two occurrences
        "dev=5->3/3->5 serial=",     // a keyword at the very end
        "xx serial",                 // cut short at the end
        "\xff\xfe" "org=\x01" "dev=1",  // bytes outside ASCII
    };
    for (const char* text : lines) {
        const std::string_view line(text);
        scanner.Scan(line);
        for (std::size_t id = 0; id < std::size(keywords); ++id) {
            SCOPED_TRACE(std::string(text) + " / " + std::string(keywords[id]));
            bool found = false;
            const std::string_view expected = After(line, keywords[id], found);
            EXPECT_EQ(scanner.Has(id), found);
            EXPECT_EQ(scanner.After(id), expected);
            EXPECT_EQ(scanner.After(id).data(), expected.data());
        }
    }
}

TEST(TextScanTest, IPv4FollowsInetPton)
{
    const char* texts[] = {
        "0.0.0.0", "255.255.255.255", "192.168.1.10", "8.8.8.8", "10.0.0.256", "010.0.0.1", "1.2.3",
        "1.2.3.4.5", "1.2.3.4 ", " 1.2.3.4", "1..2.3", "1.2.3.", "", "a.b.c.d", "1234.1.1.1", "1.2.3.04",
        "1.2.3.0", "2001:db8::1", "1.2.3.4:80", "00.1.1.1",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        in_addr expected{};
        const bool valid = ::inet_pton(AF_INET, text, &expected) == 1;
        std::uint32_t parsed = 0xDEADBEEF;
        EXPECT_EQ(ParseIPv4(text, parsed), valid);
        EXPECT_EQ(parsed, valid ? expected.s_addr : 0xDEADBEEFu);
    }
    std::uint32_t parsed = 0;
    const std::string longer = "10.1.2.3456";
    EXPECT_TRUE(ParseIPv4(std::string_view(longer).substr(0, 8), parsed));  // "10.1.2.3"
    EXPECT_EQ(parsed, ::inet_addr("10.1.2.3"));
}

}  // namespace
}  // namespace qm
