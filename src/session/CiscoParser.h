#pragma once
// The Cisco (ASA, PIX, FWSM) capture parsers: "show version" into the live identity and the
// choice of connection format, the configuration's "name" lines into the firewall name
// table, and the connection table into liveList. Each has a file variant (the capture in
// its location) and a reader variant (text fed by tests and fuzzers).

#include <cstdint>
#include <string_view>

#include "session/AddressNameResolver.h"
#include "session/CaptureFiles.h"
#include "session/CaptureLineReader.h"
#include "session/CUnitData.h"
#include "session/PollContext.h"

namespace qm {

// Default of the PIXVersionDetailAllDecode setting: ASA software from this major version on
// prints its connections in the version 8 format.
inline constexpr std::int32_t kDefaultPixVersionDecode = 8;

// "show version" (PIXVersion.txt): firmware, serial, host name and model; the format flags
// from an ASA's "Security Appliance Software Version" against pixVersionDecode. The
// profile's address becomes the configured address and the serial "Unavailable" first.
// False when the capture cannot be opened (both format flags then stay off).
bool ProcessPIXSystem(CUnitData& data, const CaptureLocation& location, std::string_view profileAddress,
                      std::int32_t pixVersionDecode);
void ParsePIXSystem(CUnitData& data, CaptureLineReader& reader, std::string_view profileAddress,
                    std::int32_t pixVersionDecode);

// The configuration's "name <address> <name>" lines (PIXConfig.txt) into the firewall name
// table, which is emptied first. False when the capture cannot be opened (the table is
// then empty).
bool ProcessPIXConfig(CUnitData& data, const CaptureLocation& location, AddressNameResolver& names);
void ParsePIXConfig(CUnitData& data, CaptureLineReader& reader, AddressNameResolver& names);

// One poll's connection table (PIXConnection.txt) in the format before version 8, tracked
// against liveList. With validateRawData, lines of the wrong shape are logged and skipped.
// A capture that cannot be opened fails the poll and leaves liveList as it was.
PollParseResult ProcessPIXSessions(CUnitData& data, const CaptureLocation& location, PollContext& context,
                                   bool validateRawData);
PollParseResult ParsePIXSessions(CUnitData& data, CaptureLineReader& reader, PollContext& context,
                                 bool validateRawData);

// The same for the version 8 long listing. Lines that cannot be read whole update a tracked
// session but never start one; they are logged, and the file is reported once.
PollParseResult ProcessPIXSessions8(CUnitData& data, const CaptureLocation& location, PollContext& context);
PollParseResult ParsePIXSessions8(CUnitData& data, CaptureLineReader& reader, PollContext& context);

// The connection parser the version output chose (data.ciscoNewFormat).
PollParseResult ProcessCiscoSessions(CUnitData& data, const CaptureLocation& location, PollContext& context,
                                     bool validateRawData);
PollParseResult ParseCiscoSessions(CUnitData& data, CaptureLineReader& reader, PollContext& context,
                                   bool validateRawData);

}  // namespace qm
