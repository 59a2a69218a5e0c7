#pragma once
// Writes one record file of version 211 or 212: the header, then one image per session,
// through one large buffer so a million sessions cost a few hundred system calls, not a
// million. Close() puts the data on disk (fsync) before the caller renames the file into
// place, and is where every failure since Open() is reported.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "recording/RecordFileFormat.h"
#include "session/SessionEngineObserver.h"
#include "session/SessionRecord.h"
#include "session/UnitInfo.h"

namespace qm {

// The header of a poll's record: the live identity of the unit, the poll time and the
// download filter in force.
RecordHeader LiveRecordHeader(const UnitInfo& unit, std::int64_t pollTime, std::string_view downloadFilter);

struct RecordWriteOptions {
    // Receives the " QMR write: ..." progress for status pane 1 (a few times a second at
    // most); none when null.
    SessionEngineObserver* observer = nullptr;
    // Sessions in the previous file written: the progress is a percentage of it, or a plain
    // count when it is 0.
    std::int32_t previousRecordCount = 0;
    std::size_t bufferSize = 1u << 20;
    // A record names the firewall's users and addresses: its owner's alone.
    unsigned fileMode = 0600;
    // The file must not exist yet (else Open fails); otherwise an older one is truncated.
    bool createNew = false;
};

class RecordFileWriter {
public:
    RecordFileWriter() = default;
    ~RecordFileWriter();  // closes an open file without syncing; the caller removes it
    RecordFileWriter(const RecordFileWriter&) = delete;
    RecordFileWriter& operator=(const RecordFileWriter&) = delete;

    // Creates (or truncates) path and buffers the header, written as version 212 when
    // header.version says so (the poll holds an IPv6 address), else as version 211, with that
    // version's record size whatever header.recordSize says. False, logged, when the file
    // cannot be created; Add() then does nothing and Close() reports the failure again. The
    // file is held locked (flock) until it is closed, so that a store's cleaner can tell a
    // file being written from one whose writer has gone.
    bool Open(const std::filesystem::path& path, const RecordHeader& header, const RecordWriteOptions& options = {});

    // Appends the session's image (216 bytes, 488 in version 212). After a failure nothing
    // more is written.
    void Add(const SessionRecord& session);

    // Flushes, syncs and closes. False when anything since Open() failed (the first failure
    // is in ErrorText()); the file is then incomplete and must not be renamed into place.
    bool Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool Failed() const { return failed_; }
    const std::string& ErrorText() const { return errorText_; }
    const std::filesystem::path& Path() const { return path_; }
    // Sessions added to this file.
    std::int32_t RecordCount() const { return recordCount_; }
    // Bytes of the whole file (header included), written or still buffered.
    std::uint64_t FileSize() const { return fileSize_; }

private:
    void PostProgress();
    bool Flush();
    void Fail(const char* operation, int errorNumber);
    void CloseDescriptor();

    int fd_ = -1;
    std::filesystem::path path_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    int version_ = kRecordVersion211;
    std::size_t recordSize_ = kSessionRecordSize;
    bool failed_ = false;
    std::string errorText_;
    std::int32_t recordCount_ = 0;
    std::uint64_t fileSize_ = 0;

    SessionEngineObserver* observer_ = nullptr;
    std::int32_t previousRecordCount_ = 0;
    std::chrono::steady_clock::time_point lastProgress_{};
    bool progressPosted_ = false;
};

}  // namespace qm
