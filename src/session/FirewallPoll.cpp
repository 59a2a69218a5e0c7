/*
 * Chooses by firewall kind which parsers identify a unit after login and which parse the sessions
 * of each poll, reading the capture files at a given location. IdentifyUnit runs the identity
 * parses and then escapes the unit's display texts; ParsePoll points the poll context at the
 * caller's name resolver before parsing, so that resolver has to outlive the context's use of it.
 */
#include "session/FirewallPoll.h"

#include "session/AddressNameResolver.h"
#include "session/CiscoParser.h"
#include "session/FortiGateParser.h"
#include "support/ControlCharacters.h"

namespace qm {

std::optional<FirewallKind> FirewallKindFromText(std::string_view text)
{
    // Matching is exact and case-sensitive: "FortiGate" or "Cisco" give no value.
    if (text == "fortigate") return FirewallKind::FortiGate;
    if (text == "cisco" || text == "asa/pix") return FirewallKind::Cisco;
    return std::nullopt;
}

namespace {

// The firewall's texts are shown in the window, on the console and in every record header:
// its escape sequences and other control bytes are kept only in escaped form.
void NeutraliseUnitTexts(CUnitData& data)
{
    UnitInfo& unit = data.unit;
    NeutraliseFixedText(unit.liveModel);
    NeutraliseFixedText(unit.liveFirmware);
    NeutraliseFixedText(unit.liveBuild);
    NeutraliseFixedText(unit.liveSerial);
    NeutraliseFixedText(unit.hostName);
    for (UnitInterface& entry : data.interfaceTable) NeutraliseFixedText(entry.name);
}

}  // namespace

void IdentifyUnit(CUnitData& data, const CaptureLocation& location, const FirewallParseSettings& settings)
{
    if (settings.kind == FirewallKind::FortiGate) {
        ProcessFortiGateSystem(data, location, settings.profileAddress);
        ProcessFortiGateTTL(data, location);
        ProcessFortiGateInterfaceList(data, location);
    } else {
        ProcessPIXSystem(data, location, settings.profileAddress, settings.pixVersionDecode);
    }
    // Escaping runs after all the parses, so it covers the texts any of them filled, interface
    // names included.
    NeutraliseUnitTexts(data);
}

PollParseResult ParsePoll(CUnitData& data, const CaptureLocation& location, const FirewallParseSettings& settings,
                          PollContext& context, AddressNameResolver& names)
{
    context.names = &names;
    if (settings.kind == FirewallKind::FortiGate) return ProcessFortiGateSessions(data, location, context);
    // The configuration's names are read before the sessions so the session parse can resolve them
    // through names.
    ProcessPIXConfig(data, location, names);
    return ProcessCiscoSessions(data, location, context, settings.validateRawData);
}

const char* SessionCaptureFile(FirewallKind kind)
{
    return kind == FirewallKind::FortiGate ? kUnitSessionFile : kPixConnectionFile;
}

}  // namespace qm
