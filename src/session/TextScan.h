#pragma once
// Small scanners over firewall output lines held as string_view: keyword search and the
// lenient number reading of the C conversions (skip blanks, stop at the first non-digit,
// missing digits give 0), without locale, NUL terminators or allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

// True for the blanks the C library skips before a number: space, \t, \n, \v, \f, \r.
constexpr bool IsCBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view SkipBlanks(std::string_view text);

// Like strtol base 10 into a 32-bit long: optional sign, saturates at the 32-bit range.
std::int32_t ScanInt32(std::string_view text);

// Like strtoul base 10 into a 32-bit long: optional '+', saturates at UINT32_MAX. A '-'
// gives 0 instead of the C library's wrapped value.
std::uint32_t ScanUint32(std::string_view text);

// Like strtoull base 10: optional '+', saturates at UINT64_MAX; a '-' gives 0.
std::uint64_t ScanUint64(std::string_view text);

// Like strtoul base 16 into a 32-bit long: optional '+' and "0x"/"0X", saturates at
// UINT32_MAX; a '-' gives 0.
std::uint32_t ScanHex32(std::string_view text);

inline bool Contains(std::string_view line, std::string_view keyword)
{
    return line.find(keyword) != std::string_view::npos;
}

// The text after the first occurrence of keyword; empty when it does not occur (found
// tells the two empty cases apart).
std::string_view After(std::string_view line, std::string_view keyword, bool& found);
std::string_view After(std::string_view line, std::string_view keyword);

// The text before the first occurrence of stop; the whole text when stop does not occur.
std::string_view UpTo(std::string_view text, char stop);

// Dotted-quad IPv4 with inet_pton's rules (exactly four decimal parts of 0..255, no
// leading zeros, nothing else). On success networkOrder holds the address in network
// byte order, as inet_addr gives it; on failure it is left unchanged.
bool ParseIPv4(std::string_view text, std::uint32_t& networkOrder);

// Finds, in one pass over a line, which of up to 32 keywords occur in it and where each
// first occurs: the parsers test a dozen keywords on every line of captures with millions
// of lines, and a separate search per keyword would dominate the parse. Every position's
// four characters are hashed into a small table of the keywords starting with those four.
class KeywordScanner {
public:
    // Keywords are referred to by their position in this list; each has at least four
    // characters and the viewed texts must outlive the scanner.
    explicit KeywordScanner(std::span<const std::string_view> keywords);
    KeywordScanner(std::initializer_list<std::string_view> keywords)
        : KeywordScanner(std::span<const std::string_view>(keywords.begin(), keywords.size()))
    {
    }

    void Scan(std::string_view line);

    bool Has(std::size_t id) const { return (found_ >> id) & 1u; }
    // The line after the first occurrence of the keyword; empty when it does not occur.
    std::string_view After(std::size_t id) const
    {
        return line_.substr(Has(id) ? at_[id] + keywords_[id].size() : line_.size());
    }

private:
    static constexpr int kBucketBits = 12;

    static std::uint32_t Bucket(std::uint32_t fourChars)
    {
        return (fourChars * 0x9E3779B1u) >> (32 - kBucketBits);
    }

    std::vector<std::string_view> keywords_;
    std::vector<std::uint32_t> leadingFour_;        // each keyword's first four characters
    std::vector<std::uint32_t> keywordsInBucket_;   // bit k: keyword k hashes to the bucket
    std::array<std::size_t, 32> at_{};
    std::uint32_t found_ = 0;
    std::string_view line_;
};

}  // namespace qm
