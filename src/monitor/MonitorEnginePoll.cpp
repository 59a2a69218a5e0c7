// The poll thread: one poll when one is asked for and the connection allows it, under the
// session lock, which makes the live session table the poll's alone while it runs. The poll
// ends in a record file; whatever is shown is read from that file, never from the live table.

#include "monitor/MonitorEngine.h"

#include "support/HarrowUtils.h"

namespace qm {

namespace {

// Also the pace at which a poll asked for while an exchange runs looks again at the
// connection state, which the terminal's own thread moves on.
constexpr auto kPollThreadPeriod = std::chrono::milliseconds(100);
constexpr auto kSessionLockWait = std::chrono::milliseconds(30000);

}  // namespace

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
    // The automatic export names ports as the table's view mode does when the poll starts.
    recorder_->SetPoll(now, settings_.profile.name, settings_.profile.downloadFilter, display_.Filter()->viewMode);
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
    // The record/replay thread waits for the record this poll wrote.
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

}  // namespace qm
