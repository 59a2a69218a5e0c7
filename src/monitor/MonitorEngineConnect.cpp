// Connect, the automatic reconnect and Disconnect: clear down what runs, log in with a fresh
// firewall session, and start the polls. They run one at a time (connectMutex_), and only
// they and the poll thread reach the live session table, under the session lock.

#include "monitor/MonitorEngine.h"

#include "monitor/StatusTexts.h"
#include "support/HarrowUtils.h"

namespace qm {

namespace {

constexpr auto kSessionLockWait = std::chrono::milliseconds(30000);

}  // namespace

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
    // same (a connection state moves on the terminal's own thread), and a stop request
    // ends the wait at once.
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
    // What must end first is a running poll or build, or a record being loaded; a build that
    // merely waits is held by the stopped flag.
    const bool done = WaitWhile([this] { return pollRunning_.load() || display_.Busy(); }, stop);
    if (!done && failureLog != nullptr && !stop.stop_requested()) WriteDebug(LOG_GENERAL, "%s", failureLog);
    return done;
}

std::optional<UnitInfo> MonitorEngine::OpenConnection()
{
    std::unique_lock lock(sessionMutex_, std::defer_lock);
    if (!lock.try_lock_for(kSessionLockWait)) {
        WriteDebug(LOG_GENERAL, "Connect() session lock timeout");
        return std::nullopt;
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
    connected_.store(loggedIn && !settings_.profile.switches.offlineData);
    if (!loggedIn) {
        session_->Disconnect();
        return std::nullopt;
    }
    // The live table is the poll's once the lock goes: what the rest of Connect needs of the
    // unit is this copy.
    const UnitInfo unit = data_->unit;
    display_.SetMonitorEndpoint(MonitorEndpoint(FixedText(unit.monitorAddress), unit.monitorPort));
    return unit;
}

bool MonitorEngine::Connect()
{
    std::lock_guard connectLock(connectMutex_);
    if (exited_.load() || StopRequested()) return false;
    {
        std::lock_guard lock(timerMutex_);
        reconnectTimerOn_ = false;
    }
    lastPollSucceeded_.store(false);
    SetStopped(true);
    abortBuild_.store(true);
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
    abortBuild_.store(false);

    const bool resetData = profile.address != lastConnectedAddress_ || reconnectCounter_.load() == 0;
    if (resetData) WriteDebug(LOG_GENERAL, "Reset data");
    {
        std::unique_lock lock(sessionMutex_, std::defer_lock);
        if (lock.try_lock_for(kSessionLockWait)) {
            // The first poll after a Connect has no interval to measure rates over.
            data_->suppressRates = true;
            if (resetData) {
                data_->ResetData();
                pollTimeBase_.Reset();
            }
        }
    }
    if (resetData)
        display_.RequestBuild();
    else
        reconnectCounter_.store(0);
    if (!pollThread_.joinable()) {
        WriteDebug(LOG_PROGRESS, "Init: Threads");
        pollThread_ = std::jthread([this](std::stop_token stop) { PollThread(stop); });
    }
    const std::optional<UnitInfo> unit = OpenConnection();
    if (!unit) {
        if (StopRequested()) return false;
        if (session_ && session_->HostKeyRefused())
            observer_.OfferHostKeyForget(
                {session_->Message(), profile.address, profile.port, session_->KnownHostsFile()});
        else
            observer_.ShowMessage(session_ ? session_->Message() : std::string("Cannot connect."),
                                  MonitorMessageKind::Error);
        // Usable again at once: a later Connect or replay works.
        SetStopped(false);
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
    UnitIdentified(*unit);
    return true;
}

void MonitorEngine::UnitIdentified(const UnitInfo& unit)
{
    modelWatcher_->OnModelSeen(FixedText(unit.liveModel));
    {
        std::lock_guard lock(timerMutex_);
        identifiedHostName_ = FixedText(unit.hostName);
    }
    if (settings_.profile.IsQuickConnect()) observer_.OfferQuickConnectSave();
    Play();
    observer_.SetRecordingText(RecordingText(unit, settings_.profile.downloadFilter));
    SetStopped(false);
    pollRequested_.store(true);
    Wake();
}

bool MonitorEngine::Reconnect()
{
    std::lock_guard connectLock(connectMutex_);
    if (exited_.load() || StopRequested()) return false;
    lastPollSucceeded_.store(false);
    SetStopped(true);
    abortBuild_.store(true);
    const std::stop_token stop = stopSource_.get_token();
    ClearDown(nullptr, stop);
    {
        std::lock_guard lock(timerMutex_);
        observer_.SetPane1Text(countdown_.Restart(settings_.profile.recordInterval));
    }
    WaitUntilIdle(nullptr, stop);
    abortBuild_.store(false);
    if (StopRequested()) return false;
    // The session table, its totals, the graphs and the connect time are kept.
    const std::optional<UnitInfo> unit = OpenConnection();
    if (!unit) {
        if (!StopRequested()) SetStopped(false);
        return false;
    }
    reconnectCounter_.store(0);
    UnitIdentified(*unit);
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
        std::lock_guard abortLock(abortMutex_);
        session_.reset();
    }
    connected_.store(false);
    lastConnectedAddress_.clear();
    if (hadSession) WriteDebug(LOG_GENERAL, "Disconnected by user");
    return hadSession;
}

}  // namespace qm
