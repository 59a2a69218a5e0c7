#pragma once
// What makes two session records the same firewall session, and the order of the live list.

#include <compare>
#include <cstdint>

#include "session/SessionRecord.h"

namespace qm {

// Member order is the comparison order. Ports compare signed. The protocol is deliberately
// absent: sessions differing only in protocol are one session.
struct SessionIdentity {
    std::uint32_t sessionKey = 0;
    IpAddress dstAddr;
    std::int32_t dstPort = 0;
    IpAddress srcAddr;
    std::int32_t srcPort = 0;

    // Neither end is an IPv6 address: the identity fits IPv4SessionIdentity.
    bool IsIPv4() const { return !dstAddr.IsIPv6() && !srcAddr.IsIPv6(); }

    friend auto operator<=>(const SessionIdentity&, const SessionIdentity&) = default;
    friend bool operator==(const SessionIdentity&, const SessionIdentity&) = default;
};

// The identity of a session between IPv4 addresses (or addresses not read, which count as
// 0.0.0.0), in the 20 bytes the live list keeps for each of a million such sessions.
// Addresses compare as the stored (network byte order) numbers, unsigned.
struct IPv4SessionIdentity {
    std::uint32_t sessionKey = 0;
    std::uint32_t dstAddr = 0;
    std::int32_t dstPort = 0;
    std::uint32_t srcAddr = 0;
    std::int32_t srcPort = 0;

    friend auto operator<=>(const IPv4SessionIdentity&, const IPv4SessionIdentity&) = default;
    friend bool operator==(const IPv4SessionIdentity&, const IPv4SessionIdentity&) = default;
};

inline SessionIdentity IdentityOf(const SessionRecord& record)
{
    return {record.sessionKey, record.dstAddr, record.dstPort, record.srcAddr, record.srcPort};
}

// For a session whose ends are no IPv6 addresses.
inline IPv4SessionIdentity IPv4IdentityOf(const SessionRecord& record)
{
    return {record.sessionKey, record.dstAddr.IPv4Bytes(), record.dstPort, record.srcAddr.IPv4Bytes(),
            record.srcPort};
}

inline IPv4SessionIdentity IPv4IdentityOf(const SessionIdentity& identity)
{
    return {identity.sessionKey, identity.dstAddr.IPv4Bytes(), identity.dstPort, identity.srcAddr.IPv4Bytes(),
            identity.srcPort};
}

inline bool HasIPv4Identity(const SessionRecord& record)
{
    return !record.dstAddr.IsIPv6() && !record.srcAddr.IsIPv6();
}

}  // namespace qm
