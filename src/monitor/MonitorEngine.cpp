#include "monitor/MonitorEngine.h"

#include "qm/Version.h"

#include "alerts/AlertTexts.h"
#include "monitor/ReconnectSchedule.h"
#include "recording/RecordFileReader.h"
#include "session/DisplayBuild.h"
#include "session/HiddenConnections.h"
#include "session/NumberText.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

#include <cstdio>
#include <unordered_set>

namespace qm {

namespace {

constexpr auto kPollThreadPeriod = std::chrono::milliseconds(100);
constexpr auto kReplayIdlePeriod = std::chrono::milliseconds(500);
constexpr auto kReplayStepPeriod = std::chrono::milliseconds(50);
constexpr auto kDisplayThreadPeriod = std::chrono::milliseconds(100);
constexpr auto kBackgroundPeriod = std::chrono::milliseconds(5000);
constexpr auto kTimerPeriod = std::chrono::milliseconds(1000);
constexpr auto kSessionLockWait = std::chrono::milliseconds(30000);
// How long the event reports may hold up an exit that a stop request (a signal) began.
constexpr auto kStopDrainLimit = std::chrono::milliseconds(1000);

std::string BandwidthText(std::uint64_t inKbits, std::uint64_t outKbits, const AlertMarks& marks)
{
    return WithThousandsSeparators(inKbits) + (marks.inbound ? "*" : "") + "/" + WithThousandsSeparators(outKbits) +
           (marks.outbound ? "*" : "");
}

std::string RecordingText(const UnitInfo& unit, const std::string& downloadFilter)
{
    char text[512];
    std::snprintf(text, sizeof text, " Recording: %s, %s, %s, %s %s. Download Filter: <%s>", unit.hostName,
                  unit.configuredAddress, unit.liveModel, unit.liveFirmware, unit.liveBuild,
                  downloadFilter.empty() ? "*" : downloadFilter.c_str());
    return text;
}

}  // namespace

// Alert notices reach the window through the monitor's observer; a pause the alerts ask for
// is the view's pause.
class MonitorEngine::Adapter : public AlertObserver, public UpdateCheckObserver {
public:
    explicit Adapter(MonitorEngine& engine) : engine_(engine) {}
    void OnNewerVersionOffered(const UpdateOffer& offer) override { engine_.observer_.NewerVersionOffered(offer); }
    void AlertMarksChanged(const AlertMarks& marks) override { engine_.observer_.AlertMarksChanged(marks); }
    void PauseRequested() override
    {
        if (engine_.settings_.headless) {
            // No PLAY to resume a paused view: the match is told and the polls go on being shown.
            SessionFilterRecord filter;
            {
                std::lock_guard lock(engine_.filterMutex_);
                filter = engine_.filter_;
            }
            const std::string description = FilterMatchDescription(filter);
            WriteDebug(LOG_GENERAL, "Session filter matched: %s", description.c_str());
            engine_.observer_.ShowMessage("Session filter matched: " + description, MonitorMessageKind::Information);
            return;
        }
        engine_.navigator_->Pause();
        engine_.observer_.FilterMatchPaused(kFilterMatchPausedText);
    }

private:
    MonitorEngine& engine_;
};

MonitorEngine::MonitorEngine(MonitorEngineSettings settings, MonitorObserver& observer, EngineClock& clock,
                             MailSink* mail)
    : settings_(std::move(settings)),
      observer_(observer),
      clock_(clock),
      adapter_(std::make_unique<Adapter>(*this)),
      data_(std::make_unique<CUnitData>()),
      filter_(settings_.filter),
      overnight_(clock.Calendar(clock.Now()))
{
    names_ = settings_.reverseLookup ? std::make_unique<AddressNameResolver>(std::move(settings_.reverseLookup))
                                     : std::make_unique<AddressNameResolver>();
    names_->SetAddressToName(settings_.global.addressToName);
    RecordStoreSettings storeSettings = RecordStoreSettingsFrom(settings_.global);
    storeSettings.root = !settings_.recordRoot.empty() ? settings_.recordRoot
                         : !settings_.global.recordedDataLocation.empty()
                             ? std::filesystem::path(settings_.global.recordedDataLocation)
                             : settings_.dataFolder / "RecordedData";
    store_ = std::make_unique<RecordStore>(storeSettings);
    navigator_ = std::make_unique<ReplayNavigator>(*store_);
    navigator_->SetPlayInterval(settings_.values.playInterval);
    recorder_ = std::make_unique<PollRecorder>(*store_, navigator_.get(), &observer_);
    // Automatic CSV export follows the store's setting, which the settings pages may change.
    recorder_->EnableAutoExport(&settings_.values.tables, names_.get());
    AlertMonitorSettings alertSettings;
    alertSettings.connectionProfile = settings_.profile.name;
    alertSettings.alertText = settings_.global.alertText;
    alertSettings.attachRecord = settings_.global.sendAlertQMR;
    alertSettings.webSite = settings_.global.productWebSite;
    alertSettings.versionText = kVersionText;
    alerts_ = std::make_unique<AlertMonitor>(alertSettings, mail, adapter_.get());
    data_->SplitExternalInterfaces(settings_.profile.externalInterfaces);
    graphLines_ = GraphLineSet::FromColourTable(settings_.values.tables.Colours());
    startTime_ = clock_.Now();
    connectTime_.store(startTime_);
    autoConnectPending_ = settings_.profile.autoConnect;

    std::function<UpdateSkips()> readSkips = settings_.readUpdateSkips;
    if (!readSkips) readSkips = [] { return UpdateSkips{}; };
    updateCheck_ = std::make_unique<UpdateCheck>(CurrentProgramVersion(), std::move(readSkips), *adapter_);
    EventReportSettings reportSettings;
    reportSettings.productWebSite = settings_.global.productWebSite;
    reportSettings.autoUpdateCheck = settings_.global.autoUpdateCheck;
    reportSettings.origin.status = settings_.profile.switches.offlineData ? "offline" : "live";
    reportSettings.origin.processIdText = settings_.processIdText;
    eventSender_ = std::make_unique<EventReportSender>(reportSettings, updateCheck_.get(), settings_.eventSender);
    modelWatcher_ = std::make_unique<NewModelWatcher>(modelCatalogue_, *eventSender_);
    if (settings_.global.autoUpdateCheck) QueueUpdateCheck();

    displayThread_ = std::jthread([this](std::stop_token stop) { DisplayThread(stop); });
    replayThread_ = std::jthread([this](std::stop_token stop) { ReplayThread(stop); });
    backgroundThread_ = std::jthread([this](std::stop_token stop) { BackgroundThread(stop); });
    if (settings_.ownTimerThread) timerThread_ = std::jthread([this](std::stop_token stop) { TimerThread(stop); });
}

MonitorEngine::~MonitorEngine()
{
    if (!exited_.load()) Exit(true);
}

void MonitorEngine::SetProfile(ConnectionProfile profile)
{
    std::lock_guard lock(pendingProfileMutex_);
    pendingProfile_ = std::move(profile);
}

void MonitorEngine::SetRecordInterval(std::int32_t seconds)
{
    if (seconds <= 0) return;
    {
        std::lock_guard lock(pendingProfileMutex_);
        if (pendingProfile_) pendingProfile_->recordInterval = seconds;
    }
    std::lock_guard lock(timerMutex_);
    settings_.profile.recordInterval = seconds;
}

void MonitorEngine::ApplyPendingProfile()
{
    std::optional<ConnectionProfile> pending;
    {
        std::lock_guard lock(pendingProfileMutex_);
        pending.swap(pendingProfile_);
    }
    if (!pending) return;
    // The timer thread reads the profile under the timer lock; the poll, display and
    // background threads are idle while Connect runs.
    std::lock_guard lock(timerMutex_);
    settings_.profile = std::move(*pending);
    data_->SplitExternalInterfaces(settings_.profile.externalInterfaces);
}

// ---- Hand-over helpers ------------------------------------------------------------------

void MonitorEngine::Wake()
{
    {
        std::lock_guard lock(wakeMutex_);
        ++wakeGeneration_;
    }
    wake_.notify_all();
}

bool MonitorEngine::Nap(std::stop_token& stop, std::chrono::milliseconds duration)
{
    std::unique_lock lock(wakeMutex_);
    const std::uint64_t seen = wakeGeneration_;
    wake_.wait_for(lock, stop, duration, [&] { return wakeGeneration_ != seen; });
    return stop.stop_requested();
}

bool MonitorEngine::Sleep(std::stop_token& stop, std::chrono::milliseconds duration)
{
    std::unique_lock lock(wakeMutex_);
    wake_.wait_for(lock, stop, duration, [] { return false; });
    return stop.stop_requested();
}

void MonitorEngine::SetDisplayRequestForRebuild()
{
    // 0 becomes 2, 2 becomes 3 (once more after the running build); 1 is left to the reader.
    std::int32_t value = displayRequest_.load();
    while (value == 0 || value == 2) {
        if (displayRequest_.compare_exchange_weak(value, value == 0 ? 2 : 3)) break;
    }
    Wake();
}

void MonitorEngine::RequestRebuild() { SetDisplayRequestForRebuild(); }

void MonitorEngine::SetFilter(SessionFilterRecord filter)
{
    data_->SortColumn.store(filter.sortColumn);
    data_->SortAscending.store(filter.sortAscending);
    data_->ViewMode.store(filter.viewMode);
    {
        std::lock_guard lock(filterMutex_);
        filter_ = std::move(filter);
    }
    SetDisplayRequestForRebuild();
}

void MonitorEngine::Pause()
{
    navigator_->Pause();
    alerts_->SetPaused(true);
}

void MonitorEngine::Play()
{
    navigator_->Play();
    alerts_->SetPaused(false);
    Wake();
}

bool MonitorEngine::Reset()
{
    const bool reset = navigator_->Reset();
    if (reset) alerts_->SetPaused(false);
    Wake();
    return reset;
}

void MonitorEngine::OpenRecordFile(const std::filesystem::path& file)
{
    navigator_->OpenFile(file);
    alerts_->SetPaused(false);
    // A replay needs no connection, but the display thread builds only while not stopped.
    stopped_.store(false);
    Wake();
}

// ---- Poll thread ------------------------------------------------------------------------

void MonitorEngine::PollThread(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        if (stopped_.load()) {
            pollRequested_.store(false);
        } else if (pollRequested_.load()) {
            ConnectionControl* control = control_.load();
            if (control != nullptr && PollMayStart(control->connectionState.load())) {
                // The request is taken before the poll runs: one the countdown makes as this
                // poll ends is the next poll, not lost. Running is set first, so the poll
                // stays pending throughout.
                pollRunning_.store(true);
                pollRequested_.store(false);
                RunOnePoll();
                pollRunning_.store(false);
                continue;
            }
        }
        Nap(stop, kPollThreadPeriod);
    }
}

void MonitorEngine::RunOnePoll()
{
    std::unique_lock lock(sessionMutex_, std::defer_lock);
    if (!lock.try_lock_for(kSessionLockWait)) {
        WriteDebug(LOG_GENERAL, "RunOnePoll() session lock timeout");
        return;
    }
    if (!session_ || stopped_.load()) return;
    pollRunning_.store(true);
    lastPollSucceeded_.store(false);
    const std::int64_t now = clock_.Now();
    const std::chrono::milliseconds started = clock_.Monotonic();
    PollContext context;
    context.elapsedSeconds = pollTimeBase_.ElapsedSeconds(started);
    context.now = now;
    context.cumTotalsReset = settings_.global.cumTotalsReset;
    context.previousDisplayTotal = data_->LiveCount();
    context.observer = &observer_;
    context.recordSink = recorder_.get();
    recorder_->SetPoll(now, settings_.profile.name, settings_.profile.downloadFilter);
    const auto pollStarted = std::chrono::steady_clock::now();
    const PollResult result = session_->Poll(context, *names_);
    observer_.PollFinished(PollReport{result.status, result.Succeeded() && recorder_->LastPollRecorded(), now,
                                      std::chrono::steady_clock::now() - pollStarted});
    bool lostForGood = false;
    if (result.Succeeded()) {
        pollTimeBase_.PollTracked(started);
        // A poll whose record could not be written still counts, and the countdown goes on:
        // the next poll records again as soon as the disk takes it.
        pollsCompleted_.fetch_add(1);
        NoteRecording();
        if (!stopped_.load()) lastPollSucceeded_.store(true);
    } else {
        WriteDebug(LOG_PROGRESS, "Poll failed: %s", result.message.c_str());
        if (result.status == PollStatus::ConnectionLost) {
            connected_.store(false);
            if (settings_.profile.autoReconnect) {
                std::int32_t idle = 0;
                reconnectCounter_.compare_exchange_strong(idle, 1);
            } else {
                lostForGood = !StopRequested();
            }
        }
    }
    pollRunning_.store(false);
    Wake();
    if (lostForGood) {
        WriteDebug(LOG_GENERAL, "Connection lost, AutoReconnect is off: %s", result.message.c_str());
        observer_.ConnectionEnded(result.message);
    }
}

void MonitorEngine::NoteRecording()
{
    if (recorder_->LastPollRecorded()) {
        if (recordingFailing_)
            WriteDebug(LOG_GENERAL, "Recording resumed; polls not recorded in this run: %lld",
                       static_cast<long long>(recordFailures_.load()));
        recordingFailing_ = false;
        return;
    }
    recordingFailing_ = true;
    const std::int64_t failures = recordFailures_.fetch_add(1) + 1;
    observer_.RecordingFailed(recorder_->LastError(), failures);
}

// ---- Record/replay thread ---------------------------------------------------------------

void MonitorEngine::ReplayThread(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        std::unique_lock step(replayStepMutex_);
        const NextFile next = navigator_->NextFileToShow();
        if (next.file.empty()) {
            step.unlock();
            Nap(stop, kReplayIdlePeriod);
            continue;
        }
        // Never replace the snapshot under a build that runs or is pending.
        std::int32_t idle = 0;
        while (!stop.stop_requested() && !displayRequest_.compare_exchange_weak(idle, 1)) {
            idle = 0;
            Nap(stop, kReplayStepPeriod);
        }
        if (stop.stop_requested()) break;
        const int playInterval = navigator_->PlayInterval();
        if (playInterval > 0 && Sleep(stop, std::chrono::seconds(playInterval))) break;
        LoadRecord(next);
        displayRequest_.store(2);
        step.unlock();
        Wake();
        Sleep(stop, kReplayStepPeriod);
    }
}

bool MonitorEngine::ShowRecordOnce(const std::filesystem::path& file)
{
    std::lock_guard step(replayStepMutex_);
    if (exited_.load()) return false;
    // As the record/replay thread does: never replace the snapshot under a build.
    int checks = 0;
    std::int32_t idle = 0;
    while (!displayRequest_.compare_exchange_weak(idle, 1)) {
        idle = 0;
        if (exited_.load() || checks++ > settings_.waitChecks * 10) {
            WriteDebug(LOG_GENERAL, "ShowRecordOnce() display wait timeout");
            return false;
        }
        std::this_thread::sleep_for(kReplayStepPeriod);
    }
    const bool loaded = LoadRecord(NextFile{file, false}, false);
    displayRequest_.store(loaded ? 2 : 0);
    Wake();
    return loaded;
}

bool MonitorEngine::LoadRecord(const NextFile& next, bool plot)
{
    RecordLoadOptions options;
    options.viewingProgress = [this](const std::string& text) { observer_.UpdateViewingStatus(text); };
    const RecordLoadResult loaded = RecordedDataFEAccess(*data_, next.file, names_.get(), options);
    if (!loaded.ok) {
        if (plot) {
            navigator_->OnRecordReadFailed(next.file);
            if (settings_.headless) navigator_->FollowLive();
        }
        observer_.ShowMessage(loaded.message, MonitorMessageKind::Error);
        return false;
    }
    const FirewallIdentity identity = ShownIdentity(data_->unit);
    observer_.UnitShown(identity);
    GraphFeedInput input;
    std::unique_lock lock(graphMutex_);
    if (next.clearGraphs) graphLines_ = GraphLineSet::FromColourTable(settings_.values.tables.Colours());
    input.lines = &graphLines_;
    input.hide = HideSwitchesFrom(settings_.global);
    input.monitor = MonitorEndpoint(monitorAddress_, monitorPort_);
    input.ftpFixup = settings_.values.fixup;
    GraphFeedResult feed = FeedGraphsAndBandwidthAlerts(data_->snapshotList, input);
    if (feed.fed && !plot) {
        // The table colours and the totals follow the record shown; the lines stay.
        topPorts_ = feed.top;
        lastInKbits_ = feed.TotalInKbits();
        lastOutKbits_ = feed.TotalOutKbits();
    } else if (feed.fed) {
        graphLines_ = feed.lines;
        std::unordered_set<std::int32_t> portsWithTraffic;
        for (const LinePush& push : feed.pushes)
            if (KilobitsPerSecond(push.inbound) > 0) portsWithTraffic.insert(push.port);
        graphLines_.NoteInboundTraffic(portsWithTraffic, kGraphPointsShown);
        topPorts_ = feed.top;
        lastInKbits_ = feed.TotalInKbits();
        lastOutKbits_ = feed.TotalOutKbits();
    }
    shownIdentity_ = identity;
    shownFocusTime_ = loaded.focusTime;
    const std::uint64_t inKbits = lastInKbits_;
    const std::uint64_t outKbits = lastOutKbits_;
    lock.unlock();
    if (plot) observer_.GraphFed(feed, next.clearGraphs);
    alerts_->OnGraphFeed(feed, LoadedRecord{next.file.string(), identity});
    observer_.SetTotalBandwidthText(BandwidthText(inKbits, outKbits, alerts_->Marks()));
    return true;
}

// ---- Display thread ---------------------------------------------------------------------

void MonitorEngine::DisplayThread(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        if (displayRequest_.load() >= 2 && !stopped_.load()) {
            buildRunning_.store(true);
            BuildDisplay();
            buildRunning_.store(false);
            // 3 asked for one more build while this one ran.
            std::int32_t once = 2;
            if (!displayRequest_.compare_exchange_strong(once, 0)) displayRequest_.store(2);
            Wake();
            continue;
        }
        Nap(stop, kDisplayThreadPeriod);
    }
}

void MonitorEngine::BuildDisplay()
{
    observer_.UpdateViewingStatus("");
    SessionFilterRecord filter;
    {
        std::lock_guard lock(filterMutex_);
        filter = filter_;
    }
    std::string error;
    const std::optional<ParsedSessionFilter> parsed = ParseSessionFilter(filter, &error);
    if (!parsed) WriteDebug(LOG_GENERAL, "Session filter not applied: %s", error.c_str());
    DisplayBuildInput input;
    input.filter = parsed ? &*parsed : nullptr;
    input.summary = ReadSummaryCode(filter.summarise);
    input.sortKeys = filter.sortFields;
    input.ascending = filter.sortAscending;
    input.viewMode = filter.viewMode;
    input.hide = HideSwitchesFrom(settings_.global);
    input.tables = &settings_.values.tables;
    input.names = names_.get();
    input.diagnosticColumns = settings_.profile.switches.logLevel > 1;
    input.offlineData = settings_.profile.switches.offlineData;
    input.sessionAlertRaised = alerts_->Marks().sessions;
    GraphLineSet lines;
    DisplayedPoll poll;
    FirewallIdentity identity;
    {
        std::lock_guard lock(graphMutex_);
        lines = graphLines_;
        input.topPorts = topPorts_;
        input.monitor = MonitorEndpoint(monitorAddress_, monitorPort_);
        identity = shownIdentity_;
        poll.focusTime = shownFocusTime_;
        poll.inKbits = lastInKbits_;
        poll.outKbits = lastOutKbits_;
        poll.top = topPorts_;
    }
    input.lines = &lines;
    auto table = std::make_shared<DisplayTable>(WinDisplaySessions(
        *data_, std::move(input), [this](const std::string& text) { observer_.UpdateViewingStatus(text); }));
    if (table->skipped) return;
    const LoadedRecord record{navigator_->CurrentRecordFile().string(), identity};
    alerts_->OnDisplayBuilt(table->viewTotal, record);
    observer_.SetSessionsText(table->sessionsText);
    alerts_->OnFilterMatch(data_->displayList.size(), filter, record);
    // Without a window nothing pauses, so a poll without a match is the resume.
    if (settings_.headless && data_->displayList.empty()) alerts_->SetPaused(false);
    observer_.UpdateViewingStatus("Complete");
    poll.recordFile = record.path;
    poll.sessionsText = table->sessionsText;
    poll.sessionsShown = table->sessionsShown;
    poll.viewTotal = table->viewTotal;
    poll.bandwidthText = BandwidthText(poll.inKbits, poll.outKbits, alerts_->Marks());
    // The rows go to the front end with their texts; the table keeps only their count.
    if (!table->aborted) {
        table->rows = std::move(data_->displayList);
        data_->displayList.clear();
        observer_.TableDisplayed(std::move(table));
    }
    observer_.PollDisplayed(std::move(poll));
}

// ---- Background thread ------------------------------------------------------------------

void MonitorEngine::BackgroundThread(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        if (!stopped_.load()) names_->CovertIPTable();
        if (Sleep(stop, kBackgroundPeriod)) break;
        if (names_->TakeClearRequest()) names_->ClearDNSTable();
    }
}

// ---- Connect ----------------------------------------------------------------------------

FirewallSessionSettings MonitorEngine::SessionSettings() const
{
    FirewallSessionSettings session;
    session.profile = settings_.profile;
    session.capture = CaptureLocation{settings_.dataFolder, settings_.processIdText};
    session.knownHostsFile = settings_.knownHostsFile;
    session.pixVersionDecode = settings_.global.pixVersionDecode;
    session.validateRawData = settings_.profile.switches.validateRawData;
    session.dialogue.accessBannerCheck = settings_.global.fgtAccessBannerCheck;
    session.dialogue.tokenProvider = settings_.tokenProvider;
    session.timings = settings_.timings;
    session.captureLimits.maxBytes = static_cast<std::uint64_t>(settings_.global.maxCaptureMB) << 20;
    return session;
}

bool MonitorEngine::WaitWhile(const std::function<bool()>& busy, std::stop_token stop)
{
    // Whoever ends the work wakes the waiters; the state is looked at every step all the
    // same, and a stop request ends the wait at once.
    std::unique_lock lock(wakeMutex_);
    for (int checks = 0; busy() && checks < settings_.waitChecks && !stop.stop_requested(); ++checks)
        wake_.wait_for(lock, stop, settings_.waitStep, [&] { return !busy(); });
    return !busy();
}

bool MonitorEngine::ClearDown(const char* failureLog, std::stop_token stop)
{
    ConnectionControl* control = control_.load();
    if (control == nullptr) return true;
    control->clearDown.store(true);
    // Only a running exchange moves the state on; one that a lost connection ended leaves it
    // where it stopped, and there is nothing to wait for.
    const bool done = WaitWhile(
        [control] { return control->connectionState.load() > kStateIdle && control->exchangeRunning.load(); }, stop);
    if (!done && failureLog != nullptr && !stop.stop_requested()) WriteDebug(LOG_GENERAL, "%s", failureLog);
    control->clearDown.store(false);
    return done;
}

bool MonitorEngine::WaitUntilIdle(const char* failureLog, std::stop_token stop)
{
    // What must end first is a running poll or build, or a record being loaded; a request
    // that merely waits is dropped by the stopped flag.
    const bool done =
        WaitWhile([this] { return pollRunning_.load() || buildRunning_.load() || displayRequest_.load() == 1; }, stop);
    if (!done && failureLog != nullptr && !stop.stop_requested()) WriteDebug(LOG_GENERAL, "%s", failureLog);
    return done;
}

bool MonitorEngine::OpenConnection()
{
    std::unique_lock lock(sessionMutex_, std::defer_lock);
    if (!lock.try_lock_for(kSessionLockWait)) {
        WriteDebug(LOG_GENERAL, "Connect() session lock timeout");
        return false;
    }
    // The session is rebuilt for the settings now in force; the old one closes its connection.
    control_.store(nullptr);
    std::unique_ptr<FirewallSession> old;
    {
        std::lock_guard abortLock(abortMutex_);
        old = std::move(session_);
    }
    old.reset();
    auto fresh = std::make_unique<FirewallSession>(SessionSettings(), *data_, observer_);
    {
        std::lock_guard abortLock(abortMutex_);
        session_ = std::move(fresh);
        // A stop that came first leaves the new session unable to connect.
        if (StopRequested()) session_->Abort();
    }
    control_.store(&session_->Control());
    const bool loggedIn = session_->ConnectAndLogin();
    if (loggedIn) {
        std::lock_guard graphLock(graphMutex_);
        monitorAddress_ = data_->unit.monitorAddress;
        monitorPort_ = data_->unit.monitorPort;
    } else {
        session_->Disconnect();
    }
    connected_.store(loggedIn && !settings_.profile.switches.offlineData);
    return loggedIn;
}

bool MonitorEngine::Connect()
{
    std::lock_guard connectLock(connectMutex_);
    if (exited_.load() || StopRequested()) return false;
    data_->suppressRates.store(true);
    {
        std::lock_guard lock(timerMutex_);
        reconnectTimerOn_ = false;
    }
    lastPollSucceeded_.store(false);
    stopped_.store(true);
    data_->abortDisplay.store(true);
    const std::stop_token stopToken = stopSource_.get_token();
    ClearDown("Clear down of processes failed 01", stopToken);
    WaitUntilIdle("Clear down of processes failed 02", stopToken);
    if (StopRequested()) return false;
    ApplyPendingProfile();
    const ConnectionProfile& profile = settings_.profile;
    {
        std::lock_guard lock(timerMutex_);
        observer_.SetPane1Text(countdown_.Restart(profile.recordInterval));
    }
    data_->abortDisplay.store(false);

    if (profile.address != lastConnectedAddress_ || reconnectCounter_.load() == 0) {
        WriteDebug(LOG_GENERAL, "Reset data");
        std::unique_lock lock(sessionMutex_, std::defer_lock);
        if (lock.try_lock_for(kSessionLockWait)) {
            data_->ResetData();
            pollTimeBase_.Reset();
        }
        SetDisplayRequestForRebuild();
    } else {
        reconnectCounter_.store(0);
    }
    if (!pollThread_.joinable()) {
        WriteDebug(LOG_PROGRESS, "Init: Threads");
        pollThread_ = std::jthread([this](std::stop_token stop) { PollThread(stop); });
    }
    if (!OpenConnection()) {
        if (StopRequested()) return false;
        if (session_ && session_->HostKeyRefused())
            observer_.OfferHostKeyForget(
                {session_->Message(), profile.address, profile.port, session_->KnownHostsFile()});
        else
            observer_.ShowMessage(session_ ? session_->Message() : std::string("Cannot connect."),
                                  MonitorMessageKind::Error);
        // Usable again at once: a later Connect or replay works.
        stopped_.store(false);
        return false;
    }
    lastConnectedAddress_ = profile.address;
    reconnectCounter_.store(0);
    if (!profile.switches.offlineData) {
        WriteDebug(LOG_GENERAL, "Profile: %s, Firewall: %s, Protocol: %s, Port: %d, Host: %s.", profile.name.c_str(),
                   profile.IsFortiGate() ? "FortiGate" : "ASA/PIX", profile.IsTelnet() ? "Telnet" : "SSH",
                   static_cast<int>(profile.port), profile.address.c_str());
        WriteDebug(LOG_GENERAL, "Max QMR: %d, QMR Path: %s.", static_cast<int>(store_->MaxFileCount()),
                   settings_.global.recordedDataLocation.c_str());
        WriteDebug(LOG_GENERAL, "Session filter: [%s].", profile.downloadFilter.c_str());
        std::lock_guard lock(timerMutex_);
        reconnectTimerOn_ = true;
        alertClockOn_ = true;
        diskTimer_.Start(clock_.Now());
    }
    connectTime_.store(clock_.Now());
    // Armed before the first poll is requested, so its record is the one followed.
    navigator_->FollowLive();
    UnitIdentified();
    return true;
}

void MonitorEngine::UnitIdentified()
{
    {
        std::lock_guard lock(modelMutex_);
        modelWatcher_->OnModelSeen(FixedText(data_->unit.liveModel));
    }
    if (settings_.profile.IsQuickConnect()) observer_.OfferQuickConnectSave();
    Play();
    observer_.SetRecordingText(RecordingText(data_->unit, settings_.profile.downloadFilter));
    stopped_.store(false);
    pollRequested_.store(true);
    Wake();
}

// ---- Timers -----------------------------------------------------------------------------

void MonitorEngine::TimerThread(std::stop_token stop)
{
    while (!Sleep(stop, kTimerPeriod)) TimerTick();
}

void MonitorEngine::TimerTick()
{
    if (exited_.load() || StopRequested()) return;
    const std::int64_t now = clock_.Now();
    bool connectNow = false;
    bool diskCheck = false;
    bool reconnectTick = false;
    bool alertClock = false;
    bool autoReconnect = false;
    std::optional<std::string> pane1;
    std::string overnightText;
    bool overnight = false;
    // A loss found by a poll this tick asks for during the tick starts the schedule at the
    // next tick, however fast that poll fails.
    const bool reconnectPending = reconnectCounter_.load() != 0;
    {
        std::lock_guard lock(timerMutex_);
        // Refresh countdown (not offline: there each Connect polls once).
        if (!settings_.profile.switches.offlineData && lastPollSucceeded_.load()) {
            const RefreshCountdown::Tick tick = countdown_.OnSecond(settings_.profile.recordInterval);
            pane1 = tick.pane1;
            if (tick.requestPoll) pollRequested_.store(true);
        }
        if (autoConnectPending_) {
            autoConnectPending_ = false;
            connectNow = true;
        }
        overnight = overnight_.Check(clock_.Calendar(now), &overnightText);
        diskCheck = diskTimer_.Due(now);
        reconnectTick = reconnectTimerOn_;
        autoReconnect = settings_.profile.autoReconnect;
        alertClock = alertClockOn_;
    }
    if (pane1) observer_.SetPane1Text(*pane1);
    if (pollRequested_.load()) Wake();
    observer_.SetRecordingTimeText(RecordingTimeText(startTime_, connectTime_.load(), now));
    if (connectNow) Connect();
    if (overnight) {
        AddToHTTPLog("Overnight");
        WriteDebug(LOG_GENERAL, "Overnight check %s", overnightText.c_str());
        names_->RequestClear();
    }
    if (diskCheck) observer_.DiskUsageCheck();
    if (alertClock) alerts_->Tick(AlertMonitor::Clock::time_point(clock_.Monotonic()));
    if (reconnectTick && reconnectPending) ReconnectTick(autoReconnect);
}

void MonitorEngine::ReconnectTick(bool autoReconnect)
{
    if (!autoReconnect || connected_.load()) return;
    const std::int32_t counter = reconnectCounter_.load();
    const ReconnectStep step = ReconnectScheduleStep(counter);
    if (step.kind == ReconnectStep::Kind::Attempt) {
        WriteDebug(LOG_GENERAL, "Auto Reconnecting after %d seconds", static_cast<int>(counter));
        const bool reconnected = Reconnect();
        observer_.ReconnectAttempted(reconnected);
        if (reconnected) {
            AddToHTTPLog("Reconnected-" + std::to_string(counter));
        } else if (!StopRequested()) {
            observer_.SetPane1Text(kDelayedReconnectText);
        }
    } else if (step.kind == ReconnectStep::Kind::Countdown) {
        observer_.SetPane2Text(ReconnectCountdownText(step.secondsToNext));
    }
    const std::int32_t now = reconnectCounter_.load();
    if (now != 0) reconnectCounter_.store(NextReconnectCounter(now));
}

bool MonitorEngine::Reconnect()
{
    std::lock_guard connectLock(connectMutex_);
    if (exited_.load() || StopRequested()) return false;
    lastPollSucceeded_.store(false);
    stopped_.store(true);
    data_->abortDisplay.store(true);
    const std::stop_token stop = stopSource_.get_token();
    ClearDown(nullptr, stop);
    {
        std::lock_guard lock(timerMutex_);
        observer_.SetPane1Text(countdown_.Restart(settings_.profile.recordInterval));
    }
    WaitUntilIdle(nullptr, stop);
    data_->abortDisplay.store(false);
    if (StopRequested()) return false;
    // The session table, its totals, the graphs and the connect time are kept.
    if (!OpenConnection()) {
        if (!StopRequested()) stopped_.store(false);
        return false;
    }
    reconnectCounter_.store(0);
    UnitIdentified();
    return true;
}

bool MonitorEngine::Disconnect()
{
    std::lock_guard connectLock(connectMutex_);
    if (exited_.load()) return false;
    {
        std::lock_guard lock(timerMutex_);
        reconnectTimerOn_ = false;
        alertClockOn_ = false;
    }
    reconnectCounter_.store(0);
    // No new poll; one that runs is cleared down and ends before the session goes.
    lastPollSucceeded_.store(false);
    pollRequested_.store(false);
    const std::stop_token stopToken = stopSource_.get_token();
    ClearDown("Clear down of processes failed 03", stopToken);
    WaitWhile([this] { return pollRunning_.load(); }, stopToken);
    lastPollSucceeded_.store(false);
    std::unique_lock lock(sessionMutex_, std::defer_lock);
    if (!lock.try_lock_for(kSessionLockWait)) {
        WriteDebug(LOG_GENERAL, "Disconnect() session lock timeout");
        return false;
    }
    const bool hadSession = session_ != nullptr;
    control_.store(nullptr);
    if (session_) {
        session_->Disconnect();
        if (settings_.profile.switches.logLevel <= LOG_GENERAL && !settings_.profile.switches.offlineData)
            session_->RemoveCaptureFiles();
        session_.reset();
    }
    connected_.store(false);
    lastConnectedAddress_.clear();
    if (hadSession) WriteDebug(LOG_GENERAL, "Disconnected by user");
    return hadSession;
}

// ---- Exit -------------------------------------------------------------------------------

bool MonitorEngine::KeepFilesQuestionNeeded() const
{
    return store_->MaxFileCount() != 0 && store_->MaxFileCount() != 1 && store_->RunFileCount() != 0;
}

std::string MonitorEngine::KeepFilesQuestion() const
{
    const std::string name = !settings_.profile.name.empty() ? settings_.profile.name : std::string(data_->unit.hostName);
    char text[512];
    std::snprintf(text, sizeof text, "You have new data collected for %s, would you like to keep the recorded files?",
                  name.c_str());
    return text;
}

void MonitorEngine::RequestStop()
{
    if (!stopSource_.request_stop()) return;  // asked before
    stopped_.store(true);
    lastPollSucceeded_.store(false);
    {
        std::lock_guard abortLock(abortMutex_);
        if (session_) session_->Abort();
    }
    Wake();
}

void MonitorEngine::Exit(bool keepRecordedFiles)
{
    if (exited_.exchange(true)) return;
    // A stop asked for from outside (a signal) ends the run at once: the event reports then
    // get a short drain of their own too.
    const bool stopAsked = StopRequested();
    // The timer thread first: a reconnect or login it runs is abandoned by the stop, so it
    // ends before the connection lock is taken here.
    RequestStop();
    timerThread_ = {};
    std::lock_guard connectLock(connectMutex_);
    AddToHTTPLog(ExitEventText(clock_.Now() - startTime_));
    navigator_->Pause();
    stopped_.store(true);
    data_->abortDisplay.store(true);
    names_->Stop();
    if (ConnectionControl* control = control_.load()) control->clearDown.store(true);
    // A poll or build under way is let finish (its exchange is abandoned already).
    if (!WaitUntilIdle(nullptr, std::stop_token())) WriteDebug(LOG_GENERAL, "Clear down of processes failed 0");
    pollThread_ = {};
    displayThread_ = {};
    backgroundThread_ = {};
    replayThread_ = {};
    if (session_) {
        session_->Disconnect();
        if (settings_.profile.switches.logLevel <= LOG_GENERAL && !settings_.profile.switches.offlineData)
            session_->RemoveCaptureFiles();
    }
    connected_.store(false);
    if (keepRecordedFiles) store_->SetMaxFileCount(0);
    store_->DeleteRunFiles();
    // Last: the exit report joins the queue above and is sent within the drain limit.
    if (stopAsked)
        eventSender_->Stop(kStopDrainLimit);
    else
        eventSender_->Stop();
}

}  // namespace qm
