#pragma once
// One line of a Cisco connection table turned into a session record, in either of the two
// formats: the older one (software before version 8), such as
//   TCP out 64.101.68.161:23 in 10.1.1.15:1026 idle 0:00:01 Bytes 1774 flags UIO
// and the long listing of version 8 and later, such as
//   TCP outside:198.51.100.7/443 (198.51.100.7/443) inside:10.1.1.5/51234
//       (203.0.113.5/51234), flags UIO, idle 0s, uptime 3m2s, timeout 1h0m, bytes 12345
//   TCP outside:2001:db8::5/443 (2001:db8::5/443) inside:2001:db8:1::10/51234 ...
// The first endpoint becomes the destination, the second the source; flag "B" (the
// connection was opened from the outside) turns them round.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "session/SessionRecord.h"

namespace qm {

class AddressNameResolver;

inline constexpr std::int32_t kProtocolIcmp = 1;
inline constexpr std::int32_t kProtocolTcp = 6;
inline constexpr std::int32_t kProtocolUdp = 17;
inline constexpr std::int32_t kProtocolGre = 47;
inline constexpr std::int32_t kProtocolEsp = 50;

// Problem codes of a version 8 line (0: none).
inline constexpr std::int32_t kV8ProblemDestination = 6;  // first endpoint or its mapped address unreadable
inline constexpr std::int32_t kV8ProblemSource = 14;      // second endpoint, its mapped address or the byte total

// The protocol a connection line begins with ("TCP", "UDP", "ICMP"; "ESP" and "GRE" only in
// the version 8 format, each followed by a blank or a tab), or 0 when the line is not a
// connection line.
std::int32_t CiscoConnectionProtocol(std::string_view line, bool version8);

// The shape check of an older-format line made when raw data is validated: protocol,
// interface, address:port, optionally "NP Identity ", interface, address:port, "idle" and
// its value, optionally "bytes"/"Bytes" and its value, then "flags"/"FLAGS". An ICMP line
// may end after its idle value or its byte count.
bool IsWellFormedOlderConnectionLine(std::string_view line, std::int32_t protocol);

struct CiscoLineOutcome {
    bool incomplete = false;      // flag "i": never starts a new tracked session
    std::int32_t problemCode = 0;  // version 8 only
    bool countNotANumber = false;  // a byte count was given but is no number within 64 bits
    bool portOutOfRange = false;   // a port beyond 0 to 65535: the line is malformed
    bool addressUnreadable = false;  // an address word that is no address nor a configured name: malformed
};

// An address word read before and the address it gave, kept beyond its line.
class RecentAddressWord {
public:
    // Whether word is the word kept; address is then what it gave.
    bool Gives(std::string_view word, IpAddress& address) const
    {
        if (word.size() != size_ || word.empty() || std::memcmp(word.data(), text_, size_) != 0) return false;
        address = address_;
        return true;
    }
    // Keeps word (an empty one, or one too long to keep, is not kept).
    void Keep(std::string_view word, const IpAddress& address)
    {
        size_ = word.size() <= sizeof text_ ? static_cast<std::uint8_t>(word.size()) : 0;
        std::memcpy(text_, word.data(), size_);
        address_ = address;
    }

private:
    char text_[AddressText::kCapacity] = {};
    std::uint8_t size_ = 0;
    IpAddress address_;
};

// The translated addresses a parse read last, one per endpoint. A unit that translates many
// connections to one address (port address translation) prints it on line after line: a
// word equal to the one read last at its place is not read again. Valid for one parse, as
// what a name gives may change between them.
struct RecentMappedAddresses {
    RecentAddressWord destination;
    RecentAddressWord source;
};

// Fill record (zeroed, protocol set) from a connection line: an older-format one with its
// blank runs made single blanks (CollapseBlankRuns), a version 8 one as it stands (its
// reading takes runs of blanks and tabs itself). An address word is an IPv4 or IPv6 address
// (the older format splits an IPv6 one from its port at the last ":", with or without
// brackets), or a name of the firewall name table when names is given; any other word makes
// the line malformed (addressUnreadable). A byte total that is missing or unreadable is
// marked in record.countsUnread instead of being read as 0. recent, when given, carries the
// translated addresses read from one line to the next of a parse.
CiscoLineOutcome ParseOlderConnectionLine(std::string_view line, const AddressNameResolver* names,
                                          SessionRecord& record);
CiscoLineOutcome ParseVersion8ConnectionLine(std::string_view line, const AddressNameResolver* names,
                                             SessionRecord& record, RecentMappedAddresses* recent = nullptr);

// Applies the connection flags found in flagsText; true when the connection is incomplete.
bool ApplyCiscoFlags(std::string_view flagsText, SessionRecord& record);

}  // namespace qm
