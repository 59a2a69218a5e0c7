#pragma once
// The FortiGate capture parsers: system status into the live identity, session timeouts
// into ttlTable, the interface list into interfaceTable and the session list into liveList.
// Each has a file variant (the capture in its location) and a reader variant (text fed by
// tests and fuzzers).

#include <string_view>

#include "session/CaptureFiles.h"
#include "session/CaptureLineReader.h"
#include "session/CUnitData.h"
#include "session/PollContext.h"

namespace qm {

// "get system status": model, firmware, build, serial, host name and the HA active-active
// flag. The profile's address becomes the configured address first. False when the capture
// cannot be opened (the fields then keep their values).
bool ProcessFortiGateSystem(CUnitData& data, const CaptureLocation& location, std::string_view profileAddress);
void ParseFortiGateSystem(CUnitData& data, CaptureLineReader& reader, std::string_view profileAddress);

// "diag sys session ttl" (and the answer to "execute ha manage ?"): the timeout table and
// the subsidiary unit. False when the capture cannot be opened (nothing changes).
bool ProcessFortiGateTTL(CUnitData& data, const CaptureLocation& location);
void ParseFortiGateTTL(CUnitData& data, CaptureLineReader& reader);

// "diagnose netlink interface list": the interface table, typed by externalInterfaces.
// False when the capture cannot be opened (the table is then empty).
bool ProcessFortiGateInterfaceList(CUnitData& data, const CaptureLocation& location);
void ParseFortiGateInterfaceList(CUnitData& data, CaptureLineReader& reader);

// "diag sys session list" and, when the unit gave it, "diagnose sys session6 list" (its
// IPv6 sessions, in blocks of the same kind): one poll's sessions, tracked against liveList.
// A session list capture that cannot be opened fails the poll and leaves liveList as it was;
// an IPv6 list that is missing or holds no listing only adds no session.
PollParseResult ProcessFortiGateSessions(CUnitData& data, const CaptureLocation& location, PollContext& context);
PollParseResult ParseFortiGateSessions(CUnitData& data, CaptureLineReader& reader, PollContext& context,
                                       CaptureLineReader* ipv6Reader = nullptr);
// The keywords of the session list: its reader searches each block for them as it is read.
const KeywordSet& FortiGateSessionListKeywords();

}  // namespace qm
