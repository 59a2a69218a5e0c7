#pragma once
// Small scanners over firewall output lines held as string_view: keyword search and the
// lenient number reading of the C conversions (skip blanks, stop at the first non-digit,
// missing digits give 0), without locale, NUL terminators or allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

// True for the blanks the C library skips before a number: space, \t, \n, \v, \f, \r.
constexpr bool IsCBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Inline: the readers skip the blank or two before nearly every field they read.
inline std::string_view SkipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsCBlank(text[i])) ++i;
    return text.substr(i);
}

// Like strtol base 10 into a 32-bit long: optional sign, saturates at the 32-bit range.
std::int32_t ScanInt32(std::string_view text);

// Like strtoul base 10 into a 32-bit long: optional '+', saturates at UINT32_MAX. A '-'
// gives 0 instead of the C library's wrapped value.
std::uint32_t ScanUint32(std::string_view text);

// Like strtoull base 10: optional '+', saturates at UINT64_MAX; a '-' gives 0.
std::uint64_t ScanUint64(std::string_view text);

// A byte counter as the firewall prints it: blanks, then decimal digits up to the first
// other character. False (value unchanged) when there is no digit, a sign, or a number
// beyond 64 bits: such a count could not be read, and is not taken for 0 or the maximum.
bool ReadCount(std::string_view text, std::uint64_t& value);

// The largest port number; a port beyond it, or a negative one, makes a line malformed.
inline constexpr std::int32_t kLargestPort = 65535;

// A port number read as ScanInt32 reads it (no digits give 0); false when it lies outside
// 0 to 65535.
bool ReadPortScanned(std::string_view text, std::int32_t& port);
inline bool ReadPort(std::string_view text, std::int32_t& port)
{
    // Nearly every port stands right at its text: its digits are read here, and a number
    // beyond 65535 is known as soon as it gets there, whatever digits follow. Anything else
    // (blanks, a sign) takes the scan.
    if (text.empty() || static_cast<unsigned char>(text.front() - '0') > 9) return ReadPortScanned(text, port);
    std::uint32_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
        if (digit > 9) break;
        value = value * 10 + digit;
        if (value > kLargestPort) return false;
    }
    port = static_cast<std::int32_t>(value);
    return true;
}

// The line with every run of blanks and tabs made one blank, so a reader of single-blank
// formats takes the padded columns real units print. The line itself when it has no such
// run (most lines), else a copy in scratch.
std::string_view CollapseBlankRuns(std::string_view line, std::string& scratch);

// Like strtoul base 16 into a 32-bit long: optional '+' and "0x"/"0X", saturates at
// UINT32_MAX; a '-' gives 0.
std::uint32_t ScanHex32(std::string_view text);

namespace text_scan_detail {

// The position of the first character of text that hit admits, or npos: 16 characters at
// a time where blockHits (the hit bits of 16 characters) can be had.
template <typename BlockHits, typename Hit>
inline std::size_t FindFirst(std::string_view text, [[maybe_unused]] BlockHits blockHits, Hit hit)
{
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    if (size >= 16) {
        for (;; i += 16) {
            // The last block ends at the text's end, overlapping the one before.
            if (i + 16 > size) i = size - 16;
            const unsigned hits = blockHits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
            if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
            if (i + 16 >= size) return std::string_view::npos;
        }
    }
#endif
    for (; i < size; ++i)
        if (hit(data[i])) return i;
    return std::string_view::npos;
}

}  // namespace text_scan_detail

// Like text.find(c): the parsers look for the next blank, colon or slash of a field a few
// characters on, many times per line, where a library call costs more than the search.
inline std::size_t FindChar(std::string_view text, char c)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    const auto blockHits = [wanted](__m128i bytes) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    };
#else
    const int blockHits = 0;
#endif
    return text_scan_detail::FindFirst(text, blockHits, [c](char x) { return x == c; });
}

// The first character of the text that is a or b, or npos.
inline std::size_t FindEither(std::string_view text, char a, char b)
{
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    const auto blockHits = [first, second](__m128i bytes) {
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second))));
    };
#else
    const int blockHits = 0;
#endif
    return text_scan_detail::FindFirst(text, blockHits, [a, b](char x) { return x == a || x == b; });
}

// The first blank or tab of the text, or npos: where a tab may separate words as a blank does.
inline std::size_t FindBlank(std::string_view text)
{
    return FindEither(text, ' ', '\t');
}

// Like text.find(keyword) for a keyword of one character or more: its first character is
// looked for 16 at a time, where a library call costs more than a line's search.
inline std::size_t FindText(std::string_view text, std::string_view keyword)
{
    const std::string_view rest = keyword.substr(1);
    for (std::size_t from = 0; from + keyword.size() <= text.size();) {
        const std::size_t at = FindChar(text.substr(from, text.size() - from - rest.size()), keyword.front());
        if (at == std::string_view::npos) break;
        if (text.substr(from + at + 1, rest.size()) == rest) return from + at;
        from += at + 1;
    }
    return std::string_view::npos;
}

inline bool Contains(std::string_view line, std::string_view keyword)
{
    return keyword.empty() || FindText(line, keyword) != std::string_view::npos;
}

// The text after the first occurrence of keyword; empty when it does not occur (found
// tells the two empty cases apart).
inline std::string_view After(std::string_view line, std::string_view keyword, bool& found)
{
    const std::size_t at = keyword.empty() ? 0 : FindText(line, keyword);
    found = at != std::string_view::npos;
    // Empty views keep pointing into line, so callers may copy from them without a null check.
    return line.substr(found ? at + keyword.size() : line.size());
}
inline std::string_view After(std::string_view line, std::string_view keyword)
{
    bool found = false;
    return After(line, keyword, found);
}

// The text before the first occurrence of stop; the whole text when stop does not occur.
std::string_view UpTo(std::string_view text, char stop);

// Dotted-quad IPv4 with inet_pton's rules (exactly four decimal parts of 0..255, no
// leading zeros, nothing else). On success networkOrder holds the address in network
// byte order, as inet_addr gives it; on failure it is left unchanged.
bool ParseIPv4(std::string_view text, std::uint32_t& networkOrder);

// How a KeywordSet looks for its keywords. Automatic takes the vector search when the
// processor has AVX2; tests pick one to compare them.
enum class KeywordSearch { Automatic, Scalar, Vector };

// Where a keyword stands in a text: [at, end) holds keyword number id.
struct KeywordOccurrence {
    std::size_t at;
    std::size_t end;
    std::size_t id;
};

// Up to 32 keywords and the tables that find them, in one pass over a text: the parsers
// test a dozen keywords on every line of captures with millions of lines, and a separate
// search per keyword would dominate the parse. Unchanged once built, so one set may serve
// several threads at once.
//
// The vector search looks at a three-byte window of every keyword (the "Teddy" method):
// for 32 positions at a time it looks up each byte's two nibbles in small tables whose
// bits say which keywords may have that byte at that place of their window, and ANDs the
// three places, so nearly every position is ruled out without a branch; the few left are
// checked in full. The scalar search hashes every position's four characters into a table
// of the keywords starting with those four.
class KeywordSet {
public:
    // Keywords are referred to by their position in this list; each has at least four
    // characters and the viewed texts must outlive the set.
    explicit KeywordSet(std::span<const std::string_view> keywords, KeywordSearch search = KeywordSearch::Automatic);

    // Whether this processor can run the vector search (Vector falls back to Scalar if not).
    static bool VectorSearchAvailable();
    bool UsesVectorSearch() const { return vector_; }

    std::size_t size() const { return keywords_.size(); }
    std::string_view Keyword(std::size_t id) const { return keywords_[id]; }

    // Appends every occurrence of every keyword in text, ordered by position, with base
    // added to each position.
    void FindAll(std::string_view text, std::size_t base, std::vector<KeywordOccurrence>& found) const;

    // Bytes of each keyword the vector search looks at.
    static constexpr std::size_t kWindowSize = 3;

private:
    friend class KeywordScanner;

    // Hands found(keywordId, position) every occurrence of a keyword in text, in order of
    // their windows (a few characters into the keyword), until it returns false.
    template <typename Found>
    void FindOccurrences(std::string_view text, Found found) const;

    static constexpr int kBucketBits = 12;
    static constexpr std::size_t kKeywordsPerTable = 8;  // one bit of a byte each
    static constexpr std::size_t kMaxTables = 4;

    static std::uint32_t Bucket(std::uint32_t fourChars)
    {
        return (fourChars * 0x9E3779B1u) >> (32 - kBucketBits);
    }

    void BuildWindowTables();
    // Whether keyword id stands at text, which has at least its length available.
    bool StandsAt(const char* text, std::size_t available, std::size_t id) const;

    std::vector<std::string_view> keywords_;
    std::vector<std::uint64_t> head_;               // each keyword's first eight (or fewer) characters
    std::vector<std::uint64_t> headMask_;           // the bytes of head_ that are the keyword's
    std::vector<std::uint32_t> keywordsInBucket_;   // bit k: keyword k's first four hash to the bucket

    // Vector search: where each keyword's window starts and, per table of eight keywords and
    // per window byte, the keyword bits of each low and high nibble (16 entries, repeated
    // for the two 128-bit lanes of the byte shuffle).
    std::array<std::uint8_t, 32> windowAt_{};
    alignas(32) std::uint8_t windowTables_[kMaxTables][kWindowSize][2][32] = {};
    std::size_t tables_ = 0;
    bool vector_ = false;
};

// Which keywords of a set occur in a line, and where each first occurs; Has and After tell
// the last line scanned or taken.
class KeywordScanner {
public:
    // Scans for the keywords of a set that outlives the scanner.
    explicit KeywordScanner(const KeywordSet& keywords) : keywords_(&keywords) {}
    // Scans for keywords of its own.
    explicit KeywordScanner(std::span<const std::string_view> keywords,
                            KeywordSearch search = KeywordSearch::Automatic);
    KeywordScanner(std::initializer_list<std::string_view> keywords, KeywordSearch search = KeywordSearch::Automatic)
        : KeywordScanner(std::span<const std::string_view>(keywords.begin(), keywords.size()), search)
    {
    }

    const KeywordSet& Keywords() const { return *keywords_; }
    bool UsesVectorSearch() const { return keywords_->UsesVectorSearch(); }

    void Scan(std::string_view line);

    // Block use: finds every occurrence of every keyword in a whole block of lines at once,
    // for TakeLine to hand out line by line. Most lines of a capture hold no keyword, and
    // one pass over a block lets a reader pass over those without looking at each. The
    // block must stay unchanged while it is used. Only the part from position from on is
    // searched; positions count from the block's start.
    void ScanBlock(std::string_view block, std::size_t from = 0);
    // The same with the block's occurrences found already (FindAll of this scanner's set,
    // positions from the block's start); they are swapped in, so no copy is made.
    void UseBlock(std::string_view block, std::vector<KeywordOccurrence>& occurrences);

    // The block position of the first occurrence starting at or after position, or npos.
    // Positions asked for, and lines taken, go forward only.
    std::size_t NextOccurrence(std::size_t position)
    {
        while (nextOccurrence_ < occurrences_.size() && occurrences_[nextOccurrence_].at < position) ++nextOccurrence_;
        return nextOccurrence_ < occurrences_.size() ? occurrences_[nextOccurrence_].at : std::string_view::npos;
    }

    // Makes line, a part of the scanned block after every line taken before, the scanned
    // line: Has and After then tell exactly what Scan(line) would.
    void TakeLine(std::string_view line)
    {
        line_ = line;
        found_ = 0;
        const auto start = static_cast<std::size_t>(line.data() - block_.data());
        const std::size_t end = start + line.size();
        NextOccurrence(start);
        // An occurrence reaching past the line's end (into its line end) belongs to no line,
        // as a scan of the line alone would not find it.
        for (; nextOccurrence_ < occurrences_.size() && occurrences_[nextOccurrence_].at < end; ++nextOccurrence_) {
            const KeywordOccurrence& occurrence = occurrences_[nextOccurrence_];
            if (Has(occurrence.id) || occurrence.end > end) continue;
            found_ |= 1u << occurrence.id;
            at_[occurrence.id] = occurrence.at - start;
        }
    }

    bool Any() const { return found_ != 0; }
    bool Has(std::size_t id) const { return (found_ >> id) & 1u; }
    // The line after the first occurrence of the keyword; empty when it does not occur.
    std::string_view After(std::size_t id) const
    {
        return line_.substr(Has(id) ? at_[id] + keywords_->Keyword(id).size() : line_.size());
    }

private:
    std::unique_ptr<const KeywordSet> ownKeywords_;
    const KeywordSet* keywords_;

    // Block use: the scanned block's occurrences, ordered by position, and the first one
    // not yet handed out.
    std::string_view block_;
    std::vector<KeywordOccurrence> occurrences_;
    std::size_t nextOccurrence_ = 0;

    std::array<std::size_t, 32> at_{};
    std::uint32_t found_ = 0;
    std::string_view line_;
};

}  // namespace qm
