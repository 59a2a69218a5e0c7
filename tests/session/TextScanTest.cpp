// The C-conversion-like scanners the firewall parsers read numbers and addresses with.

#include "session/TextScan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>

namespace qm {
namespace {

// Each row gives one text and what the four readers must return for it. The rows pin down where
// the readers differ. All of them skip leading blanks, accept a leading plus and stop at the first
// character that is not a digit of their base. They return 0 when no digit is read, and they
// saturate instead of wrapping: "2147483648" gives INT32_MAX from the signed reader but is read
// exactly by the wider ones.
TEST(TextScanTest, NumbersReadLikeTheCConversions)
{
    struct Case {
        const char* text;
        std::int32_t int32;
        std::uint32_t uint32;
        std::uint64_t uint64;
        std::uint32_t hex32;
    };
    // In "0001a2b3 tos" the decimal readers stop at 'a' and give 1, while the hex reader takes all
    // eight digits. In "0x1F" the decimal readers read the "0" and stop at 'x', while the hex
    // reader accepts the prefix; "0xg" has a prefix but no hex digit, so it gives 0.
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
        // The same text goes to all four readers, so one row shows their differences side by side.
        EXPECT_EQ(ScanInt32(c.text), c.int32);
        EXPECT_EQ(ScanUint32(c.text), c.uint32);
        EXPECT_EQ(ScanUint64(c.text), c.uint64);
        EXPECT_EQ(ScanHex32(c.text), c.hex32);
    }
}

// Each view ends before the string does. A reader that went on to the terminating NUL would read
// 12345, so the expected values prove that only the characters inside the view count.
TEST(TextScanTest, ScanningStopsAtTheEndOfTheViewNotAtANul)
{
    const std::string text = "12345";
    EXPECT_EQ(ScanInt32(std::string_view(text).substr(0, 2)), 12);
    EXPECT_EQ(ScanHex32(std::string_view(text).substr(0, 3)), 0x123u);
    // An empty view whose data points at the string's terminating NUL must still read as 0.
    EXPECT_EQ(ScanUint64(std::string_view(text).substr(5)), 0u);
}

TEST(TextScanTest, KeywordHelpers)
{
    bool found = false;
    // After returns the rest of the text after the first occurrence and sets found. On a miss it
    // returns an empty view and clears found, so found is the only way to tell "a org=" (a hit
    // with nothing after it) from a miss.
    EXPECT_EQ(After("a org=12 reply=3", "org=", found), "12 reply=3");
    EXPECT_TRUE(found);
    EXPECT_EQ(After("a org=", "org=", found), "");
    EXPECT_TRUE(found);
    EXPECT_EQ(After("a or=", "org=", found), "");
    EXPECT_FALSE(found);
    // The form without found also stops at the first occurrence, so the text after it keeps the
    // second "->".
    EXPECT_EQ(After("x->y->z", "->"), "y->z");
    EXPECT_TRUE(Contains("session info: proto=6", "proto="));
    // "proto_state=" does not contain "proto=", because the bytes must match exactly and in order.
    EXPECT_FALSE(Contains("proto_state=01", "proto="));
    EXPECT_EQ(UpTo("10.0.0.1:80", ':'), "10.0.0.1");
    // Without the separator, UpTo returns the whole text.
    EXPECT_EQ(UpTo("10.0.0.1", ':'), "10.0.0.1");
    // Leading blanks, tabs, CR and LF are skipped, but the trailing blank is kept.
    EXPECT_EQ(SkipBlanks(" \t\r\nx "), "x ");
}

// The one-pass scanner must agree with a plain search for every keyword on every line.
TEST(TextScanTest, KeywordScannerAgreesWithPlainSearch)
{
    // The ids the scanner reports are indexes into its own keyword list, so this array must list
    // the same keywords in the same order.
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
            // Besides the content, the view must point at the same byte as the plain search's
            // result, even where both are empty. This shows it is a view into the scanned line
            // itself.
            EXPECT_EQ(scanner.After(id), expected);
            EXPECT_EQ(scanner.After(id).data(), expected.data());
        }
    }
}

// inet_pton itself decides whether each text is valid, so ParseIPv4 must accept and reject exactly
// what the C library does, including parts with leading zeros, trailing blanks and ports.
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
        // The sentinel shows that a rejected text leaves the output untouched.
        std::uint32_t parsed = 0xDEADBEEF;
        EXPECT_EQ(ParseIPv4(text, parsed), valid);
        // On success the value must equal s_addr, which is in network byte order.
        EXPECT_EQ(parsed, valid ? expected.s_addr : 0xDEADBEEFu);
    }
    std::uint32_t parsed = 0;
    const std::string longer = "10.1.2.3456";
    // The view ends before "456", so the parser must stop at the view's end and not read the part
    // as 3456.
    EXPECT_TRUE(ParseIPv4(std::string_view(longer).substr(0, 8), parsed));  // "10.1.2.3"
    EXPECT_EQ(parsed, ::inet_addr("10.1.2.3"));
}

// The readers take shortcuts (no overflow check for the first digits, no branch per digit
// count of an address part), so random texts check them against the C library itself.
TEST(TextScanTest, RandomTextsReadLikeTheCLibrary)
{
    // A fixed seed makes every failing text come back on the next run.
    std::mt19937 random(23);
    const std::string numberCharacters = "0123456789abcdefABCDEFxX +-\t";
    const std::string addressCharacters = "0123456789.0123456789..x 1-+";
    for (int round = 0; round < 200000; ++round) {
        std::string number;
        // There are three kinds of text. Three random values joined often overflow 64 bits. Values
        // near the port range sometimes have leading zeros. Random runs mix digits, hex letters,
        // signs and blanks.
        if (random() % 3 == 0) {
            number = std::to_string(random()) + std::to_string(random()) + std::to_string(random());
        } else if (random() % 2 == 0) {
            // Around the port range, sometimes with leading zeros.
            number = std::string(random() % 3, '0') + std::to_string(random() % 70000);
        } else {
            for (std::size_t k = random() % 25; k > 0; --k) number += numberCharacters[random() % numberCharacters.size()];
        }
        SCOPED_TRACE(number);
        const char* text = number.c_str();
        // The sign is found the way strtol finds it, past the space and the characters '\t'
        // through '\r'. strtoull turns "-5" into a huge value, while the unsigned readers must
        // give 0.
        const char* digits = text;
        while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r')) ++digits;
        const bool negative = *digits == '-';
        // strtol and strtoull saturate when a value overflows. Clamping then gives the bounds the
        // 32-bit readers must return, for example INT32_MAX for "99999999999".
        const long asLong = std::strtol(text, nullptr, 10);
        const unsigned long long decimal = std::strtoull(text, nullptr, 10);
        // Base 16 in strtoull accepts an optional 0x prefix, just as ScanHex32 does.
        const unsigned long long hex = std::strtoull(text, nullptr, 16);
        ASSERT_EQ(ScanInt32(number), std::clamp<long>(asLong, INT32_MIN, INT32_MAX));
        ASSERT_EQ(ScanUint32(number), negative ? 0u : std::min<unsigned long long>(decimal, UINT32_MAX));
        ASSERT_EQ(ScanUint64(number), negative ? 0u : decimal);
        ASSERT_EQ(ScanHex32(number), negative ? 0u : std::min<unsigned long long>(hex, UINT32_MAX));
        // ReadPort must succeed and store the value exactly when strtol reads it within 0 to
        // kLargestPort; "70000" returns false and leaves -7. An empty text reads as 0 and so
        // succeeds.
        std::int32_t port = -7;
        const bool portInRange = asLong >= 0 && asLong <= kLargestPort;
        ASSERT_EQ(ReadPort(number, port), portInRange);
        ASSERT_EQ(port, portInRange ? asLong : -7);

        std::string address;
        if (random() % 3 == 0) {
            // The dotted quads have parts up to 299, so some are out of range. A zero inserted at
            // a random place makes parts with leading zeros or four digits.
            address = std::to_string(random() % 300) + "." + std::to_string(random() % 300) + "." +
                      std::to_string(random() % 260) + "." + std::to_string(random() % 257);
            if (random() % 5 == 0) address.insert(random() % address.size(), "0");
        } else {
            for (std::size_t k = random() % 18; k > 0; --k) address += addressCharacters[random() % addressCharacters.size()];
        }
        in_addr expected{};
        const bool valid = ::inet_pton(AF_INET, address.c_str(), &expected) == 1;
        std::uint32_t parsed = 0xDEADBEEF;
        // Read from a longer text, so nothing after the view may count.
        const std::string longer = address + "9.1";
        ASSERT_EQ(ParseIPv4(std::string_view(longer).substr(0, address.size()), parsed), valid) << address;
        ASSERT_EQ(parsed, valid ? expected.s_addr : 0xDEADBEEFu) << address;
    }
}

// ReadCount skips leading blanks and reads decimal digits up to the first other character. It
// refuses a sign, an empty text and any value beyond 64 bits instead of saturating as ScanUint64
// does. When it refuses, the output keeps its old value of 42.
TEST(TextScanTest, CountsArePlainNumbersWithin64BitsAndPortsWithin0To65535)
{
    const struct {
        const char* text;
        bool readable;
        std::uint64_t value;
    } counts[] = {
        {"1774 flags UIO", true, 1774},
        {"  18446744073709551615,", true, UINT64_MAX},
        {"18446744073709551616", false, 0},  // one beyond 64 bits
        {"99999999999999999999999", false, 0},
        {"0000000000000000000000042", true, 42},  // leading zeros are no size
        {"-5", false, 0},
        {"+5", false, 0},
        {"n/a", false, 0},
        {"", false, 0},
        {"112/2/1", true, 112},
    };
    for (const auto& c : counts) {
        std::uint64_t value = 42;
        EXPECT_EQ(ReadCount(c.text, value), c.readable) << c.text;
        EXPECT_EQ(value, c.readable ? c.value : 42u) << c.text;
    }
    // ReadPort returns false and keeps 7 for a value above 65535 or a negative one. An empty text
    // counts as 0 and is in range, and "443," stops at the comma.
    const struct {
        const char* text;
        bool inRange;
        std::int32_t port;
    } ports[] = {{"0", true, 0}, {"65535", true, 65535}, {"443,", true, 443}, {"", true, 0},
                 {"65536", false, 0}, {"-1", false, 0}, {"99999999999", false, 0}};
    for (const auto& c : ports) {
        std::int32_t port = 7;
        EXPECT_EQ(ReadPort(c.text, port), c.inRange) << c.text;
        EXPECT_EQ(port, c.inRange ? c.port : 7) << c.text;
    }
}

// Each run of blanks or tabs becomes a single space, and even one tab alone becomes a space, so
// "a\tb" gives "a b". The one scratch string serves every row.
TEST(TextScanTest, RunsOfBlanksAndTabsBecomeOneBlank)
{
    std::string scratch;
    const struct {
        std::string line;
        std::string collapsed;
    } cases[] = {
        {"TCP out 1.2.3.4:23 in 10.1.1.15:1026", "TCP out 1.2.3.4:23 in 10.1.1.15:1026"},
        {"TCP outside  1.2.3.4:443 inside  10.2.3.4:5", "TCP outside 1.2.3.4:443 inside 10.2.3.4:5"},
        {"a\tb \t c", "a b c"},
        {"  lead and trail  ", " lead and trail "},
        // Runs at and across the 16-byte blocks of the search, and in the overlapping last one.
        {std::string(15, 'x') + "  y", std::string(15, 'x') + " y"},
        {std::string(16, 'x') + "  y", std::string(16, 'x') + " y"},
        {std::string(14, 'x') + " " + std::string(16, 'y') + " ", std::string(14, 'x') + " " + std::string(16, 'y') + " "},
        {std::string(40, 'x') + "  ", std::string(40, 'x') + " "},
        {std::string(33, 'x') + "\t", std::string(33, 'x') + " "},
    };
    for (const auto& c : cases) {
        // The result may point into scratch and not into the line.
        const std::string_view collapsed = CollapseBlankRuns(c.line, scratch);
        EXPECT_EQ(collapsed, c.collapsed) << "<" << c.line << ">";
        // A line without a run is handed back as it is, not copied.
        EXPECT_EQ(collapsed.data() == c.line.data(), c.line == c.collapsed) << "<" << c.line << ">";
    }
}

}  // namespace
}  // namespace qm
