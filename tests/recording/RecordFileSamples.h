#pragma once
// A record header with every text field set, for the record file tests.

#include "recording/RecordFileFormat.h"

#include <cstdint>

namespace qm::testing {

inline RecordHeader SampleHeader(std::int64_t pollTime)
{
    RecordHeader header;
    header.build = "0789";
    header.firmware = "v5.6.3";
    header.model = "FGT60E";
    header.serial = "FGT60E4Q16000001";
    header.configuredAddress = "firewall.example.net";
    header.hostName = "FW1";
    header.pollTime = pollTime;
    header.downloadFilter = "diagnose sys session filter dport 443";
    header.monitorAddress = "192.0.2.1";
    header.monitorPort = 22;
    return header;
}

}  // namespace qm::testing
