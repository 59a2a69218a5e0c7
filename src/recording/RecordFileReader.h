#pragma once
// Reads a record file of version 2, 210, 211 or 212 into plain values, validating the header
// before trusting it, and loads a read file as an immutable snapshot for viewing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recording/RecordFileFormat.h"
#include "recording/RecordSnapshot.h"
#include "session/SessionRecord.h"

namespace qm {

class AddressNameResolver;

enum class RecordReadStatus {
    Read,             // header and sessions read (a read error may have ended the sessions early)
    OpenFailed,       // "Error opening file ..."
    FormatError,      // "Data format error in ... - open cancelled": empty, cut short or damaged header
    VersionMismatch,  // "Data format error: QMR file (...) is version ... - open cancelled"
};

// Receives the viewing progress: "Loading", then "Loading %d" (thousands of sessions read)
// a few times a second at most, then "" when the read is over.
using ViewingProgress = std::function<void(const std::string&)>;

// A record file appears under its final name whole (the writer renames a finished file into
// place), so a reader needs no lock against the writer: it opens the whole file or none.
struct RecordReadOptions {
    ViewingProgress viewingProgress;
    // Validates and reads the header only; sessionCount then comes from the file's size.
    bool headerOnly = false;
};

struct RecordFileContents {
    bool ok = false;
    RecordReadStatus status = RecordReadStatus::Read;
    std::string message;  // for the user when refused
    int errorNumber = 0;  // of a failed open
    RecordHeader header;
    std::vector<SessionRecord> sessions;  // file order; empty when only the header was read
    std::uint64_t sessionCount = 0;       // sessions read, or in the file when only the header was read
    bool sessionsCutShort = false;        // a read error ended the sessions before the end of the file
};

// A record file is the firewall's and is not trusted: its whole magic and a record size that
// fits its version are required, and a file that would hold more sessions than the largest
// table (kLargestSessionTable) is refused before anything is allocated for it. Texts read
// come back with control bytes escaped. No read error ends the program: even an allocation
// failure is a refusal.
RecordFileContents ReadRecordFile(const std::filesystem::path& path, const RecordReadOptions& options = {});

// The same from bytes already in memory; name stands for the path in messages.
RecordFileContents ReadRecordBytes(std::span<const std::uint8_t> bytes, std::string_view name,
                                   const RecordReadOptions& options = {});

struct RecordLoadOptions {
    ViewingProgress viewingProgress;
};

struct RecordLoadResult {
    bool ok = false;
    RecordReadStatus status = RecordReadStatus::Read;
    std::string message;  // for the user when refused
    std::shared_ptr<const RecordSnapshot> snapshot;  // null when refused
};

// The record loader (RecordedDataFEAccess): reads path into a new snapshot and registers
// every session's addresses with names when given. A refused file makes no snapshot. Nothing
// is shared with the poll's live table, so a load never waits for a poll or a table build.
RecordLoadResult LoadRecordSnapshot(const std::filesystem::path& path, AddressNameResolver* names,
                                    const RecordLoadOptions& options = {});

}  // namespace qm
