#include "recording/PollRecorder.h"

#include "recording/RecordStore.h"
#include "recording/ReplayNavigator.h"
#include "session/CUnitData.h"
#include "session/CsvExport.h"
#include "session/SessionEngineObserver.h"
#include "support/HarrowUtils.h"

#include <chrono>
#include <cstring>
#include <system_error>

namespace qm {

PollRecorder::PollRecorder(RecordStore& store, ReplayNavigator* navigator, SessionEngineObserver* observer)
    : store_(store), navigator_(navigator), observer_(observer)
{
}

void PollRecorder::SetPoll(std::int64_t pollTime, std::string profileName, std::string downloadFilter)
{
    pollTime_ = pollTime;
    profileName_ = std::move(profileName);
    downloadFilter_ = std::move(downloadFilter);
}

void PollRecorder::EnableAutoExport(const DisplayTables* tables, const AddressNameResolver* names)
{
    exportTables_ = tables;
    exportNames_ = names;
}

std::filesystem::path PollRecorder::LastWritten() const
{
    std::lock_guard lock(lastWrittenMutex_);
    return lastWritten_;
}

void PollRecorder::Fail(const std::string& error)
{
    lastRecorded_ = false;
    lastError_ = error;
    WriteDebug(LOG_GENERAL, "Poll not recorded: %s", error.c_str());
    if (observer_ != nullptr) observer_->SetPane2Text(" Recording failed");
    std::error_code ignored;
    if (!temporaryPath_.empty()) std::filesystem::remove(temporaryPath_, ignored);
}

bool PollRecorder::BeginPollRecord(const CUnitData& data)
{
    lastRecorded_ = false;
    lastError_.clear();
    const UnitInfo& unit = data.unit;
    const PollPaths paths = store_.PreparePollPaths(FixedText(unit.configuredAddress), FixedText(unit.hostName),
                                                    profileName_, static_cast<std::time_t>(pollTime_));
    temporaryPath_ = paths.temporaryPath;
    finalPath_ = paths.finalPath;
    csvPath_ = paths.csvPath;
    // The setting may change while running; a poll exports as it stood at its start.
    exportThisPoll_ = exportTables_ != nullptr && store_.AutoExportEnabled();
    RecordWriteOptions options;
    options.observer = observer_;
    options.previousRecordCount = previousRecordCount_;
    if (!writer_.Open(temporaryPath_, LiveRecordHeader(unit, pollTime_, downloadFilter_), options)) {
        Fail(writer_.ErrorText());
        return false;
    }
    return true;
}

void PollRecorder::AddSession(const SessionRecord& session)
{
    writer_.Add(session);
}

void PollRecorder::EndPollRecord(const CUnitData& data)
{
    if (exportThisPoll_)
        ExportSessionsCsv(data.liveList, csvPath_, CsvExportContext{*exportTables_, data.ViewMode.load(), exportNames_});

    const std::int32_t records = writer_.RecordCount();
    const std::uint64_t size = writer_.FileSize();
    if (!writer_.Close()) {  // flushed and synced, or the reason it is not
        Fail(writer_.ErrorText());
        return;
    }
    {
        // The reader opens files under the same lock, so it never meets a half-renamed one.
        std::unique_lock lock(data.recordMutex, std::defer_lock);
        if (!lock.try_lock_for(std::chrono::seconds(30)))
            WriteDebug(LOG_GENERAL, "RecordedDataBEAccess() wanting to rename() timeout");
        std::error_code error;
        std::filesystem::rename(temporaryPath_, finalPath_, error);
        if (error) {
            WriteDebug(LOG_GENERAL, "RecordedDataBEAccess() rename failed: %d %s", error.value(),
                       error.message().c_str());
            Fail("cannot rename " + temporaryPath_.string() + ": " + error.message());
            return;
        }
    }
    temporaryPath_.clear();
    // Only a file that is safely in place counts for rotation, so a failed poll deletes nothing.
    store_.ApplyRotation(finalPath_);
    store_.NoteLastFileSize(size);
    previousRecordCount_ = records;
    {
        std::lock_guard lock(lastWrittenMutex_);
        lastWritten_ = finalPath_;
    }
    lastRecorded_ = true;
    if (navigator_ != nullptr) navigator_->OnRecordWritten(finalPath_);
}

}  // namespace qm
