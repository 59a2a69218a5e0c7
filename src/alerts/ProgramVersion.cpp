/*
 * Parses and compares program versions held as text, a dotted number plus a build number.
 * ParseProgramVersion checks the shape and keeps the digit texts unchanged, and IsNewerVersion
 * converts them to integers only for comparison.
 */
#include "alerts/ProgramVersion.h"

#include "qm/Version.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace qm {

namespace {

// Long enough for any real version, short enough that no part overflows.
constexpr std::size_t kMaxDigits = 9;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t DigitRun(std::string_view text, std::size_t from)
{
    std::size_t end = from;
    while (end < text.size() && IsDigit(text[end])) ++end;
    return end - from;
}

// An empty segment gives 0, because from_chars leaves value untouched when no digits are found.
// The <= bound means a trailing '.' adds one more 0 part.
std::vector<std::uint32_t> Parts(std::string_view dotted)
{
    std::vector<std::uint32_t> parts;
    std::size_t start = 0;
    while (start <= dotted.size()) {
        std::size_t end = dotted.find('.', start);
        if (end == std::string_view::npos) end = dotted.size();
        std::uint32_t value = 0;
        std::from_chars(dotted.data() + start, dotted.data() + end, value);
        parts.push_back(value);
        start = end + 1;
    }
    return parts;
}

std::uint32_t Number(std::string_view digits)
{
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

}  // namespace

ProgramVersion CurrentProgramVersion()
{
    return {kVersionNumber, kBuildNumber};
}

// Accepts "2.10b7", "2.10 B7" and the like, keeping number "2.10" and build "7". Text after the
// build digits is ignored. "1..2", ".1" and "1.b5" fail, because each of them meets an empty run
// of digits.
std::optional<ProgramVersion> ParseProgramVersion(std::string_view text)
{
    std::size_t at = 0;
    for (;;) {
        const std::size_t digits = DigitRun(text, at);
        if (digits == 0 || digits > kMaxDigits) return std::nullopt;
        at += digits;
        if (at < text.size() && text[at] == '.') {
            ++at;
            continue;
        }
        break;
    }
    ProgramVersion version;
    version.number = std::string(text.substr(0, at));
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size() || (text[at] != 'b' && text[at] != 'B')) return std::nullopt;
    ++at;
    const std::size_t digits = DigitRun(text, at);
    if (digits == 0 || digits > kMaxDigits) return std::nullopt;
    version.build = std::string(text.substr(at, digits));
    return version;
}

bool IsNewerVersion(const ProgramVersion& offered, const ProgramVersion& current)
{
    // Padding with zeros makes "2.1" equal "2.1.0". The vector comparison is numeric part by part,
    // so 2.10 counts as newer than 2.9, and builds are compared only when the numbers are equal.
    std::vector<std::uint32_t> a = Parts(offered.number);
    std::vector<std::uint32_t> b = Parts(current.number);
    const std::size_t length = std::max(a.size(), b.size());
    a.resize(length, 0);
    b.resize(length, 0);
    if (a != b) return a > b;
    return Number(offered.build) > Number(current.build);
}

}  // namespace qm
