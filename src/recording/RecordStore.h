#pragma once
// The record store: the folder tree of record files, the list of files this run wrote with
// its rotation, and the walk that finds the file following the one shown.
//
// Threads: the poll thread forms paths and rotates; the record/replay thread walks; the
// window thread reads the run's file list (exit question) and changes settings. The run's
// list and the naming state are guarded by one mutex, the walk's listing cache by another.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "recording/RecordPaths.h"

namespace qm {

struct GlobalSettings;

// What the last file's size reads as when that file was empty.
inline constexpr std::uint64_t kEmptyRecordFileSize = 999999;

struct RecordStoreSettings {
    std::filesystem::path root;         // QMRDataLocation
    std::int32_t maxFileCount = 250;    // files of this run kept on disk; 0 keeps all
    bool useProfileNameInPath = true;
    bool autoExport = false;            // with autoExportDelete: a record's CSV goes with it
    bool autoExportDelete = false;
};

RecordStoreSettings RecordStoreSettingsFrom(const GlobalSettings& settings);

class FolderListingCache;

class RecordStore {
public:
    explicit RecordStore(RecordStoreSettings settings);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Settings edited while running apply from the next poll. A lower maximum count trims
    // the store at the next rotation; 0 keeps every file from then on (and at process end).
    void SetMaxFileCount(std::int32_t count);
    std::int32_t MaxFileCount() const { return maxFileCount_.load(); }
    void SetLocation(const std::filesystem::path& root, bool useProfileNameInPath);
    void SetAutoExport(bool autoExport, bool autoExportDelete);
    // Whether every poll's live sessions also go to a CSV file beside its record.
    bool AutoExportEnabled() const;

    // Poll thread, before the record is written: the three paths of a poll at pollTime,
    // with the folders created (mode 0700). Names never repeat within a firewall folder and
    // always sort after the previous poll's: when the poll's own second is already taken
    // (two polls in one second, or another program recording the same unit) the poll gets
    // the next free second after the previous name, and the move is logged. In the hour the
    // clocks repeat, names are those of the second pass (RecordName). Unfinished ".tmp"
    // files whose writer has gone are removed the first time a run writes into an hour
    // folder.
    PollPaths PreparePollPaths(std::string_view address, std::string_view hostName, std::string_view profileName,
                               std::time_t pollTime);
    // Poll thread: another program took taken's final name after PreparePollPaths gave it
    // out; the next free name after it (the temporary path stays).
    PollPaths NextFreePollPaths(const PollPaths& taken);

    // Poll thread, only for a record that was written and closed successfully (a failed
    // write must delete nothing): lists finalPath as written by this run and deletes the
    // oldest files until no more than the maximum count remain. Nothing when the count is 0.
    void ApplyRotation(const std::filesystem::path& finalPath);

    // Deletes the oldest file of the run (and its CSV when automatic export deletes with
    // it), then the hour, date and firewall folders that this left empty.
    void DeleteOldestRecordFile();

    // Process end: deletes every file of the run unless the maximum count is 0 by then.
    void DeleteRunFiles();

    std::vector<std::filesystem::path> RunFiles() const;
    std::size_t RunFileCount() const;

    // The size of the last record written, for the disk-usage warnings: its byte count, or
    // kEmptyRecordFileSize when it was empty.
    void NoteLastFileSize(std::uint64_t bytes);
    std::uint64_t LastFileSize() const { return lastFileSize_.load(); }

    // Record/replay thread: the record file that follows current, or empty when there is
    // none yet. With reset set, current itself. Walks the file's hour folder, then the
    // following hour folders of its date folder, then the following date folders of its
    // firewall folder, never beyond it; folders other than the store's own date and hour
    // folders, and file names of another length than the store's own, are passed over. When current has gone (rotated away) and the maximum count
    // is not 0, the result is lastWritten if that is in the same firewall folder.
    // Listings are cached per folder and kept while the folder's modification time stands,
    // so waiting at the newest file costs a few status calls, and a step lists at most one
    // folder except where it crosses into another hour or day.
    std::filesystem::path NextRecordFile(const std::filesystem::path& current, bool reset,
                                         const std::filesystem::path& lastWritten) const;

private:
    void DeleteOldestLocked();
    // The paths of the first name from name on whose record file does not exist; mutex_ held.
    PollPaths FreePathsFrom(const std::filesystem::path& firewallFolder, RecordName name);
    void RemoveStaleTemporaryFiles(const std::filesystem::path& hourFolder);

    mutable std::mutex mutex_;
    RecordStoreSettings settings_;
    std::deque<std::filesystem::path> runFiles_;
    // Per firewall folder, the time of the last name given out in this run.
    std::map<std::string, RecordName> lastNameTime_;
    std::string lastHourFolder_;
    std::atomic<std::int32_t> maxFileCount_;
    std::atomic<std::uint64_t> lastFileSize_{kEmptyRecordFileSize};

    mutable std::mutex cacheMutex_;
    std::unique_ptr<FolderListingCache> listings_;
};

}  // namespace qm
