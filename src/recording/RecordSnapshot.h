#pragma once
// One record file as loaded for viewing: its header and its sessions in file order. Made
// once by the record loader and never changed after, so the graph feed, the display build
// and the one-off view of a clicked point read it at once from any thread; whoever holds the
// last reference frees it.

#include "recording/RecordFileFormat.h"
#include "session/SessionRecord.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qm {

struct RecordSnapshot {
    std::filesystem::path file;
    // As recorded: the firewall's identity, the poll time, and the recording's download
    // filter, monitor address and port (for display only; they never replace the live
    // connection's).
    RecordHeader header;
    std::vector<SessionRecord> sessions;

    std::int64_t FocusTime() const { return header.pollTime; }
};

}  // namespace qm
