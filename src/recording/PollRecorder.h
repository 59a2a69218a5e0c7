#pragma once
// Writes every poll's surviving sessions as the poll's record file: the temporary file in
// the record store, then, once the file is safely on disk, the move to its final name (never
// over another file), its CSV export when automatic export is on, and rotation; the
// record/replay side then follows the new file.

#include "recording/RecordFileWriter.h"
#include "recording/RecordPaths.h"
#include "session/PollRecordSink.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace qm {

class AddressNameResolver;
class DisplayTables;
class RecordStore;
class ReplayNavigator;
class SessionEngineObserver;

class PollRecorder : public PollRecordSink {
public:
    PollRecorder(RecordStore& store, ReplayNavigator* navigator, SessionEngineObserver* observer);

    // What the next poll's record carries: the poll's start time, the profile name in use
    // (may be empty) and the download filter in force; and the view mode the automatic
    // export names ports for (0 Basic: long names; 1 Advanced: short ones).
    void SetPoll(std::int64_t pollTime, std::string profileName, std::string downloadFilter, int viewMode = 0);
    // What the automatic export names ports, protocols and addresses with (both must
    // outlive the recorder). While the store's automatic export is on, every poll's live
    // sessions also go to the CSV file beside the record, port names as the view mode shows
    // them.
    void EnableAutoExport(const DisplayTables* tables, const AddressNameResolver* names);

    bool BeginPollRecord(const CUnitData& data) override;
    void AddSession(const SessionRecord& session) override;
    void EndPollRecord(const CUnitData& data) override;

    // The newest record file this run wrote, empty before the first.
    std::filesystem::path LastWritten() const;
    // Whether the last poll's record reached its final name, and why not.
    bool LastPollRecorded() const { return lastRecorded_; }
    const std::string& LastError() const { return lastError_; }

private:
    void Fail(const std::string& error);
    // Moves the finished temporary file to its final name, or to the next free one when
    // another program took that name meanwhile; false (and Fail) when it cannot. The move
    // is one rename, so a reader meets the whole file under the final name or no file.
    bool MoveIntoPlace();

    RecordStore& store_;
    ReplayNavigator* navigator_;
    SessionEngineObserver* observer_;
    std::int64_t pollTime_ = 0;
    std::string profileName_;
    std::string downloadFilter_;
    int viewMode_ = 0;
    const DisplayTables* exportTables_ = nullptr;
    const AddressNameResolver* exportNames_ = nullptr;
    bool exportThisPoll_ = false;

    RecordFileWriter writer_;
    PollPaths paths_;
    std::filesystem::path temporaryPath_;  // the file to remove when the poll fails; empty once moved
    std::int32_t previousRecordCount_ = 0;
    mutable std::mutex lastWrittenMutex_;
    std::filesystem::path lastWritten_;
    bool lastRecorded_ = false;
    std::string lastError_;
};

}  // namespace qm
