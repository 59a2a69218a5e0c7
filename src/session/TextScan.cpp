#include "session/TextScan.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace qm {

namespace {

constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads digits of the given base from the start of text into a value saturating at limit.
std::uint64_t AccumulateDigits(std::string_view text, unsigned base, std::uint64_t limit)
{
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
        if (value > (limit - static_cast<unsigned>(digit)) / base) {
            value = limit;  // keep consuming digits, as the C conversions do
        } else {
            value = value * base + static_cast<unsigned>(digit);
        }
    }
    return value;
}

// Skips blanks and an optional sign; negative tells whether it was '-'.
std::string_view SkipBlanksAndSign(std::string_view text, bool& negative)
{
    text = SkipBlanks(text);
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

std::string_view SkipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsCBlank(text[i])) ++i;
    return text.substr(i);
}

std::int32_t ScanInt32(std::string_view text)
{
    bool negative = false;
    text = SkipBlanksAndSign(text, negative);
    constexpr std::uint64_t maxPositive = std::numeric_limits<std::int32_t>::max();
    const std::uint64_t magnitude = AccumulateDigits(text, 10, negative ? maxPositive + 1 : maxPositive);
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
}

std::uint32_t ScanUint32(std::string_view text)
{
    bool negative = false;
    text = SkipBlanksAndSign(text, negative);
    if (negative) return 0;
    return static_cast<std::uint32_t>(AccumulateDigits(text, 10, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t ScanUint64(std::string_view text)
{
    bool negative = false;
    text = SkipBlanksAndSign(text, negative);
    if (negative) return 0;
    return AccumulateDigits(text, 10, std::numeric_limits<std::uint64_t>::max());
}

std::uint32_t ScanHex32(std::string_view text)
{
    bool negative = false;
    text = SkipBlanksAndSign(text, negative);
    if (negative) return 0;
    // "0x" counts as a prefix only when a hex digit follows; "0xg" reads as 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigitValue(text[2]) >= 0) {
        text.remove_prefix(2);
    }
    return static_cast<std::uint32_t>(AccumulateDigits(text, 16, std::numeric_limits<std::uint32_t>::max()));
}

std::string_view After(std::string_view line, std::string_view keyword, bool& found)
{
    const std::size_t at = line.find(keyword);
    found = at != std::string_view::npos;
    // Empty views keep pointing into line, so callers may copy from them without a null check.
    return line.substr(found ? at + keyword.size() : line.size());
}

std::string_view After(std::string_view line, std::string_view keyword)
{
    bool found = false;
    return After(line, keyword, found);
}

std::string_view UpTo(std::string_view text, char stop)
{
    return text.substr(0, text.find(stop));
}

bool ParseIPv4(std::string_view text, std::uint32_t& networkOrder)
{
    unsigned char octets[4] = {};
    int part = 0;
    std::size_t i = 0;
    while (true) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        const bool leadingZero = text[i] == '0';
        unsigned value = 0;
        std::size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++digits;
            ++i;
            if (value > 255) return false;
        }
        if (leadingZero && digits > 1) return false;
        octets[part++] = static_cast<unsigned char>(value);
        if (part == 4) break;
        if (i >= text.size() || text[i] != '.') return false;
        ++i;
    }
    if (i != text.size()) return false;
    std::memcpy(&networkOrder, octets, sizeof networkOrder);
    return true;
}

namespace {

std::uint32_t LoadFour(const char* text)
{
    std::uint32_t four;
    std::memcpy(&four, text, sizeof four);
    return four;
}

// Whether the keyword, whose first four characters are known to match, stands at text.
// Keywords are short: a plain loop beats a call to memcmp.
bool SameTail(const char* text, std::size_t available, std::string_view keyword)
{
    if (keyword.size() > available) return false;
    for (std::size_t k = 4; k < keyword.size(); ++k) {
        if (text[k] != keyword[k]) return false;
    }
    return true;
}

}  // namespace

KeywordScanner::KeywordScanner(std::span<const std::string_view> keywords)
    : keywords_(keywords.begin(), keywords.end()), keywordsInBucket_(std::size_t{1} << kBucketBits, 0)
{
    if (keywords_.size() > at_.size()) throw std::invalid_argument("KeywordScanner: more than 32 keywords");
    for (std::size_t id = 0; id < keywords_.size(); ++id) {
        const std::string_view keyword = keywords_[id];
        if (keyword.size() < 4) throw std::invalid_argument("KeywordScanner: keyword shorter than 4 characters");
        leadingFour_.push_back(LoadFour(keyword.data()));
        keywordsInBucket_[Bucket(leadingFour_.back())] |= 1u << id;
    }
}

void KeywordScanner::Scan(std::string_view line)
{
    line_ = line;
    std::uint32_t found = 0;
    if (line.size() >= 4) {
        const char* text = line.data();
        const std::size_t last = line.size() - 4;
        const std::uint32_t* buckets = keywordsInBucket_.data();
        for (std::size_t i = 0; i <= last; ++i) {
            const std::uint32_t four = LoadFour(text + i);
            std::uint32_t candidates = buckets[Bucket(four)];
            if (candidates == 0) [[likely]] continue;
            candidates &= ~found;
            while (candidates != 0) {
                const auto id = static_cast<std::size_t>(std::countr_zero(candidates));
                candidates &= candidates - 1;
                const std::string_view keyword = keywords_[id];
                if (four == leadingFour_[id] && SameTail(text + i, line.size() - i, keyword)) {
                    found |= 1u << id;
                    at_[id] = i;
                }
            }
        }
    }
    found_ = found;
}

}  // namespace qm
