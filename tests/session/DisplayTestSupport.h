/*
 * Builds session records for the display tests. Row holds the fields a test sets, with defaults,
 * so designated initialisers name only what differs. MakeSession turns a Row into a record,
 * MakeSessions turns a list of them, and RandomSessions draws many from small value sets so that
 * sort and summary keys tie often. ShownFields and KeysInOrder reduce results to comparable
 * values.
 */
#pragma once
// Building session rows for the display build tests.

#include "session/SessionRecord.h"
#include "session/TextScan.h"
#include "testsupport/AddressText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace qm::testing {

struct Row {
    const char* src = "10.0.0.1";
    std::int32_t srcPort = 40000;
    const char* dst = "192.168.1.1";
    std::int32_t dstPort = 80;
    std::int32_t protocol = 6;
    std::int32_t direction = kDirectionOutbound;
    std::uint64_t rateIn = 0;
    std::uint64_t rateOut = 0;
    std::uint32_t policyId = 1;
    // Defaults to zero, so tests that check order set distinct keys.
    std::uint32_t sessionKey = 0;  // also tells rows apart in order checks
    std::uint8_t toFirewall = 0;
};

inline SessionRecord MakeSession(const Row& row)
{
    // Value-initialised, so fields not set below, such as baseIn and baseOut, start at zero.
    SessionRecord session{};
    session.srcAddr = IpOf(row.src);
    session.dstAddr = IpOf(row.dst);
    session.srcPort = row.srcPort;
    session.dstPort = row.dstPort;
    session.protocol = row.protocol;
    session.direction = row.direction;
    session.rateIn = row.rateIn;
    session.rateOut = row.rateOut;
    // Byte counters are ten times the rates, so rateIn 1000 gives bytesIn 10000. With baseIn zero,
    // the cumulative count is the whole counter.
    session.bytesIn = row.rateIn * 10;
    session.bytesOut = row.rateOut * 10;
    session.policyId = row.policyId;
    session.sessionKey = row.sessionKey;
    session.toFirewall = row.toFirewall;
    // Each built record counts as one session seen on two polls.
    session.sessionCount = 1;
    session.pollsSeen = 2;
    return session;
}

inline std::vector<SessionRecord> MakeSessions(const std::vector<Row>& rows)
{
    std::vector<SessionRecord> sessions;
    for (const Row& row : rows) sessions.push_back(MakeSession(row));
    return sessions;
}

// Every field the display build reads or writes; records have padding, so no memcmp.
inline auto ShownFields(const SessionRecord& s)
{
    // A tuple compares field by field with ==, so padding bytes play no part and a gtest mismatch
    // prints the fields.
    return std::make_tuple(s.srcAddr, s.srcPort, s.dstAddr, s.dstPort, s.protocol, s.direction,
                           s.rateIn, s.rateOut, s.bytesIn, s.bytesOut, s.baseIn, s.baseOut, s.policyId, s.sessionKey,
                           s.sessionCount, s.toFirewall, s.pollsSeen);
}

inline std::vector<std::uint32_t> KeysInOrder(const std::vector<SessionRecord>& rows)
{
    std::vector<std::uint32_t> keys;
    for (const SessionRecord& row : rows) keys.push_back(row.sessionKey);
    return keys;
}

// Sessions drawn from small value sets, so that every key has many ties.
inline std::vector<SessionRecord> RandomSessions(std::mt19937& random, std::size_t count)
{
    // IPv6 addresses among them: they sort after the IPv4 ones and summarise by themselves.
    static const char* const kAddresses[] = {"10.0.0.1",   "10.0.0.2",    "10.0.1.1",    "192.168.1.1",
                                             "172.16.0.9", "9.255.0.1",   "2001:db8::1", "2001:db8::2",
                                             "fe80::1",    "32.1.13.184"};
    // Six ports, matching the % 6 used to pick from them below.
    static const std::int32_t kPorts[] = {22, 53, 80, 443, 8080, 65535};
    std::vector<SessionRecord> sessions;
    for (std::size_t i = 0; i < count; ++i) {
        Row row;
        row.src = kAddresses[random() % std::size(kAddresses)];
        row.dst = kAddresses[random() % std::size(kAddresses)];
        row.srcPort = kPorts[random() % 6];
        row.dstPort = kPorts[random() % 6];
        // About one row in three is UDP (17) and the rest are TCP (6).
        row.protocol = (random() % 3 == 0) ? 17 : 6;
        row.direction = static_cast<std::int32_t>(random() % 2);
        // In-rates are 0, 1000, 2000 or 3000, and out-rates are 0, 700, 1400 or 2100, so rate keys
        // tie often.
        row.rateIn = random() % 4 * 1000;
        row.rateOut = random() % 4 * 700;
        row.policyId = static_cast<std::uint32_t>(random() % 3);
        // Keys run from 1 in creation order, so KeysInOrder shows where each row ended up.
        row.sessionKey = static_cast<std::uint32_t>(i + 1);
        SessionRecord session = MakeSession(row);
        session.sessionCount = static_cast<std::int32_t>(random() % 3 + 1);
        // baseIn is either 0 or bytesIn, making cumulative in either the whole counter or zero.
        session.baseIn = random() % 2 * session.bytesIn;  // cumulative 0 or the whole counter
        sessions.push_back(session);
    }
    return sessions;
}

}  // namespace qm::testing
