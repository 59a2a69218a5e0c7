#include "recording/PollRecorder.h"

#include "recording/RecordStore.h"
#include "recording/StoreFiles.h"
#include "recording/ReplayNavigator.h"
#include "session/CUnitData.h"
#include "session/CsvExport.h"
#include "session/SessionEngineObserver.h"
#include "support/HarrowUtils.h"

#include <cstring>
#include <system_error>

namespace qm {

PollRecorder::PollRecorder(RecordStore& store, ReplayNavigator* navigator, SessionEngineObserver* observer)
    : store_(store), navigator_(navigator), observer_(observer)
{
}

void PollRecorder::SetPoll(std::int64_t pollTime, std::string profileName, std::string downloadFilter, int viewMode)
{
    pollTime_ = pollTime;
    profileName_ = std::move(profileName);
    downloadFilter_ = std::move(downloadFilter);
    viewMode_ = viewMode;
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
    paths_ = store_.PreparePollPaths(FixedText(unit.configuredAddress), FixedText(unit.hostName), profileName_,
                                     static_cast<std::time_t>(pollTime_));
    temporaryPath_ = paths_.temporaryPath;
    // The setting may change while running; a poll exports as it stood at its start.
    exportThisPoll_ = exportTables_ != nullptr && store_.AutoExportEnabled();
    RecordWriteOptions options;
    options.observer = observer_;
    options.previousRecordCount = previousRecordCount_;
    // The temporary name is this process's own: a file there already is not ours to replace.
    options.createNew = true;
    RecordHeader header = LiveRecordHeader(unit, pollTime_, downloadFilter_);
    header.version = RecordVersionFor(data.liveList.IPv6Count() > 0);
    if (!writer_.Open(temporaryPath_, header, options)) {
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
    const std::int32_t records = writer_.RecordCount();
    const std::uint64_t size = writer_.FileSize();
    if (!writer_.Close()) {  // flushed and synced, or the reason it is not
        Fail(writer_.ErrorText());
        return;
    }
    if (!MoveIntoPlace()) return;
    temporaryPath_.clear();
    // The export takes the record's final name, which is this poll's alone.
    if (exportThisPoll_)
        ExportSessionsCsv(data.liveList, paths_.csvPath, CsvExportContext{*exportTables_, viewMode_, exportNames_});
    const std::filesystem::path& finalPath = paths_.finalPath;
    // Only a file that is safely in place counts for rotation, so a failed poll deletes nothing.
    store_.ApplyRotation(finalPath);
    store_.NoteLastFileSize(size);
    previousRecordCount_ = records;
    {
        std::lock_guard lock(lastWrittenMutex_);
        lastWritten_ = finalPath;
    }
    lastRecorded_ = true;
    if (navigator_ != nullptr) navigator_->OnRecordWritten(finalPath);
}

bool PollRecorder::MoveIntoPlace()
{
    // Another program recording the same unit may take the name first; this poll then
    // takes the next free one.
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::error_code error;
        const MoveOutcome moved = MoveWithoutReplacing(temporaryPath_, paths_.finalPath, error);
        if (moved == MoveOutcome::Moved) return true;
        if (moved == MoveOutcome::Failed) {
            WriteDebug(LOG_GENERAL, "RecordedDataBEAccess() rename failed: %d %s", error.value(),
                       error.message().c_str());
            Fail("cannot rename " + temporaryPath_.string() + ": " + error.message());
            return false;
        }
        paths_ = store_.NextFreePollPaths(paths_);
    }
    Fail("no free name for " + temporaryPath_.string());
    return false;
}

}  // namespace qm
