#pragma once
// What makes two session records the same firewall session, and the order of the live list.

#include <compare>
#include <cstdint>

#include "session/SessionRecord.h"

namespace qm {

// Member order is the comparison order. Addresses compare as the stored (network byte
// order) numbers, unsigned; ports compare signed. The protocol is deliberately absent:
// sessions differing only in protocol are one session.
struct SessionIdentity {
    std::uint32_t sessionKey = 0;
    std::uint32_t dstAddr = 0;
    std::int32_t dstPort = 0;
    std::uint32_t srcAddr = 0;
    std::int32_t srcPort = 0;

    friend auto operator<=>(const SessionIdentity&, const SessionIdentity&) = default;
    friend bool operator==(const SessionIdentity&, const SessionIdentity&) = default;
};

inline SessionIdentity IdentityOf(const SessionRecord& record)
{
    return {record.sessionKey, record.dstAddr, record.dstPort, record.srcAddr, record.srcPort};
}

}  // namespace qm
