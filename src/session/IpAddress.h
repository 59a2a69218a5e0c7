#pragma once
// An IPv4 or IPv6 address as a session holds it: the address's bytes and its kind, in 20
// bytes, the width of the dotted-quad text and number it replaces. Texts are made where an
// address is shown or written (FormatAddress), never stored beside it.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace qm {

enum class AddressKind : std::uint8_t {
    None = 0,      // not read: shown as an empty text
    IPv4 = 4,
    IPv6 = 6,
    Several = 255, // a summarised row covering several addresses: shown as "..."
};

class IpAddress {
public:
    static constexpr std::size_t kIPv6Bytes = 16;

    constexpr IpAddress() = default;

    // networkOrder as inet_addr gives it.
    static IpAddress FromIPv4(std::uint32_t networkOrder)
    {
        IpAddress address;
        std::memcpy(address.bytes_, &networkOrder, sizeof networkOrder);
        address.kind_ = AddressKind::IPv4;
        return address;
    }
    static IpAddress FromIPv6(std::span<const std::uint8_t, kIPv6Bytes> bytes)
    {
        IpAddress address;
        std::memcpy(address.bytes_, bytes.data(), kIPv6Bytes);
        address.kind_ = AddressKind::IPv6;
        return address;
    }
    static IpAddress Several()
    {
        IpAddress address;
        address.kind_ = AddressKind::Several;
        return address;
    }

    AddressKind Kind() const { return kind_; }
    bool IsIPv4() const { return kind_ == AddressKind::IPv4; }
    bool IsIPv6() const { return kind_ == AddressKind::IPv6; }
    bool IsNone() const { return kind_ == AddressKind::None; }
    bool IsSeveral() const { return kind_ == AddressKind::Several; }

    // The IPv4 address in network byte order. An address not read and "several" give 0, as
    // their number always was; an IPv6 address gives 0 too.
    std::uint32_t IPv4() const
    {
        if (kind_ == AddressKind::IPv6) return 0;
        return IPv4Bytes();
    }
    // The first four bytes, whatever the kind: the IPv4 number of any address that is no
    // IPv6 one, without the test.
    std::uint32_t IPv4Bytes() const
    {
        std::uint32_t value;
        std::memcpy(&value, bytes_, sizeof value);
        return value;
    }
    // The sixteen bytes of an IPv6 address (an IPv4 one in the first four, zeros after).
    std::span<const std::uint8_t, kIPv6Bytes> Bytes() const { return std::span<const std::uint8_t, kIPv6Bytes>(bytes_); }

    // Kind and bytes alike; bytes a kind does not use are always zero.
    friend bool operator==(const IpAddress&, const IpAddress&) = default;
    friend auto operator<=>(const IpAddress&, const IpAddress&) = default;

private:
    alignas(4) std::uint8_t bytes_[kIPv6Bytes] = {};
    AddressKind kind_ = AddressKind::None;
    std::uint8_t reserved_[3] = {};
};

static_assert(sizeof(IpAddress) == 20);

// An IPv4 dotted quad (inet_pton's rules: four decimal parts of 0..255, no leading zeros)
// or an IPv6 address in any form inet_pton takes ("2001:db8::5", "::ffff:192.0.2.1");
// nothing else, no brackets, no zone, no blanks.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// The text of an address: a dotted quad, the RFC 5952 form of an IPv6 address ("2001:db8::5",
// lower case, the longest run of zero groups shortened), "..." for several, "" for none.
class AddressText {
public:
    static constexpr std::size_t kCapacity = 46;  // the longest IPv6 text and its NUL

    AddressText() { text_[0] = '\0'; }
    std::string_view View() const { return {text_, length_}; }
    const char* CString() const { return text_; }
    operator std::string_view() const { return View(); }

private:
    friend AddressText FormatAddress(const IpAddress& address);
    char text_[kCapacity];  // NUL-terminated; only what the text needs is written
    std::uint8_t length_ = 0;
};

AddressText FormatAddress(const IpAddress& address);

// Writes the text FormatAddress makes, NUL-terminated, into out, which must hold 16 bytes
// for an address that is no IPv6 one and AddressText::kCapacity for any; returns its length.
// For the record writer, which makes four texts per session.
std::size_t WriteAddressText(const IpAddress& address, char* out);

// Whether a text field of 16 bytes holds the dotted quad of the IPv4 address networkOrder,
// up to and with its NUL (what follows the NUL is not looked at). For the record reader,
// which checks four such fields per session.
bool HoldsDottedQuadOf(const char* field, std::uint32_t networkOrder);

// Whether the first prefixLength bits of address and network agree (both of one kind).
bool SharesPrefix(const IpAddress& address, const IpAddress& network, unsigned prefixLength);

// splitmix64's finaliser: every input bit reaches every output bit. For the hashes of
// addresses and of the identities that hold them.
inline std::uint64_t MixBits(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

// Spreads every byte of the address (and its kind) over a 64-bit hash.
std::uint64_t HashAddress(const IpAddress& address);

// An address with a port as firewalls print it, split at the last ':': "192.0.2.1:443",
// "2001:db8::5:443" (the last group is the port), "[2001:db8::5]:443". No address or port
// is checked here.
struct AddressAndPort {
    std::string_view address;
    std::string_view port;
    bool hasPort = false;
};
AddressAndPort SplitAtLastColon(std::string_view word);

// The address without the brackets an IPv6 address may be written in ("[2001:db8::5]").
std::string_view WithoutBrackets(std::string_view text);

// The text holds an IPv6 address form rather than an IPv4 one: two colons or more, or a
// bracket. Cheap: for choosing how to read a field, not for validating it.
bool LooksLikeIPv6(std::string_view text);

}  // namespace qm
