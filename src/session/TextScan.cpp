#include "session/TextScan.h"

#include <algorithm>
#include <bit>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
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

template <unsigned Base>
constexpr int DigitValue(char c)
{
    if constexpr (Base == 10) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
        return digit <= 9 ? static_cast<int>(digit) : -1;
    } else {
        return HexDigitValue(c);
    }
}

// Reads digits of the given base from the start of text into a value saturating at limit.
// The first digits cannot overflow 64 bits and are taken without a check; only longer
// numbers pay for saturating digit by digit.
template <unsigned Base>
std::uint64_t AccumulateDigits(std::string_view text, std::uint64_t limit)
{
    constexpr std::size_t kExactDigits = Base == 10 ? 19 : 15;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int digit = DigitValue<Base>(text[i]);
        if (digit < 0) break;
        const auto d = static_cast<unsigned>(digit);
        if (i >= kExactDigits && value > (limit - d) / Base) {
            value = limit;  // keep consuming digits, as the C conversions do
        } else {
            value = value * Base + d;
        }
    }
    return value < limit ? value : limit;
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

std::int32_t ScanInt32(std::string_view text)
{
    bool negative = false;
    text = SkipBlanksAndSign(text, negative);
    constexpr std::uint64_t maxPositive = std::numeric_limits<std::int32_t>::max();
    const std::uint64_t magnitude = AccumulateDigits<10>(text, negative ? maxPositive + 1 : maxPositive);
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
}

std::uint32_t ScanUint32(std::string_view text)
{
    bool negative = false;
    text = SkipBlanksAndSign(text, negative);
    if (negative) return 0;
    return static_cast<std::uint32_t>(AccumulateDigits<10>(text, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t ScanUint64(std::string_view text)
{
    bool negative = false;
    text = SkipBlanksAndSign(text, negative);
    if (negative) return 0;
    return AccumulateDigits<10>(text, std::numeric_limits<std::uint64_t>::max());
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
    return static_cast<std::uint32_t>(AccumulateDigits<16>(text, std::numeric_limits<std::uint32_t>::max()));
}

std::string_view UpTo(std::string_view text, char stop)
{
    return text.substr(0, text.find(stop));
}

bool ReadCount(std::string_view text, std::uint64_t& value)
{
    text = SkipBlanks(text);
    std::uint64_t read = 0;
    std::size_t digits = 0;
    // Nineteen digits always fit in 64 bits; only a longer number is checked digit by digit.
    constexpr std::size_t kExactDigits = 19;
    for (; digits < text.size(); ++digits) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[digits]) - '0');
        if (digit > 9) break;
        if (digits >= kExactDigits && read > (UINT64_MAX - digit) / 10) return false;  // beyond 64 bits
        read = read * 10 + digit;
    }
    if (digits == 0) return false;
    value = read;
    return true;
}

bool ReadPortScanned(std::string_view text, std::int32_t& port)
{
    const std::int32_t read = ScanInt32(text);
    if (read < 0 || read > kLargestPort) return false;
    port = read;
    return true;
}

namespace {

// Whether the text holds a tab or two blanks in a row; 16 bytes at a time, as most lines
// hold neither.
bool HasBlankRun(std::string_view text)
{
    const char* data = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    if (size >= 16) {
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i tab = _mm_set1_epi8('\t');
        for (std::size_t i = 0;; i += 16) {
            // The last block ends at the text's end, overlapping the one before.
            if (i + 16 > size) i = size - 16;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab)) != 0) return true;
            const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
            // A blank whose left neighbour is one too, the byte before the block included.
            const unsigned before = i > 0 && data[i - 1] == ' ' ? 1u : 0u;
            if ((blanks & ((blanks << 1) | before)) != 0) return true;
            if (i + 16 >= size) return false;
        }
    }
#endif
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\t') return true;
        if (data[i] == ' ' && i > 0 && data[i - 1] == ' ') return true;
    }
    return false;
}

}  // namespace

std::string_view CollapseBlankRuns(std::string_view line, std::string& scratch)
{
    if (!HasBlankRun(line)) return line;
    scratch.clear();
    bool blank = false;
    for (const char c : line) {
        const bool isBlank = c == ' ' || c == '\t';
        if (!isBlank || !blank) scratch.push_back(isBlank ? ' ' : c);
        blank = isBlank;
    }
    return scratch;
}

namespace {

// One part at a time, a branch per digit: where the vector reading below cannot be had.
[[maybe_unused]] bool ParseIPv4Scalar(std::string_view text, std::uint32_t& networkOrder)
{
    const auto digitAt = [text](std::size_t i) {
        // Above 9 for anything but a digit, and past the end.
        return i < text.size() ? static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0' : 10u;
    };
    unsigned char octets[4] = {};
    std::size_t i = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        // One to three digits, without a leading zero, at most 255.
        unsigned value = digitAt(i++);
        if (value > 9) return false;
        if (const unsigned second = digitAt(i); second <= 9) {
            if (value == 0) return false;
            value = value * 10 + second;
            if (const unsigned third = digitAt(++i); third <= 9) {
                value = value * 10 + third;
                if (value > 255 || digitAt(++i) <= 9) return false;
            }
        }
        octets[part] = static_cast<unsigned char>(value);
    }
    if (i != text.size()) return false;
    std::memcpy(&networkOrder, octets, sizeof networkOrder);
    return true;
}

#if defined(__SSE2__)
// The text (7 to 15 characters) as sixteen bytes, zeros after it: two overlapping loads
// put together in registers (a vector load of bytes just stored piecemeal would stall), and
// the bytes again with three more zeros, so an address part's three digits can always be read.
struct QuadBytes {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    unsigned char bytes[24];

    explicit QuadBytes(std::string_view text)
    {
        const std::size_t size = text.size();
        if (size >= sizeof(std::uint64_t)) {
            std::memcpy(&low, text.data(), sizeof low);
            std::uint64_t tail;
            std::memcpy(&tail, text.data() + size - sizeof tail, sizeof tail);
            // The tail's last size - 8 bytes are those after the first eight.
            high = size > 8 ? tail >> (8 * (16 - size)) : 0;
        } else {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, text.data(), sizeof head);
            std::memcpy(&tail, text.data() + size - sizeof tail, sizeof tail);
            low = head | (std::uint64_t{tail >> (8 * (8 - size))} << 32);
        }
        const std::uint64_t none = 0;
        std::memcpy(bytes, &low, sizeof low);
        std::memcpy(bytes + 8, &high, sizeof high);
        std::memcpy(bytes + 16, &none, sizeof none);
    }
};

// The address part of length digits at start: false for an empty or longer part, a leading
// zero or a value beyond 255. The three characters at start are weighed by the part's
// length (those beyond it by 0), so the length costs no branch.
inline bool ReadQuadPart(const unsigned char* start, unsigned digits, unsigned& value)
{
    static constexpr int kWeights[3][3] = {{1, 0, 0}, {10, 1, 0}, {100, 10, 1}};
    if (digits - 1 > 2) return false;
    const int* weights = kWeights[digits - 1];
    const int first = start[0] - '0';
    value = static_cast<unsigned>(first * weights[0] + (start[1] - '0') * weights[1] + (start[2] - '0') * weights[2]);
    return (digits == 1 || first != 0) && value <= 255;
}
#endif

}  // namespace

bool ParseIPv4(std::string_view text, std::uint32_t& networkOrder)
{
    // "0.0.0.0" to "255.255.255.255": anything shorter or longer is no address.
    const std::size_t size = text.size();
    if (size < 7 || size > 15) return false;
#if defined(__SSE2__)
    // Where the dots and digits are, for all sixteen bytes at once: exactly three dots, and
    // digits everywhere else in the text (the zeros after it are neither).
    const QuadBytes quad(text);
    const __m128i bytes = _mm_set_epi64x(static_cast<long long>(quad.high), static_cast<long long>(quad.low));
    const auto dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const auto digits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
    const unsigned inText = (1u << size) - 1;
    // Three dots: each clearing of the lowest bit leaves one, the fourth leaves none (without
    // a popcount instruction, which the baseline processor lacks).
    const unsigned afterFirst = dots & (dots - 1);
    const unsigned third = afterFirst & (afterFirst - 1);
    if ((digits | dots) != inText || third == 0 || (third & (third - 1)) != 0) return false;
    const auto first = static_cast<unsigned>(std::countr_zero(dots));
    const auto second = static_cast<unsigned>(std::countr_zero(afterFirst));
    const auto last = static_cast<unsigned>(std::countr_zero(third));
    unsigned parts[4];
    if (!ReadQuadPart(quad.bytes, first, parts[0]) ||
        !ReadQuadPart(quad.bytes + first + 1, second - first - 1, parts[1]) ||
        !ReadQuadPart(quad.bytes + second + 1, last - second - 1, parts[2]) ||
        !ReadQuadPart(quad.bytes + last + 1, static_cast<unsigned>(size) - last - 1, parts[3])) {
        return false;
    }
    const unsigned char octets[4] = {static_cast<unsigned char>(parts[0]), static_cast<unsigned char>(parts[1]),
                                     static_cast<unsigned char>(parts[2]), static_cast<unsigned char>(parts[3])};
    std::memcpy(&networkOrder, octets, sizeof networkOrder);
    return true;
#else
    return ParseIPv4Scalar(text, networkOrder);
#endif
}

namespace {

std::uint32_t LoadFour(const char* text)
{
    std::uint32_t four;
    std::memcpy(&four, text, sizeof four);
    return four;
}

// How telling a character is in firewall output, where lower-case words and numbers fill
// most of a line: punctuation such as "=", ":" or "_" rarely stands next to the letters of
// a keyword by chance.
int Rarity(char c)
{
    if (c >= 'a' && c <= 'z') return 0;
    if (c >= '0' && c <= '9') return 1;
    if (c == ' ' || (c >= 'A' && c <= 'Z')) return 2;
    return 4;
}

// The start of the keyword's most telling window: the rarest characters, preferring a rare
// one in the middle (so "dir=org" looks at "r=o", not at "dir", which "policy_dir" also
// has), and of equals the later one.
std::size_t ChooseWindow(std::string_view keyword)
{
    constexpr std::size_t size = KeywordSet::kWindowSize;
    std::size_t best = 0;
    int bestScore = -1;
    for (std::size_t at = 0; at + size <= keyword.size(); ++at) {
        int score = (Rarity(keyword[at + 1]) >= 2) ? 1 : 0;
        for (std::size_t k = 0; k < size; ++k) score += Rarity(keyword[at + k]);
        if (score >= bestScore) {
            bestScore = score;
            best = at;
        }
    }
    return best;
}

#if defined(__x86_64__) || defined(__i386__)
#define QM_KEYWORD_VECTOR_SEARCH 1

constexpr std::size_t kVectorBytes = 32;

using NibbleTables = std::uint8_t[KeywordSet::kWindowSize][2][32];

// For the 32 window starts from text: byte k of keywords[t] holds the bits of the eight
// keywords of table t whose window may start at text + k. Reads text[0..33].
template <std::size_t Tables>
__attribute__((target("avx2"), always_inline)) inline void WindowKeywords(const char* text,
                                                                          const NibbleTables* tables,
                                                                          __m256i (&keywords)[Tables])
{
    const __m256i nibble = _mm256_set1_epi8(0x0F);
#pragma GCC unroll 4
    for (std::size_t t = 0; t < Tables; ++t) keywords[t] = _mm256_set1_epi8(-1);
#pragma GCC unroll 3
    for (std::size_t k = 0; k < KeywordSet::kWindowSize; ++k) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + k));
        const __m256i low = _mm256_and_si256(bytes, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
#pragma GCC unroll 4
        for (std::size_t t = 0; t < Tables; ++t) {
            const __m256i lowTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[t][k][0]));
            const __m256i highTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[t][k][1]));
            keywords[t] = _mm256_and_si256(keywords[t], _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low),
                                                                         _mm256_shuffle_epi8(highTable, high)));
        }
    }
}

__attribute__((target("avx2"), always_inline)) inline std::uint32_t NonZeroBytes(__m256i bytes)
{
    const __m256i zero = _mm256_setzero_si256();
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, zero)));
}

// Copies 4 to 64 bytes with two overlapping moves of one size: a call to memcpy costs more
// than the scan of a line that short.
template <typename Piece>
inline void CopyOverlapping(char* to, const char* from, std::size_t size)
{
    Piece head;
    Piece tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
}

__attribute__((target("avx2"), always_inline)) inline void CopyShort(char* to, std::string_view text)
{
    const std::size_t size = text.size();
    if (size >= 32) {
        CopyOverlapping<__m256i>(to, text.data(), size);
    } else if (size >= 16) {
        CopyOverlapping<__m128i>(to, text.data(), size);
    } else if (size >= 8) {
        CopyOverlapping<std::uint64_t>(to, text.data(), size);
    } else {
        CopyOverlapping<std::uint32_t>(to, text.data(), size);
    }
}

// Hands candidate(position, keywordBits) each of the 32 window starts from text (text
// position first) that wanted admits and where the window of some keyword may start, in
// order; false once candidate asked to stop. Tables holds eight keywords each.
template <std::size_t Tables, typename Candidate>
__attribute__((target("avx2"), always_inline)) inline bool CheckVector(const char* text, std::size_t first,
                                                                       std::uint32_t wanted,
                                                                       const NibbleTables* tables,
                                                                       Candidate& candidate)
{
    __m256i keywords[Tables];
    WindowKeywords(text, tables, keywords);
    __m256i any = keywords[0];
#pragma GCC unroll 4
    for (std::size_t t = 1; t < Tables; ++t) any = _mm256_or_si256(any, keywords[t]);
    std::uint32_t candidates = NonZeroBytes(any);
    candidates &= wanted;
    if (candidates == 0) return true;
    alignas(32) std::uint8_t bytes[Tables][kVectorBytes];
#pragma GCC unroll 4
    for (std::size_t t = 0; t < Tables; ++t) _mm256_store_si256(reinterpret_cast<__m256i*>(bytes[t]), keywords[t]);
    do {
        const auto k = static_cast<std::size_t>(std::countr_zero(candidates));
        candidates &= candidates - 1;
        std::uint32_t ids = 0;
#pragma GCC unroll 4
        for (std::size_t t = 0; t < Tables; ++t) ids |= std::uint32_t{bytes[t][k]} << (8 * t);
        if (!candidate(first + k, ids)) return false;
    } while (candidates != 0);
    return true;
}

// Calls candidate(position, keywordBits) for each window start of the text where the window
// of some keyword may start, in order, while it returns true. A vector of 32 starts reads
// 34 bytes: whole vectors are read in place, the last one ends exactly at the text's end
// (overlapping the one before), and a text too short for one vector is copied into a
// padded buffer first, so nothing beyond the text is ever read.
template <std::size_t Tables, typename Candidate>
__attribute__((target("avx2"))) void FindWindowCandidates(std::string_view text, const NibbleTables* tables,
                                                          Candidate candidate)
{
    constexpr std::size_t kBytesRead = kVectorBytes + KeywordSet::kWindowSize - 1;
    const std::size_t starts = text.size() - KeywordSet::kWindowSize + 1;
    if (text.size() < kBytesRead) {
        // Bytes past the text's end only reach window starts that wanted leaves out.
        alignas(32) char padded[2 * kVectorBytes];
        _mm256_store_si256(reinterpret_cast<__m256i*>(padded + kVectorBytes), _mm256_setzero_si256());
        CopyShort(padded, text);
        const auto wanted = static_cast<std::uint32_t>((std::uint64_t{1} << starts) - 1);
        CheckVector<Tables>(padded, 0, wanted, tables, candidate);
        return;
    }
    std::size_t first = 0;
    for (; first + kBytesRead <= text.size(); first += kVectorBytes) {
        if (!CheckVector<Tables>(text.data() + first, first, ~0u, tables, candidate)) return;
    }
    if (first < starts) {
        const std::size_t last = text.size() - kBytesRead;
        CheckVector<Tables>(text.data() + last, last, ~0u << (first - last), tables, candidate);
    }
}
#endif

}  // namespace

KeywordSet::KeywordSet(std::span<const std::string_view> keywords, KeywordSearch search)
    : keywords_(keywords.begin(), keywords.end()), keywordsInBucket_(std::size_t{1} << kBucketBits, 0)
{
    if (keywords_.size() > 32) throw std::invalid_argument("KeywordSet: more than 32 keywords");
    for (std::size_t id = 0; id < keywords_.size(); ++id) {
        const std::string_view keyword = keywords_[id];
        if (keyword.size() < 4) throw std::invalid_argument("KeywordSet: keyword shorter than 4 characters");
        const std::size_t headSize = std::min(keyword.size(), sizeof(std::uint64_t));
        std::uint64_t head = 0;
        std::uint64_t mask = 0;
        std::memcpy(&head, keyword.data(), headSize);
        std::memset(&mask, 0xFF, headSize);
        head_.push_back(head);
        headMask_.push_back(mask);
        keywordsInBucket_[Bucket(LoadFour(keyword.data()))] |= 1u << id;
    }
    vector_ = search != KeywordSearch::Scalar && VectorSearchAvailable();
    BuildWindowTables();
}

bool KeywordSet::VectorSearchAvailable()
{
#ifdef QM_KEYWORD_VECTOR_SEARCH
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void KeywordSet::BuildWindowTables()
{
    tables_ = (keywords_.size() + kKeywordsPerTable - 1) / kKeywordsPerTable;
    for (std::size_t id = 0; id < keywords_.size(); ++id) {
        const std::string_view keyword = keywords_[id];
        const std::size_t at = ChooseWindow(keyword);
        windowAt_[id] = static_cast<std::uint8_t>(at);
        auto& table = windowTables_[id / kKeywordsPerTable];
        const auto bit = static_cast<std::uint8_t>(1u << (id % kKeywordsPerTable));
        for (std::size_t k = 0; k < kWindowSize; ++k) {
            const auto byte = static_cast<unsigned char>(keyword[at + k]);
            // Repeated for the two 128-bit lanes of the byte shuffle.
            for (std::size_t lane = 0; lane < 32; lane += 16) {
                table[k][0][lane + (byte & 0x0F)] |= bit;
                table[k][1][lane + (byte >> 4)] |= bit;
            }
        }
    }
}

inline bool KeywordSet::StandsAt(const char* text, std::size_t available, std::size_t id) const
{
    // One compare of the first eight characters rules out nearly every near miss.
    std::uint64_t head = 0;
    std::memcpy(&head, text, available < sizeof head ? available : sizeof head);
    if (((head ^ head_[id]) & headMask_[id]) != 0) return false;
    const std::string_view keyword = keywords_[id];
    for (std::size_t k = sizeof head; k < keyword.size(); ++k) {
        if (text[k] != keyword[k]) return false;
    }
    return true;
}

template <typename Found>
void KeywordSet::FindOccurrences(std::string_view text, Found found) const
{
    if (text.size() < 4) return;  // shorter than any keyword
    const char* data = text.data();
    // Whether keyword id stands at start, with its window at window; false when asked to stop.
    const auto check = [&](std::size_t id, std::size_t window) __attribute__((always_inline)) {
        if (window < windowAt_[id]) return true;
        const std::size_t start = window - windowAt_[id];
        const std::string_view keyword = keywords_[id];
        if (start + keyword.size() > text.size() || !StandsAt(data + start, text.size() - start, id)) return true;
        return found(id, start);
    };
#ifdef QM_KEYWORD_VECTOR_SEARCH
    if (vector_) {
        const auto candidate = [&](std::size_t window, std::uint32_t ids) __attribute__((always_inline)) {
            while (ids != 0) {
                const auto id = static_cast<std::size_t>(std::countr_zero(ids));
                ids &= ids - 1;
                if (!check(id, window)) return false;
            }
            return true;
        };
        switch (tables_) {
        case 1: FindWindowCandidates<1>(text, windowTables_, candidate); break;
        case 2: FindWindowCandidates<2>(text, windowTables_, candidate); break;
        case 3: FindWindowCandidates<3>(text, windowTables_, candidate); break;
        default: FindWindowCandidates<4>(text, windowTables_, candidate); break;
        }
        return;
    }
#endif
    // Every position's first four characters pick the keywords that may start there.
    const std::uint32_t* buckets = keywordsInBucket_.data();
    for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
        std::uint32_t ids = buckets[Bucket(LoadFour(data + i))];
        if (ids == 0) [[likely]] continue;
        while (ids != 0) {
            const auto id = static_cast<std::size_t>(std::countr_zero(ids));
            ids &= ids - 1;
            if (!check(id, i + windowAt_[id])) return;
        }
    }
}

void KeywordSet::FindAll(std::string_view text, std::size_t base, std::vector<KeywordOccurrence>& found) const
{
    const std::size_t first = found.size();
    FindOccurrences(text, [&](std::size_t id, std::size_t at) __attribute__((always_inline)) {
        found.push_back({base + at, base + at + keywords_[id].size(), id});
        return true;
    });
    // Found in the order of their windows, which start a few characters into a keyword:
    // nearly in order already, so an insertion sort puts them in order of position.
    for (std::size_t k = first + 1; k < found.size(); ++k) {
        const KeywordOccurrence moving = found[k];
        std::size_t to = k;
        for (; to > first && found[to - 1].at > moving.at; --to) found[to] = found[to - 1];
        found[to] = moving;
    }
}

KeywordScanner::KeywordScanner(std::span<const std::string_view> keywords, KeywordSearch search)
    : ownKeywords_(std::make_unique<const KeywordSet>(keywords, search)), keywords_(ownKeywords_.get())
{
}

void KeywordScanner::Scan(std::string_view line)
{
    line_ = line;
    found_ = 0;
    const std::uint32_t all = keywords_->size() == 32 ? ~0u : (1u << keywords_->size()) - 1;
    keywords_->FindOccurrences(line, [this, all](std::size_t id, std::size_t at) {
        if (!Has(id)) {
            found_ |= 1u << id;
            at_[id] = at;
        }
        return found_ != all;
    });
}

void KeywordScanner::ScanBlock(std::string_view block, std::size_t from)
{
    block_ = block;
    occurrences_.clear();
    nextOccurrence_ = 0;
    keywords_->FindAll(block.substr(from), from, occurrences_);
}

void KeywordScanner::UseBlock(std::string_view block, std::vector<KeywordOccurrence>& occurrences)
{
    block_ = block;
    occurrences_.swap(occurrences);
    nextOccurrence_ = 0;
}

}  // namespace qm
