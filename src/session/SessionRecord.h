#pragma once
// One firewall session as tracked, recorded, shown and exported. Every session list holds
// copies of this plain record; a record is never shared between lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "session/IpAddress.h"

namespace qm {

// Marker values of a summarised row that covers sessions differing in that field.
inline constexpr const char* kSeveralAddressesText = "...";  // IpAddress::Several()
inline constexpr std::int32_t kSeveralDstPorts = 65536;
inline constexpr std::int32_t kSeveralProtocols = 65537;
inline constexpr std::int32_t kSeveralSrcPorts = 65538;
inline constexpr std::int32_t kSeveralDirections = 99;
inline constexpr std::uint32_t kSeveralPolicies = 100000;

// Values of SessionRecord::direction besides kSeveralDirections.
inline constexpr std::int32_t kDirectionInbound = 0;   // originated on an external interface
inline constexpr std::int32_t kDirectionOutbound = 1;  // originated on the inside

// The largest connection table the program is built for; files and captures that would
// stand for more sessions than this are refused rather than read.
inline constexpr std::uint64_t kLargestSessionTable = 4ull << 20;

// Width of an address text field in a record file (dotted quad plus NUL).
inline constexpr std::size_t kAddressTextSize = 16;

// Bits of SessionRecord::countsUnread, one per counter.
inline constexpr std::uint8_t kInCountUnread = 1;
inline constexpr std::uint8_t kOutCountUnread = 2;

// Field order follows the recorded image of a session (without its two list links), so the
// record file code can map it field for field; each address takes the room of the text and
// number it stands for there. `SessionRecord rec{};` and `SessionRecord rec;` both give an
// all-zero record, whose addresses are not read (AddressKind::None).
struct SessionRecord {
    IpAddress srcAddr;                        // IPv4 or IPv6; Several in a summarised row
    std::int32_t srcPort = 0;                 // 8 for ICMP on Cisco; kSeveralSrcPorts
    IpAddress dstAddr;
    std::int32_t dstPort = 0;                 // service port; kSeveralDstPorts
    std::int32_t protocol = 0;                // IP protocol number; kSeveralProtocols
    std::int32_t expire = 0;                  // FortiGate seconds to expiry; Cisco 0
    std::int32_t timeout = 0;                 // FortiGate session timeout; Cisco 0
    std::uint64_t bytesOut = 0;               // firewall counter, traffic leaving through the external side
    std::uint64_t bytesIn = 0;                // firewall counter, traffic arriving from it
    std::uint64_t rateOut = 0;                // bytes per second over the last poll interval
    std::uint64_t rateIn = 0;
    std::uint64_t baseOut = 0;                // counter value that counts as zero for the cumulative total
    std::uint64_t baseIn = 0;
    std::int32_t inIfIndex = 0;
    std::int32_t outIfIndex = 0;
    std::int32_t direction = 0;               // kDirectionInbound, kDirectionOutbound, kSeveralDirections
    std::uint32_t sessionKey = 0;             // FortiGate serial; Cisco 1 for FTP-related, else 0
    std::int32_t sessionCount = 0;            // rows summarised into this one (display rows only)
    std::uint8_t seenThisPoll = 0;
    std::uint8_t expiring = 0;                // expire fell between the last two polls
    std::int32_t pollsSeen = 0;
    std::int64_t firstSeen = 0;               // seconds since 1970
    std::uint32_t policyId = 0;               // kSeveralPolicies
    IpAddress mappedSrcAddr;                  // Cisco: the translated source
    std::int32_t mappedSrcPort = 0;
    IpAddress mappedDstAddr;                  // Cisco: the translated destination
    std::int32_t mappedDstPort = 0;
    std::uint8_t toFirewall = 0;              // Cisco: second endpoint is the firewall itself
    std::uint8_t plainFortiGate = 0;          // FortiGate session parsed without HA management
    // Tracking state beyond the recorded image. A parsed record: the line gave no readable
    // count for these counters (missing, not a number, beyond 64 bits). A live record: no
    // count of these counters has been read yet.
    std::uint8_t countsUnread = 0;
    // Live records: seconds of the polls since the counter was last read that no rate has
    // covered yet, so the next reading's growth is spread over the whole time.
    std::uint32_t unreadSecondsIn = 0;
    std::uint32_t unreadSecondsOut = 0;
};

static_assert(std::is_trivially_copyable_v<SessionRecord>);
static_assert(std::is_aggregate_v<SessionRecord>);
// A million of them are held at once: IPv6 must not make IPv4 sessions any larger.
static_assert(sizeof(SessionRecord) == 216);

// A session with an IPv6 address anywhere, its translations included: it needs the record
// version that carries them.
inline bool HoldsIPv6(const SessionRecord& record)
{
    return record.srcAddr.IsIPv6() || record.dstAddr.IsIPv6() || record.mappedSrcAddr.IsIPv6() ||
           record.mappedDstAddr.IsIPv6();
}

// Copies text into a fixed character field: truncated to fit, always NUL-terminated, the
// rest of the field zeroed so no stale bytes reach a record file.
template <std::size_t N>
void SetFixedText(char (&field)[N], std::string_view text)
{
    static_assert(N > 0);
    const std::size_t length = std::min(text.size(), N - 1);
    if (length > 0) std::memcpy(field, text.data(), length);  // an empty view may have no data
    std::memset(field + length, 0, N - length);
}

// The text of a fixed character field, up to its first NUL or the field's end, so a field
// read from a damaged file without a NUL is never overrun.
template <std::size_t N>
std::string_view FixedText(const char (&field)[N])
{
    const void* nul = std::memchr(field, '\0', N);
    return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N};
}

// Cumulative totals shown to the user; unsigned differences that wrap like the counters.
inline std::uint64_t CumulativeIn(const SessionRecord& record)
{
    return record.bytesIn - record.baseIn;
}

inline std::uint64_t CumulativeOut(const SessionRecord& record)
{
    return record.bytesOut - record.baseOut;
}

}  // namespace qm
