#pragma once
// Which record file the view shows next: live viewing and replay are one walk through the
// record store, and the replay controls only move its current file or hold it.
//
// The window thread drives the controls, the poll thread reports every record written and
// the record/replay thread asks for the next file; every member is safe to call from any of
// them. A control used while the record/replay thread walks the store wins: the walk's
// answer is then dropped and the thread asks again.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

namespace qm {

class RecordStore;

inline constexpr int kMaxPlayInterval = 2;  // seconds

inline constexpr const char* kRecordPathFormatInvalid =
    "Recorded data path format invalid, must be in ...\\yy-mm-dd\\hh-hour\\ format.";

// What the record/replay thread does next.
struct NextFile {
    std::filesystem::path file;  // read and show this file; empty when there is none yet
    bool clearGraphs = false;    // clear (and retitle) both graphs before showing it
};

class ReplayNavigator {
public:
    explicit ReplayNavigator(const RecordStore& store);
    ReplayNavigator(const ReplayNavigator&) = delete;
    ReplayNavigator& operator=(const ReplayNavigator&) = delete;

    // PLAY and PAUSE.
    void Play();
    void Pause();
    // RESET: back to the newest record of this run, graphs cleared, playing. False (and
    // nothing changed) when this run has recorded nothing.
    bool Reset();
    // Open Recorded Data and a file named on the command line: replay from file at the
    // slowest pace, graphs cleared. The newest-record jump that Connect arms is dropped, so
    // the first poll after it does not pull the view away from the chosen file.
    void OpenFile(const std::filesystem::path& file);
    // Connect: the next record written becomes the view's starting point.
    void FollowLive();
    // Poll thread, after a record is in place under its final name.
    void OnRecordWritten(const std::filesystem::path& finalPath);

    // Record/replay thread: the file to read next. Nothing while paused or without a current
    // file. With the graph reset flag set, the current file itself (and the flag is cleared);
    // else the store's next file, which becomes the current one.
    NextFile NextFileToShow();
    // Record/replay thread: file could not be read; the view idles until a new start point
    // is set (unless one was set meanwhile).
    void OnRecordReadFailed(const std::filesystem::path& file);

    // The play-interval list: 0, 1 or 2 seconds before each file (clamped).
    void SetPlayInterval(int seconds);
    int PlayInterval() const;

    std::filesystem::path CurrentRecordFile() const;
    std::filesystem::path LastWrittenRecordFile() const;
    bool Paused() const;
    bool GraphResetPending() const;
    bool FollowingLive() const;

private:
    void StartFrom(const std::filesystem::path& file);

    const RecordStore& store_;
    mutable std::mutex mutex_;
    std::filesystem::path current_;
    std::filesystem::path lastWritten_;
    bool paused_ = false;
    bool graphReset_ = false;
    bool followLive_ = false;
    int playInterval_ = 0;
    // Bumped by every change of current_ or graphReset_ from outside the walk.
    std::uint64_t generation_ = 0;
};

// The one-off view of a clicked graph point: the record file written at exactly that second
// (plus timeZoneOffsetHours) in the firewall folder of currentRecordFile. A poll whose second
// was already taken was recorded under a later name, so the name of the clicked second is
// always its first poll's file.
struct TimePointFile {
    std::filesystem::path file;
    std::string error;  // kRecordPathFormatInvalid when currentRecordFile is not in the dated tree
    bool Ok() const { return error.empty(); }
};

TimePointFile PathForTimePoint(const std::filesystem::path& currentRecordFile, std::time_t clicked,
                               int timeZoneOffsetHours);

}  // namespace qm
