#pragma once
// The monitor: owns the session table, the record store and the replay state, and runs the
// poll, record/replay, display and background threads with the hand-over between them.
// Live viewing is replay of the newest record file: the poll thread only records, the
// record/replay thread loads whichever file the navigator names, the display thread builds
// the table from it. Timers are ticked from an injectable clock: by the engine's own timer
// thread, or by the caller (tests) through TimerTick().

#include "alerts/AlertMonitor.h"
#include "alerts/EventReportSender.h"
#include "alerts/FirewallModelCatalogue.h"
#include "alerts/NewModelWatcher.h"
#include "alerts/UpdateCheck.h"
#include "acquisition/FirewallSession.h"
#include "config/ConfigurationFile.h"
#include "config/ConnectionProfile.h"
#include "config/GlobalSettings.h"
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
    std::int32_t DisplayRequest() const { return displayRequest_.load(); }
    // Polls made (the firewall answered and the answer was parsed), recorded or not.
    std::int64_t PollsCompleted() const { return pollsCompleted_.load(); }
    // Polls made whose record could not be written.
    std::int64_t RecordFailures() const { return recordFailures_.load(); }
    // A poll is asked for or running.
    bool PollPending() const { return pollRequested_.load() || pollRunning_.load(); }
    const std::string& ProfileName() const { return settings_.profile.name; }

private:
    class Adapter;

    void PollThread(std::stop_token stop);
    void ReplayThread(std::stop_token stop);
    void DisplayThread(std::stop_token stop);
    void BackgroundThread(std::stop_token stop);
    void TimerThread(std::stop_token stop);

    void RunOnePoll();
    // plot: feed the graphs (a record the view walks to); without it the graphs are left as
    // they are and a read failure does not stop the walk.
    bool LoadRecord(const NextFile& next, bool plot = true);
    void BuildDisplay();
    // The clear-down waits: at most waitStep × waitChecks, ended early by stop.
    bool ClearDown(const char* failureLog, std::stop_token stop);
    bool WaitUntilIdle(const char* failureLog, std::stop_token stop);
    bool WaitWhile(const std::function<bool()>& busy, std::stop_token stop);
    // After a poll that was made: counts a record that could not be written.
    void NoteRecording();
    bool OpenConnection();
    void UnitIdentified();
    bool Reconnect();
    void ReconnectTick(bool autoReconnect);
    // Takes a profile SetProfile left, with the threads idle; connectMutex_ held.
    void ApplyPendingProfile();
    FirewallSessionSettings SessionSettings() const;
    // Sleeps up to duration unless woken (a request or the stop); true when stopping.
    bool Nap(std::stop_token& stop, std::chrono::milliseconds duration);
    void Wake();
    // Sleeps the whole duration unless stopping; true when stopping.
    bool Sleep(std::stop_token& stop, std::chrono::milliseconds duration);
    void SetDisplayRequestForRebuild();

    MonitorEngineSettings settings_;
    MonitorObserver& observer_;
    EngineClock& clock_;
    std::unique_ptr<Adapter> adapter_;
    std::unique_ptr<CUnitData> data_;
    std::unique_ptr<AddressNameResolver> names_;
    std::unique_ptr<RecordStore> store_;
    std::unique_ptr<ReplayNavigator> navigator_;
    std::unique_ptr<PollRecorder> recorder_;
    std::unique_ptr<AlertMonitor> alerts_;
    // The event sender works off the event reports and runs the update check; the model
    // watcher reports a model the catalogue does not know once per change.
    std::unique_ptr<UpdateCheck> updateCheck_;
    std::unique_ptr<EventReportSender> eventSender_;
    CFirewallModel modelCatalogue_;
    std::mutex modelMutex_;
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
    // Held by the record/replay thread from taking a file until it is loaded, so a one-off
    // view never lands between the two.
    std::mutex replayStepMutex_;

    std::atomic<bool> pollRequested_{false};
    std::atomic<bool> pollRunning_{false};
    std::atomic<bool> lastPollSucceeded_{false};
    std::atomic<std::int32_t> displayRequest_{0};
    std::atomic<bool> buildRunning_{false};
    std::atomic<bool> stopped_{true};
    std::atomic<bool> connected_{false};
    std::atomic<bool> exited_{false};
    std::atomic<std::int32_t> reconnectCounter_{0};
    std::atomic<std::int64_t> pollsCompleted_{0};
    std::atomic<std::int64_t> recordFailures_{0};
    bool recordingFailing_ = false;  // poll thread only
    PollTimeBase pollTimeBase_;  // under sessionMutex_
    std::string lastConnectedAddress_;

    mutable std::mutex filterMutex_;
    SessionFilterRecord filter_;
    std::mutex graphMutex_;
    GraphLineSet graphLines_;
    TopPorts topPorts_;
    FirewallIdentity shownIdentity_;
    std::string monitorAddress_;
    std::int32_t monitorPort_ = 0;
    std::uint64_t lastInKbits_ = 0;
    std::uint64_t lastOutKbits_ = 0;
    std::int64_t shownFocusTime_ = 0;

    std::mutex timerMutex_;
    RefreshCountdown countdown_;
    OvernightMark overnight_;
    DiskUsageTimer diskTimer_;
    bool reconnectTimerOn_ = false;
    bool alertClockOn_ = false;
    bool autoConnectPending_ = false;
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
