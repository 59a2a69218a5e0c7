#pragma once
// The live session table of the process: the sessions tracked from poll to poll, the
// connected firewall's identity, the FortiGate interface tables and the flags that steer
// parsing.
//
// It belongs to whoever polls: the poll thread while it polls, Connect while it resets it and
// logs in, one at a time (the monitor hands it to its firewall session under the session
// lock). Nothing here is shared with the threads that show a record: they read immutable
// snapshots of the record files the poll writes (RecordSnapshot), never these lists.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/LiveSessionList.h"
#include "session/ParsedSessionPipeline.h"
#include "session/PollContext.h"
#include "session/SessionIdentity.h"
#include "session/SessionRecord.h"
#include "session/UnitInfo.h"

namespace qm {

// Interface types of the FortiGate interface table.
inline constexpr std::int32_t kInterfaceExternal = 0;
inline constexpr std::int32_t kInterfaceInternal = 1;
inline constexpr std::int32_t kInterfaceTypeTwo = 2;  // treated as internal by InterfaceTypeByIndex

// One FortiGate interface.
struct UnitInterface {
    char name[16] = {};
    std::int32_t type = 0;
    std::int32_t index = 0;
};
using _UNITINTERFACES = UnitInterface;  // name used by the FortiGate parsers' tables

// FortiGate session timeouts; kept for information only.
struct TtlEntry {
    std::int32_t protocol = 0;
    std::int32_t port = 0;
    std::int32_t timeout = 0;
};

struct TtlTable {
    std::int32_t defaultTimeout = 0;
    std::vector<TtlEntry> entries;
};

// A list of sessions in the order they were built (a record's sessions, a table's rows).
using SessionList = std::vector<SessionRecord>;

// Text the interface table gives for an index it does not hold.
inline constexpr const char* kFirewallInterfaceName = "FGT";  // index 0
inline constexpr const char* kUnknownInterfaceName = "Error";

class CUnitData {
public:
    CUnitData() = default;
    CUnitData(const CUnitData&) = delete;
    CUnitData& operator=(const CUnitData&) = delete;

    // Adds a copy of record to liveList at its identity position. Returns false and leaves
    // the list unchanged when a session with the same identity is already there.
    bool InsertSession(const SessionRecord& record);

    // The live session with that identity, or nullptr. Its identity fields must not be
    // changed through the pointer (they are the list's key).
    SessionRecord* FindLiveSession(const SessionIdentity& identity);
    const SessionRecord* FindLiveSession(const SessionIdentity& identity) const;
    SessionRecord* FindLiveSession(const IPv4SessionIdentity& identity);
    const SessionRecord* FindLiveSession(const IPv4SessionIdentity& identity) const;

    // Number of records in liveList (saturates at the largest 32-bit count).
    std::int32_t LiveCount() const;

    // Empties liveList.
    void ClearSessions();
    // What Connect clears before talking to a different firewall: the tracked sessions and
    // the firewall identity.
    void ResetData();

    // Poll tracking. At the start of every session parse: clears the per-poll flags of every
    // live session.
    void BeginPoll();
    // Updates the live session with the parsed record's identity from its counters: rates
    // over the seconds since each counter was last read, expiring, polls seen. A counter the
    // line could not give (countsUnread) changes nothing. False when no such session is tracked.
    bool FindAndUpdateSession(const SessionRecord& parsed, const PollContext& context);
    // Tracks one parsed session: updates it when known, else starts it as new and inserts
    // it. True when it was new.
    bool TrackParsedSession(SessionRecord& parsed, const PollContext& context);
    // Tracks a batch of parsed sessions in order: TrackParsedSession for those that may
    // start a session, FindAndUpdateSession for the others.
    void TrackParsedSessions(std::span<ParsedSession> batch, const PollContext& context);
    // The end of every successful parse: drops the sessions this poll did not list and hands
    // the others, in identity order, to the record sink (when there is one).
    void RemoveInactiveSessions(PollRecordSink* sink);

    // Replaces externalInterfaces with the upper-case comma-separated names of text.
    void SplitExternalInterfaces(std::string_view text);
    // kInterfaceExternal when name (any case) is one of externalInterfaces, else kInterfaceInternal.
    std::int32_t InterfaceType(std::string_view name) const;
    // Type of the last interfaceTable entry with that index; kInterfaceInternal when there
    // is none or its type is kInterfaceTypeTwo.
    std::int32_t InterfaceTypeByIndex(std::int32_t index) const;
    // Name of the last interfaceTable entry with that index; "FGT" for index 0 and "Error"
    // for any other index when there is none.
    std::string InterfaceNameByIndex(std::int32_t index) const;

    UnitInfo unit{};
    TtlTable ttlTable;

    LiveSessionList liveList;

    // Which Cisco connection format the poll expects; set from the version output.
    bool ciscoOldFormat = false;
    bool ciscoNewFormat = false;

    std::vector<UnitInterface> interfaceTable;
    std::vector<std::string> externalInterfaces;  // upper case

    // The FortiGate session output came through HA management.
    bool haManaged = false;
    // Rates of the next parse are forced to 0; set by Connect, cleared by the parse.
    bool suppressRates = true;
};

}  // namespace qm
