#pragma once
// The monitor: owns the live session table, the record store and the replay state, and runs
// the poll, record/replay, display and background threads with the hand-over between them.
// Live viewing is replay of the newest record file: the poll thread only records, the
// record/replay thread loads whichever file the navigator names into an immutable snapshot,
// the display thread builds the table from it (DisplayHandOver). Timers are ticked from an
// injectable clock: by the engine's own timer thread, or by the caller (tests) through
// TimerTick().
//
// One class, one concern per file: MonitorEngine.cpp (start, controls, exit),
// MonitorEnginePoll.cpp, MonitorEngineReplay.cpp, MonitorEngineDisplay.cpp,
// MonitorEngineConnect.cpp and MonitorEngineTimers.cpp.

#include "alerts/AlertMonitor.h"
#include "alerts/EventReportSender.h"
#include "alerts/FirewallModelCatalogue.h"
#include "alerts/NewModelWatcher.h"
#include "alerts/UpdateCheck.h"
#include "acquisition/FirewallSession.h"
#include "config/ConfigurationFile.h"
#include "config/ConnectionProfile.h"
#include "config/GlobalSettings.h"
#include "monitor/DisplayHandOver.h"
#include "monitor/EngineClock.h"
#include "monitor/MonitorObserver.h"
#include "monitor/MonitorTimers.h"
#include "monitor/PollTimeBase.h"
#include "recording/PollRecorder.h"
#include "recording/RecordStore.h"
#include "recording/ReplayNavigator.h"
#include "session/AddressNameResolver.h"
#include "session/CUnitData.h"
#include "session/SessionFilter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace qm {

struct MonitorEngineSettings {
    ConnectionProfile profile;  // with the configuration switches (OfflineData, LogLevel)
    GlobalSettings global;
    ConfigurationFileValues values;  // display tables, play interval, Fixup
    SessionFilterRecord filter;
    std::filesystem::path dataFolder;
    std::filesystem::path recordRoot;     // empty: the data folder's "RecordedData"
    std::filesystem::path knownHostsFile;  // empty: the terminal's default
    std::string processIdText;             // capture-file prefix
    ExchangeTimings timings;
    // False: the caller ticks the timers (a fake clock in tests).
    bool ownTimerThread = true;
    // The clear-down waits: step and count (the product's 500 ms × 50).
    std::chrono::milliseconds waitStep{500};
    int waitChecks = 50;
    // Without a window (the command-line monitor): a session filter match is logged and the
    // view goes on following the polls, as there is no PLAY to resume it; the filter-match
    // alert is raised again only after a poll without a match; and a record that cannot be
    // read is passed over for the next one written, as there is no RESET.
    bool headless = false;
    // Name resolution; tests turn it off.
    std::unique_ptr<ReverseLookup> reverseLookup;  // null: the system's name services
    // The update check's "do not remind me" values, asked at each check; empty: none skipped.
    std::function<UpdateSkips()> readUpdateSkips;
    EventReportSenderOptions eventSender;
    // Asked for a FortiGate's token during a login (on the thread that logs in); empty: none
    // can be given, and such a login fails.
    TokenProvider tokenProvider;
};

class MonitorEngine {
public:
    // observer, clock and mail (may be null) must outlive the engine.
    MonitorEngine(MonitorEngineSettings settings, MonitorObserver& observer, EngineClock& clock,
                  MailSink* mail = nullptr);
    ~MonitorEngine();  // runs Exit() when it has not run
    MonitorEngine(const MonitorEngine&) = delete;
    MonitorEngine& operator=(const MonitorEngine&) = delete;

    // Connect: clears down what runs, resets the data unless an automatic reconnect to the
    // same address is pending, logs in (offline: polls the capture files on disk once) and
    // follows the newest record. False when the login failed; the engine stays usable.
    bool Connect();
    // Replaces the connection settings; they take effect at the next Connect, once the
    // threads are idle.
    void SetProfile(ConnectionProfile profile);
    // The record interval, in seconds: the refresh countdown uses it from its next second.
    void SetRecordInterval(std::int32_t seconds);

    // The replay controls.
    void Pause();
    void Play();
    bool Reset();
    void OpenRecordFile(const std::filesystem::path& file);
    // The one-off view of one record (a clicked graph point): the record is read and the
    // table rebuilt from it, its bandwidth alerts evaluated; the graphs gain no point and the
    // view's current record stays, so PLAY goes on from where the view was. Meant for a
    // paused view; waits for a record being loaded or a build to finish. False (the reason
    // shown as a message) when the record could not be read.
    bool ShowRecordOnce(const std::filesystem::path& file);
    // Ends the connection as Exit does (a running poll finishes, the session logs out, the
    // automatic reconnect stops) but keeps the threads, the records and the view, so replay
    // and a later Connect go on working. False when there was no connection.
    bool Disconnect();
    // A control changed what the table shows: asks for a rebuild.
    void RequestRebuild();
    void SetFilter(SessionFilterRecord filter);

    // One tick of the window's timers at the clock's time; the engine's timer thread calls
    // it once a second.
    void TimerTick();

    // Ends every wait at once, from any thread (a signal watcher): the reconnect schedule and
    // the countdown stop, a login or an exchange under way is abandoned, the clear-down waits
    // end, and no connection is opened any more. Exit() follows and is then quick.
    void RequestStop();
    bool StopRequested() const { return stopSource_.stop_requested(); }

    // Exit: whether to ask about keeping this run's files, and that question.
    bool KeepFilesQuestionNeeded() const;
    std::string KeepFilesQuestion() const;
    // Stops every thread (waiting at most waitStep × waitChecks for a running poll or build,
    // then for the poll's clear-down) and keeps or deletes the run's files.
    void Exit(bool keepRecordedFiles);

    // For front ends and tests.
    ReplayNavigator& Navigator() { return *navigator_; }
    RecordStore& Store() { return *store_; }
    AlertMonitor& Alerts() { return *alerts_; }
    std::int32_t ReconnectCounter() const { return reconnectCounter_.load(); }
    bool Connected() const { return connected_.load(); }
    bool Stopped() const { return stopped_.load(); }
    bool LastPollSucceeded() const { return lastPollSucceeded_.load(); }
    // The table's hand-over as the display request of old: 0 idle, 1 a record loading, 2 a
    // build wanted or running, 3 running and wanted again.
    std::int32_t DisplayRequest() const { return display_.RequestCode(); }
    // Polls made (the firewall answered and the answer was parsed), recorded or not.
    std::int64_t PollsCompleted() const { return pollsCompleted_.load(); }
    // Polls made whose record could not be written.
    std::int64_t RecordFailures() const { return recordFailures_.load(); }
    // A poll is asked for or running.
    bool PollPending() const { return pollRequested_.load() || pollRunning_.load(); }
    const std::string& ProfileName() const { return settings_.profile.name; }

private:
    class Adapter;

    // Start, controls, exit (MonitorEngine.cpp).
    // The stopped flag: no poll, no table build, no name resolution while set.
    void SetStopped(bool stopped);
    // Sleeps up to duration unless woken (a request or the stop); true when stopping.
    bool Nap(std::stop_token& stop, std::chrono::milliseconds duration);
    void Wake();
    // Sleeps the whole duration unless stopping; true when stopping.
    bool Sleep(std::stop_token& stop, std::chrono::milliseconds duration);

    // Poll thread (MonitorEnginePoll.cpp).
    void PollThread(std::stop_token stop);
    void RunOnePoll();
    // After a poll that was made: counts a record that could not be written.
    void NoteRecording();

    // Record/replay thread and the one-off view (MonitorEngineReplay.cpp).
    void ReplayThread(std::stop_token stop);
    // Reads the file and runs its graph feed. plot: feed the graphs (a record the view walks
    // to); without it the graphs are left as they are and a read failure does not stop the
    // walk. Only the holder of the load (BeginLoad) calls it.
    struct LoadOutcome {
        bool loaded = false;
        // The record to show: the one read, or when it could not be read the one shown
        // before (without its sessions, which the load let go of).
        std::shared_ptr<const ShownRecord> shown;
    };
    LoadOutcome LoadRecord(const NextFile& next, bool plot);

    // Display thread (MonitorEngineDisplay.cpp).
    void DisplayThread(std::stop_token stop);
    void BuildDisplay(const DisplayHandOver::Build& build);

    // Connect, reconnect, disconnect (MonitorEngineConnect.cpp).
    // Logs in with a fresh firewall session; the unit as logged in, or nothing.
    std::optional<UnitInfo> OpenConnection();
    void UnitIdentified(const UnitInfo& unit);
    bool Reconnect();
    // Takes a profile SetProfile left, with the threads idle; connectMutex_ held.
    void ApplyPendingProfile();
    FirewallSessionSettings SessionSettings() const;
    // The clear-down waits: at most waitStep × waitChecks, ended early by stop.
    bool ClearDown(const char* failureLog, std::stop_token stop);
    bool WaitUntilIdle(const char* failureLog, std::stop_token stop);
    bool WaitWhile(const std::function<bool()>& busy, std::stop_token stop);

    // Timers and the background thread (MonitorEngineTimers.cpp).
    void TimerThread(std::stop_token stop);
    void ReconnectTick(bool autoReconnect);
    void BackgroundThread(std::stop_token stop);

    MonitorEngineSettings settings_;
    MonitorObserver& observer_;
    EngineClock& clock_;
    std::unique_ptr<Adapter> adapter_;
    // The live session table: the firewall session fills it under sessionMutex_ (a poll, or
    // Connect's reset and login), and nothing else reaches it.
    std::unique_ptr<CUnitData> data_;
    // Shared with every table built, which writes its cells with them wherever it is shown.
    std::shared_ptr<AddressNameResolver> names_;
    std::shared_ptr<const DisplayTables> tables_;
    std::unique_ptr<RecordStore> store_;
    std::unique_ptr<ReplayNavigator> navigator_;
    std::unique_ptr<PollRecorder> recorder_;
    std::unique_ptr<AlertMonitor> alerts_;
    // The event sender works off the event reports and runs the update check; the model
    // watcher reports a model the catalogue does not know once per change (connectMutex_).
    std::unique_ptr<UpdateCheck> updateCheck_;
    std::unique_ptr<EventReportSender> eventSender_;
    CFirewallModel modelCatalogue_;
    std::unique_ptr<NewModelWatcher> modelWatcher_;

    // Connect, reconnect and exit run one at a time.
    std::mutex connectMutex_;
    std::mutex pendingProfileMutex_;
    std::optional<ConnectionProfile> pendingProfile_;
    // Held by whoever uses the firewall session: the poll thread for a poll, Connect for the
    // login; the pointer changes only under it.
    std::timed_mutex sessionMutex_;
    // The session is replaced under both sessionMutex_ and abortMutex_; RequestStop reaches
    // it under abortMutex_ alone, which is never held for long.
    std::unique_ptr<FirewallSession> session_;
    std::mutex abortMutex_;
    std::stop_source stopSource_;
    std::atomic<ConnectionControl*> control_{nullptr};

    // The session table's way from a loaded record to the window.
    DisplayHandOver display_;
    // Raised by Connect, reconnect and exit: a running table build stops.
    std::atomic<bool> abortBuild_{false};
    // What the graph feed carries from one record to the next; only the holder of the load
    // (DisplayHandOver::BeginLoad) touches it.
    struct GraphState {
        GraphLineSet lines;
        TopPorts top;
        std::uint64_t inKbits = 0;
        std::uint64_t outKbits = 0;
        bool ratesKnown = true;  // false after the first poll of a connection: no rate yet
    } graph_;

    std::atomic<bool> pollRequested_{false};
    std::atomic<bool> pollRunning_{false};
    std::atomic<bool> lastPollSucceeded_{false};
    std::atomic<bool> stopped_{true};
    std::atomic<bool> connected_{false};
    std::atomic<bool> exited_{false};
    std::atomic<std::int32_t> reconnectCounter_{0};
    std::atomic<std::int64_t> pollsCompleted_{0};
    std::atomic<std::int64_t> recordFailures_{0};
    bool recordingFailing_ = false;  // poll thread only
    PollTimeBase pollTimeBase_;  // under sessionMutex_
    std::string lastConnectedAddress_;  // connectMutex_

    mutable std::mutex timerMutex_;
    RefreshCountdown countdown_;
    OvernightMark overnight_;
    DiskUsageTimer diskTimer_;
    bool reconnectTimerOn_ = false;
    bool alertClockOn_ = false;
    bool autoConnectPending_ = false;
    std::string identifiedHostName_;  // the unit last logged in to, for the exit question
    std::int64_t startTime_ = 0;
    std::atomic<std::int64_t> connectTime_{0};

    std::mutex wakeMutex_;
    std::condition_variable_any wake_;
    std::uint64_t wakeGeneration_ = 0;

    std::jthread pollThread_;
    std::jthread replayThread_;
    std::jthread displayThread_;
    std::jthread backgroundThread_;
    std::jthread timerThread_;
};

}  // namespace qm
