/*
 * Converts addresses between text and IpAddress: dotted quads through ParseIPv4 and a compile-time
 * table of octet texts, IPv6 through inet_pton and inet_ntop. A second table packs each octet's
 * digits and dot into a word, so the reader checks a stored quad without a character loop. The
 * rest compares prefixes, hashes addresses and splits the address-and-port words firewalls print.
 */
#include "session/IpAddress.h"

#include "session/TextScan.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace qm {

namespace {

// The decimal text of every octet, so a dotted quad is four copies: the record writer makes
// four address texts for every session it writes.
struct OctetTexts {
    // Byte 3 holds the digit count: 7 is {'7', 0, 0, 1}, 42 is {'4', '2', 0, 2}, 255 is {'2', '5',
    // '5', 3}.
    std::array<std::array<char, 4>, 256> digits{};  // up to three digits, then the count
    constexpr OctetTexts()
    {
        for (unsigned value = 0; value < 256; ++value) {
            std::array<char, 4>& text = digits[value];
            if (value >= 100) {
                text = {static_cast<char>('0' + value / 100), static_cast<char>('0' + value / 10 % 10),
                        static_cast<char>('0' + value % 10), 3};
            } else if (value >= 10) {
                text = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10), 0, 2};
            } else {
                text = {static_cast<char>('0' + value), 0, 0, 1};
            }
        }
    }
};
constexpr OctetTexts kOctetTexts;

std::size_t FormatIPv4(const std::uint8_t* octets, char* out)
{
    std::size_t length = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) out[length++] = '.';
        const std::array<char, 4>& text = kOctetTexts.digits[octets[part]];
        // All three bytes are copied; the count says how many belong to the octet.
        std::memcpy(out + length, text.data(), 3);
        length += static_cast<std::size_t>(text[3]);
    }
    out[length] = '\0';
    return length;
}

// The decimal text of every octet followed by a dot, in the low bytes of a word, and its
// length in the top byte: for checking a dotted quad without a loop over its characters.
struct DottedOctets {
    std::array<std::uint64_t, 256> words{};
    constexpr DottedOctets()
    {
        for (unsigned value = 0; value < 256; ++value) {
            const std::array<char, 4>& digits = kOctetTexts.digits[value];
            const auto length = static_cast<unsigned>(digits[3]);
            std::uint64_t word = 0;
            for (unsigned k = 0; k < length; ++k) word |= std::uint64_t{static_cast<unsigned char>(digits[k])} << (8 * k);
            word |= std::uint64_t{'.'} << (8 * length);
            // The top byte is the length with the dot: 42 packs '4', '2', '.' and 3 at the top.
            words[value] = word | (std::uint64_t{length + 1} << 56);
        }
    }
};
constexpr DottedOctets kDottedOctets;

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text)
{
    std::uint32_t ipv4 = 0;
    // A dotted quad is tried first; only text with a colon goes on to inet_pton.
    if (ParseIPv4(text, ipv4)) return IpAddress::FromIPv4(ipv4);
    // The longest IPv6 text ("ffff:...:255.255.255.255") has 45 characters.
    constexpr std::size_t kLongest = AddressText::kCapacity - 1;
    if (text.size() < 2 || text.size() > kLongest || FindChar(text, ':') == std::string_view::npos) return std::nullopt;
    char copy[kLongest + 1];
    std::memcpy(copy, text.data(), text.size());
    // inet_pton needs a NUL-terminated string, hence the copy into a buffer sized for the longest
    // form.
    copy[text.size()] = '\0';
    std::uint8_t bytes[IpAddress::kIPv6Bytes];
    if (::inet_pton(AF_INET6, copy, bytes) != 1) return std::nullopt;
    return IpAddress::FromIPv6(bytes);
}

std::size_t WriteAddressText(const IpAddress& address, char* out)
{
    switch (address.Kind()) {
    case AddressKind::IPv4: return FormatIPv4(address.Bytes().data(), out);
    case AddressKind::IPv6:
        // On inet_ntop failure the break leads to the empty text below.
        if (::inet_ntop(AF_INET6, address.Bytes().data(), out, AddressText::kCapacity) != nullptr)
            return std::strlen(out);
        break;
    case AddressKind::Several: std::memcpy(out, "...", 4); return 3;
    case AddressKind::None: break;
    }
    out[0] = '\0';
    return 0;
}

bool HoldsDottedQuadOf(const char* field, std::uint32_t networkOrder)
{
    std::uint8_t octets[4];
    // Network order keeps the first octet first in memory, so the loop writes octets in written
    // order.
    std::memcpy(octets, &networkOrder, sizeof octets);
    // Each octet's text and its dot are written as one word; the last dot becomes the NUL.
    unsigned char text[24] = {};
    std::size_t length = 0;
    for (const std::uint8_t octet : octets) {
        const std::uint64_t word = kDottedOctets.words[octet];
        std::memcpy(text + length, &word, 4);
        length += static_cast<std::size_t>(word >> 56);
    }
    text[length - 1] = '\0';
    // The text and its NUL (at most 16 bytes) must agree; what follows the NUL is not read.
    std::uint64_t expected[2];
    std::uint64_t held[2];
    std::memcpy(expected, text, sizeof expected);
    std::memcpy(held, field, sizeof held);
    const std::size_t lowBytes = std::min<std::size_t>(length, 8);
    const std::size_t highBytes = length - lowBytes;
    const std::uint64_t lowMask = lowBytes == 8 ? ~0ull : (1ull << (8 * lowBytes)) - 1;
    const std::uint64_t highMask = highBytes == 8 ? ~0ull : (1ull << (8 * highBytes)) - 1;
    return (((expected[0] ^ held[0]) & lowMask) | ((expected[1] ^ held[1]) & highMask)) == 0;
}

AddressText FormatAddress(const IpAddress& address)
{
    AddressText text;
    text.length_ = static_cast<std::uint8_t>(WriteAddressText(address, text.text_));
    return text;
}

bool SharesPrefix(const IpAddress& address, const IpAddress& network, unsigned prefixLength)
{
    if (address.Kind() != network.Kind()) return false;
    const unsigned bits = address.IsIPv6() ? 128u : 32u;
    prefixLength = std::min(prefixLength, bits);
    const std::uint8_t* a = address.Bytes().data();
    const std::uint8_t* n = network.Bytes().data();
    // The prefix is clamped to the address width; /20 compares two whole bytes, then byte 2 under
    // mask 0xF0.
    const unsigned whole = prefixLength / 8;
    if (std::memcmp(a, n, whole) != 0) return false;
    const unsigned rest = prefixLength % 8;
    if (rest == 0) return true;
    const auto mask = static_cast<std::uint8_t>(0xFFu << (8 - rest));
    return ((a[whole] ^ n[whole]) & mask) == 0;
}

std::uint64_t HashAddress(const IpAddress& address)
{
    std::uint64_t high;
    std::uint64_t low;
    std::memcpy(&high, address.Bytes().data(), sizeof high);
    std::memcpy(&low, address.Bytes().data() + sizeof high, sizeof low);
    // The kind is mixed into the low half, so addresses of different kinds with equal bytes hash
    // apart.
    return MixBits(high ^ MixBits(low ^ static_cast<std::uint64_t>(address.Kind())));
}

AddressAndPort SplitAtLastColon(std::string_view word)
{
    if (!word.empty() && word.front() == '[') {
        const std::size_t close = word.find(']');
        if (close != std::string_view::npos) {
            // In bracketed form the address is what lies between the brackets, and a port counts
            // only when ':' follows ']' at once: '[::1]' has no port, and '[::1]:' has an empty
            // one.
            AddressAndPort split{word.substr(1, close - 1), {}, false};
            if (close + 1 < word.size() && word[close + 1] == ':') {
                split.port = word.substr(close + 2);
                split.hasPort = true;
            }
            return split;
        }
    }
    const std::size_t colon = word.rfind(':');
    // Without brackets the last colon always splits, so '2001:db8::5:443' gives address
    // '2001:db8::5' and port '443'.
    if (colon == std::string_view::npos) return {word, {}, false};
    return {word.substr(0, colon), word.substr(colon + 1), true};
}

std::string_view WithoutBrackets(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') return text.substr(1, text.size() - 2);
    return text;
}

bool LooksLikeIPv6(std::string_view text)
{
    const std::size_t first = FindChar(text, ':');
    if (first == std::string_view::npos) return FindChar(text, '[') != std::string_view::npos;
    return FindChar(text.substr(first + 1), ':') != std::string_view::npos || FindChar(text, '[') != std::string_view::npos;
}

}  // namespace qm
