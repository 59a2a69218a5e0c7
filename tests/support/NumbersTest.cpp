/*
 * Table-driven checks of the number helpers. LeadingInt32 reads a leading decimal integer after
 * whitespace, as atoi does, stops at the first non-digit and clamps to the int32 range. ParseInt64
 * accepts only text that, apart from surrounding whitespace, is one signed decimal integer within
 * the given inclusive bounds. ParseHex64 accepts only bare hex digits that fit in 64 bits.
 * Conversions must not depend on the locale, and TrimBlanks strips whitespace from both ends.
 */
#include "support/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace qm {
namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

TEST(LeadingInt32Test, ReadsLikeAtoiButSaturates)
{
    // Reading stops at the first byte that is not a digit. So "3.9" gives 3, "1e5" gives 1, "0x1F"
    // gives the 0 before the x, and a sign must touch its digits. Out-of-range values clamp to the
    // nearest limit, and the last case stops at its embedded NUL.
    const struct {
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"42", 42},
        {"  42", 42},
        {"\t\r\n\v\f 7", 7},
        {"+5", 5},
        {"-5", -5},
        {"007", 7},
        {"12abc", 12},
        {"3.9", 3},
        {"1e5", 1},
        {" 12 34", 12},
        {"abc", 0},
        {"-", 0},
        {"+", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"--5", 0},
        {"0x1F", 0},
        {"2147483647", kMax32},
        {"2147483648", kMax32},
        {"-2147483648", kMin32},
        {"-2147483649", kMin32},
        {"99999999999999999999999999", kMax32},
        {"-99999999999999999999999999", kMin32},
        {std::string("12\0 34", 6), 12},
    };
    for (const auto& c : cases) EXPECT_EQ(LeadingInt32(c.text), c.expected) << "[" << c.text << "]";
}

TEST(ParseInt64Test, AcceptsOnlyOneWholeIntegerWithinRange)
{
    // The bounds are inclusive: 100 passes in 0..100 and 101 fails. Anything other than one signed
    // integer with surrounding whitespace fails. A value beyond int64 is refused rather than
    // clamped, and "2147483648" fails only because of the int32 bounds given.
    const struct {
        const char* text;
        std::int64_t min;
        std::int64_t max;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"42", 0, 100, 42},
        {" 42 ", 0, 100, 42},
        {"\t42\r\n", 0, 100, 42},
        {"+42", 0, 100, 42},
        {"-5", -10, 10, -5},
        {"0", 0, 100, 0},
        {"100", 0, 100, 100},
        {"101", 0, 100, std::nullopt},
        {"-1", 0, 100, std::nullopt},
        {"-5", 0, 10, std::nullopt},
        {"", 0, 100, std::nullopt},
        {"   ", 0, 100, std::nullopt},
        {"+", 0, 100, std::nullopt},
        {"-", -10, 100, std::nullopt},
        {"12abc", 0, 100, std::nullopt},
        {"abc", 0, 100, std::nullopt},
        {"1 2", 0, 100, std::nullopt},
        {"1.0", 0, 100, std::nullopt},
        {"1,5", 0, 100, std::nullopt},
        {"0x10", 0, 100, std::nullopt},
        {"1e3", 0, 10000, std::nullopt},
        {"++1", 0, 100, std::nullopt},
        {"+-1", -10, 10, std::nullopt},
        {"--1", -10, 10, std::nullopt},
        {"- 1", -10, 10, std::nullopt},
        {"9223372036854775807", kMin64, kMax64, kMax64},
        {"-9223372036854775808", kMin64, kMax64, kMin64},
        {"9223372036854775808", kMin64, kMax64, std::nullopt},
        {"-9223372036854775809", kMin64, kMax64, std::nullopt},
        {"99999999999999999999999", kMin64, kMax64, std::nullopt},
        {"4294967296", 0, kMax64, 4294967296},
        {"2147483648", kMin32, kMax32, std::nullopt},
        {"-2147483649", kMin32, kMax32, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInt64(c.text, c.min, c.max), c.expected) << "[" << c.text << "] in " << c.min << ".." << c.max;
}

TEST(ParseHex64Test, AcceptsOnlyPlainHexDigits)
{
    // Sixteen f's make the largest 64-bit value, while seventeen digits overflow and give no
    // value. A prefix, a sign and whitespace are all rejected.
    const struct {
        const char* text;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"0", 0},
        {"ff", 255},
        {"FF", 255},
        {"7fFf", 0x7fff},
        {"ffffffffffffffff", std::numeric_limits<std::uint64_t>::max()},
        {"10000000000000000", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"g", std::nullopt},
        {" ff", std::nullopt},
        {"ff ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHex64(c.text), c.expected) << "[" << c.text << "]";
}

TEST(NumbersTest, ConversionIgnoresTheLocale)
{
    // The locale name is copied because setlocale's returned text may change with the next call;
    // it is restored at the end.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) continue;
        // Under the German locale '.' groups thousands, so a locale-aware parser could read
        // "1.234" as 1234. Both helpers must instead stop at the dot or reject it.
        EXPECT_EQ(LeadingInt32("1.234"), 1) << locale;
        EXPECT_EQ(ParseInt64("1234", 0, 10000), 1234) << locale;
        EXPECT_EQ(ParseInt64("1.234", 0, 10000), std::nullopt) << locale;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(TrimBlanksTest, RemovesBlanksAtBothEndsOnly)
{
    // Inner blanks stay, and text made only of whitespace becomes empty.
    EXPECT_EQ(TrimBlanks(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimBlanks("x"), "x");
}

}  // namespace
}  // namespace qm
