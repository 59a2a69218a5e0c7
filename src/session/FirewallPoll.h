#pragma once
// The parses that make up one firewall poll, chosen by firewall type: the identity parses
// of a login, and the session parse of every poll over its capture files.

#include "session/CUnitData.h"
#include "session/CaptureFiles.h"
#include "session/PollContext.h"

#include <optional>
#include <string>
#include <string_view>

namespace qm {

class AddressNameResolver;

enum class FirewallKind { FortiGate, Cisco };

// "fortigate" or "cisco" (also "asa/pix", the stored profile value).
std::optional<FirewallKind> FirewallKindFromText(std::string_view text);

struct FirewallParseSettings {
    FirewallKind kind = FirewallKind::FortiGate;
    std::string profileAddress;          // copied into the unit's configured address
    std::int32_t pixVersionDecode = 8;   // first Cisco major version with the newer format
    bool validateRawData = true;         // check older Cisco connection lines
};

// After login: the unit's identity (FortiGate: status, session timeouts, interfaces;
// Cisco: version). Missing files leave what they would fill as it was.
void IdentifyUnit(CUnitData& data, const CaptureLocation& location, const FirewallParseSettings& settings);

// One poll's session parse (Cisco: the configuration's names first).
PollParseResult ParsePoll(CUnitData& data, const CaptureLocation& location, const FirewallParseSettings& settings,
                          PollContext& context, AddressNameResolver& names);

// The capture file whose absence fails the poll.
const char* SessionCaptureFile(FirewallKind kind);

}  // namespace qm
