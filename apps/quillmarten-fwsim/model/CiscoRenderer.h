#pragma once
// Cisco ASA, PIX and FWSM command output, line for line as the unit prints it after the
// echo of the command and before the next prompt.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/SimSession.h"
#include "model/TextWriter.h"
#include "model/TrafficModel.h"
#include "model/UnitProfile.h"

namespace qm::fwsim {

inline constexpr const char* kCiscoVersionCommand = "show version";
inline constexpr const char* kCiscoConfigCommand = "show running";

// The connection-table command the monitor sends to this kind of unit:
// "show conn all detail long" (ASA 8), "show conn all" (ASA 7), "show conn" (PIX, FWSM).
std::string_view CiscoConnectionCommand(const UnitProfile& unit);

// "show version" at time now.
void RenderCiscoVersion(const UnitProfile& unit, std::int64_t now, TextWriter& out);
// "show running" (the same as "show config" here): a plausible configuration holding the
// name table, the interfaces and the translations the traffic uses.
void RenderCiscoRunningConfig(const UnitProfile& unit, TextWriter& out);

// "12 in use, 140 most used"
void RenderCiscoConnectionHeader(std::size_t inUse, std::size_t mostUsed, TextWriter& out);
// One connection in the unit's format: the version 8 long format on ASA 8, the older
// format (with configured names instead of addresses) on the others.
void RenderCiscoConnectionLine(const UnitProfile& unit, const SimSession& session, TextWriter& out);
// The header and every connection of the model. Returns the count.
std::size_t RenderCiscoConnectionTable(const UnitProfile& unit, const TrafficModel& traffic, TextWriter& out);

}  // namespace qm::fwsim
