/*
 * Parses numbers from text. TrimBlanks strips ASCII whitespace, and LeadingInt32 reads a clamped
 * leading integer and ignores whatever follows. ParseInt64 and ParseHex64 accept a text only when
 * the whole of it is one number.
 */
#include "support/Numbers.h"

#include <charconv>
#include <limits>

namespace qm {

namespace {
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
}  // namespace

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::int32_t LeadingInt32(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap of 2^31 also lets "-2147483648" reach INT32_MIN after the sign flip.
        if (value > kCap) value = kCap;  // keep going to consume digits; the cap bounds it
    }
    if (negative) value = -value;
    // " -99999999999abc" clamps to INT32_MIN and " 42x" gives 42; text with no digits gives 0.
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) value = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::optional<std::int64_t> ParseInt64(std::string_view text, std::int64_t min, std::int64_t max)
{
    text = TrimBlanks(text);
    // from_chars accepts no leading '+', so it is stripped here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;  // "+-5" is not a number
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text and a value too large for int64 both give nullopt; "12a" fails because end
    // stops at 'a'.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ParseHex64(std::string_view text)
{
    std::uint64_t value = 0;
    // No trimming, sign or "0x" prefix is accepted: "0x1F" stops at 'x' and fails. Hex letters are
    // read in either case.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace qm
