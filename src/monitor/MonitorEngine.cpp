// The engine's start, its controls, the waits its threads share, and its exit. The threads
// themselves live in MonitorEnginePoll.cpp, MonitorEngineReplay.cpp, MonitorEngineDisplay.cpp
// and MonitorEngineTimers.cpp; Connect and its kin in MonitorEngineConnect.cpp.

#include "monitor/MonitorEngine.h"

#include "qm/Version.h"

#include "alerts/AlertTexts.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

#include <cstdio>

namespace qm {

namespace {

// How long the event reports may hold up an exit that a stop request (a signal) began.
constexpr auto kStopDrainLimit = std::chrono::milliseconds(1000);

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
            const std::string description = FilterMatchDescription(*engine_.display_.Filter());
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
      display_(settings_.filter),
      overnight_(clock.Calendar(clock.Now()))
{
    names_ = settings_.reverseLookup ? std::make_shared<AddressNameResolver>(std::move(settings_.reverseLookup))
                                     : std::make_shared<AddressNameResolver>();
    names_->SetAddressToName(settings_.global.addressToName);
    tables_ = std::make_shared<const DisplayTables>(settings_.values.tables);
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
    recorder_->EnableAutoExport(tables_.get(), names_.get());
    AlertMonitorSettings alertSettings;
    alertSettings.connectionProfile = settings_.profile.name;
    alertSettings.alertText = settings_.global.alertText;
    alertSettings.attachRecord = settings_.global.sendAlertQMR;
    alertSettings.webSite = settings_.global.productWebSite;
    alertSettings.versionText = kVersionText;
    alerts_ = std::make_unique<AlertMonitor>(alertSettings, mail, adapter_.get());
    data_->SplitExternalInterfaces(settings_.profile.externalInterfaces);
    graph_.lines = GraphLineSet::FromColourTable(tables_->Colours());
    startTime_ = clock_.Now();
    connectTime_.store(startTime_);
    autoConnectPending_ = settings_.profile.autoConnect;
    SetStopped(true);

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

// ---- Controls ---------------------------------------------------------------------------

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

void MonitorEngine::RequestRebuild() { display_.RequestBuild(); }

void MonitorEngine::SetFilter(SessionFilterRecord filter) { display_.SetFilter(std::move(filter)); }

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
    SetStopped(false);
    Wake();
}

// ---- What the threads share -------------------------------------------------------------

void MonitorEngine::SetStopped(bool stopped)
{
    stopped_.store(stopped);
    display_.HoldBuilds(stopped);
}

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

// ---- Exit -------------------------------------------------------------------------------

bool MonitorEngine::KeepFilesQuestionNeeded() const
{
    return store_->MaxFileCount() != 0 && store_->MaxFileCount() != 1 && store_->RunFileCount() != 0;
}

std::string MonitorEngine::KeepFilesQuestion() const
{
    std::string name;
    {
        std::lock_guard lock(timerMutex_);
        name = !settings_.profile.name.empty() ? settings_.profile.name : identifiedHostName_;
    }
    char text[512];
    std::snprintf(text, sizeof text, "You have new data collected for %s, would you like to keep the recorded files?",
                  name.c_str());
    return text;
}

void MonitorEngine::RequestStop()
{
    if (!stopSource_.request_stop()) return;  // asked before
    SetStopped(true);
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
    SetStopped(true);
    abortBuild_.store(true);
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
