// The window's timers, ticked once a second (by the engine's timer thread, or by the caller
// with a clock of its own), the automatic reconnect on its schedule, and the background
// thread's name resolution with the nightly clearing of the names.

#include "monitor/MonitorEngine.h"

#include "monitor/ReconnectSchedule.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

namespace qm {

namespace {

constexpr auto kTimerPeriod = std::chrono::milliseconds(1000);
constexpr auto kBackgroundPeriod = std::chrono::milliseconds(5000);

}  // namespace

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

void MonitorEngine::BackgroundThread(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        if (!stopped_.load()) names_->CovertIPTable();
        if (Sleep(stop, kBackgroundPeriod)) break;
        if (names_->TakeClearRequest()) names_->ClearDNSTable();
    }
}

}  // namespace qm
