#pragma once
// The identity of the monitored firewall, twice: as shown (from the record being viewed) and
// as live (from the connected firewall's own output). Set the texts with SetFixedText.

#include <cstdint>
#include <type_traits>

#include "session/SessionRecord.h"

namespace qm {

struct UnitInfo {
    // Filled by the record reader from the record being shown.
    char shownModel[20] = {};
    char shownFirmware[10] = {};
    char shownBuild[5] = {};
    char shownSerial[128] = {};
    // Filled by the parsers from the connected firewall.
    char liveModel[20] = {};
    char liveFirmware[10] = {};
    char liveBuild[5] = {};
    char liveSerial[128] = {};   // "Unavailable" until a Cisco version output provides one
    char hostName[40] = {};
    char configuredAddress[256] = {};  // the connection profile's address, taken at each identity parse
    // Filled by the record reader.
    char shownName[40] = {};
    char shownAddress[256] = {};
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
