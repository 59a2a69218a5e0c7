#pragma once
// The identity of the connected firewall, from its own output. The identity of a record
// being viewed travels with that record's snapshot (its header), not here. Set the texts
// with SetFixedText.

#include <cstdint>
#include <type_traits>

#include "session/SessionRecord.h"

namespace qm {

struct UnitInfo {
    // Filled by the parsers from the connected firewall.
    char liveModel[20] = {};
    char liveFirmware[10] = {};
    char liveBuild[5] = {};
    char liveSerial[128] = {};   // "Unavailable" until a Cisco version output provides one
    char hostName[40] = {};
    char configuredAddress[256] = {};  // the connection profile's address, taken at each identity parse
    // Filled at connection set-up; written into every record so the monitor's own
    // connection can be recognised in replayed data too.
    char monitorAddress[16] = {};
    std::int32_t monitorPort = 0;
    // FortiGate HA: active-active only when the timeout output also named a subsidiary unit.
    std::uint8_t haActiveActive = 0;
    char subsidiaryUnit[7] = {};  // only its being non-empty matters
};

static_assert(std::is_trivially_copyable_v<UnitInfo>);

}  // namespace qm
