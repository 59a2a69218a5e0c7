#pragma once
// Writes every poll's surviving sessions as the poll's record file: the temporary file in
// the record store, its CSV export when automatic export is on, then, once the file is safely
// on disk, rotation and the rename into place, which the record/replay side then follows.

#include "session/PollRecordSink.h"
#include "recording/RecordFileWriter.h"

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
struct PollPaths;

class PollRecorder : public PollRecordSink {
public:
    PollRecorder(RecordStore& store, ReplayNavigator* navigator, SessionEngineObserver* observer);

    // What the next poll's record carries: the poll's start time, the profile name in use
    // (may be empty) and the download filter in force.
    void SetPoll(std::int64_t pollTime, std::string profileName, std::string downloadFilter);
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

    RecordStore& store_;
    ReplayNavigator* navigator_;
    SessionEngineObserver* observer_;
    std::int64_t pollTime_ = 0;
    std::string profileName_;
    std::string downloadFilter_;
    const DisplayTables* exportTables_ = nullptr;
    const AddressNameResolver* exportNames_ = nullptr;
    bool exportThisPoll_ = false;

    RecordFileWriter writer_;
    std::filesystem::path temporaryPath_;
    std::filesystem::path finalPath_;
    std::filesystem::path csvPath_;
    std::int32_t previousRecordCount_ = 0;
    mutable std::mutex lastWrittenMutex_;
    std::filesystem::path lastWritten_;
    bool lastRecorded_ = false;
    std::string lastError_;
};

}  // namespace qm
