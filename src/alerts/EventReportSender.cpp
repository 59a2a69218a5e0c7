/*
 * A single worker thread delivers event reports as HTTP GET requests to the product web site, one
 * at a time. When its queue is empty the worker pulls a batch from source_; ReportUnknownModel
 * queues entries directly. pending_, busy_, settings_ and the take counters are shared under
 * mutex_. wake_ rouses the worker, and idle_ wakes callers of WaitUntilIdle. Stop first waits for
 * the queue to drain up to a limit, then sets cancel_ to cut short any request in progress and
 * joins the thread.
 */
#include "alerts/EventReportSender.h"

#include "alerts/UpdateCheck.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

namespace qm {

// Only adds the version-check event through AddToHTTPLog; Deliver treats it as a version check
// when a source-taken report carries that name.
void QueueUpdateCheck()
{
    AddToHTTPLog(kVersionCheckEvent);
}

// The worker starts running Run as soon as thread_ is built, so every member Run reads must
// already be initialised by then.
EventReportSender::EventReportSender(EventReportSettings settings, const UpdateCheck* updateCheck,
                                     EventReportSenderOptions options, EventReportSource source)
    : updateCheck_(updateCheck),
      options_(options),
      source_(source ? std::move(source) : EventReportSource(TakeEventReports)),
      settings_(std::move(settings)),
      thread_([this] { Run(); })
{
}

EventReportSender::~EventReportSender()
{
    Stop();
}

void EventReportSender::SetSettings(EventReportSettings settings)
{
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

// Entries added here skip the auto-update switch. They are dropped once stopping, or when
// kMaxQueuedEventReports are already waiting.
void EventReportSender::ReportUnknownModel(std::string_view model)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || pending_.size() >= kMaxQueuedEventReports) return;
        pending_.push_back({UnknownModelEvent(model), false});
    }
    wake_.notify_all();
}

// The check counts as idle only after a take that started after this call came back empty, with
// nothing queued and nothing sending. That way events queued before the call have been pulled.
// wakeRequested_ cuts the worker's idle poll short.
bool EventReportSender::WaitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t since = takesStarted_;
    auto idle = [&] { return emptyTake_ > since && pending_.empty() && !busy_; };
    wakeRequested_ = true;
    wake_.notify_all();
    idle_.wait_for(lock, limit, [&] { return stopping_ || idle(); });
    return idle();
}

void EventReportSender::Stop() { Stop(options_.drainLimit); }

void EventReportSender::Stop(std::chrono::milliseconds drainLimit)
{
    // A second Stop, or a Stop after the destructor's, finds the thread joined and does nothing.
    if (!thread_.joinable()) return;
    WaitUntilIdle(drainLimit);
    std::size_t unsent = 0;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cancel_ = true;
        unsent = pending_.size();
    }
    wake_.notify_all();
    thread_.join();
    if (unsent != 0) WriteDebug(LOG_PROGRESS, "Event reports not sent before exit: %zu", unsent);
}

void EventReportSender::Run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            // The take is numbered before source_ runs, and source_ is called without the lock so
            // that queuing and waiting callers are not blocked meanwhile.
            const std::uint64_t take = ++takesStarted_;
            lock.unlock();
            std::vector<std::string> taken = source_();
            lock.lock();
            // Everything from the source is marked as needing the auto-update switch.
            for (std::string& event : taken) pending_.push_back({std::move(event), true});
            if (pending_.empty()) {
                emptyTake_ = take;
                idle_.notify_all();
                wake_.wait_for(lock, options_.idlePoll,
                               [this] { return stopping_ || wakeRequested_ || !pending_.empty(); });
                wakeRequested_ = false;
                continue;
            }
            if (stopping_) break;
        }
        const Report report = std::move(pending_.front());
        pending_.pop_front();
        // Settings are copied under the lock so SetSettings can change them while a report is
        // being sent. busy_ keeps WaitUntilIdle from reporting idle during the send.
        const EventReportSettings settings = settings_;
        busy_ = true;
        lock.unlock();
        Deliver(report, settings);
        lock.lock();
        busy_ = false;
    }
    idle_.notify_all();
}

void EventReportSender::Deliver(const Report& report, const EventReportSettings& settings)
{
    // Without a web site, or with the switch off, reports are dropped without a trace.
    if (settings.productWebSite.empty()) return;
    // Reports from the source are dropped when automatic update checks are turned off.
    if (report.needsAutoUpdateCheck && !settings.autoUpdateCheck) return;
    std::string error;
    const std::optional<std::string> base = WebSiteBase(settings.productWebSite, &error);
    if (!base) {
        WriteDebug(LOG_GENERAL, "Init: HTTP logging failed");
        WriteDebug(LOG_PROGRESS, "Event report %s not sent: %s", report.event.c_str(), error.c_str());
        return;
    }
    // A version check fetches the version page instead of an event address, and its body goes to
    // updateCheck_ when one was given.
    const bool versionCheck = report.needsAutoUpdateCheck && report.event == kVersionCheckEvent;
    const std::string url =
        versionCheck ? VersionPageAddress(*base) : EventReportAddress(*base, settings.origin, report.event);
    const HttpResponse response = GetWithRetries(url);
    if (!response.Succeeded()) {
        WriteDebug(LOG_GENERAL, "Init: HTTP logging failed");
        WriteDebug(LOG_PROGRESS, "Event report %s not sent: %s", report.event.c_str(), response.error.c_str());
        return;
    }
    WriteDebug(LOG_DETAIL, "Event report sent: %s", url.c_str());
    if (versionCheck && updateCheck_ != nullptr) updateCheck_->OnVersionPage(response.body);
}

HttpResponse EventReportSender::GetWithRetries(const std::string& url)
{
    HttpResponse response;
    // A retry happens only for a failure WorthRetrying judges retriable, and never after the last
    // attempt. cancel_ lets Stop abort a request in progress.
    for (int attempt = 1; attempt <= options_.attempts; ++attempt) {
        response = HttpGet(url, options_.limits, &cancel_);
        if (response.Succeeded() || !response.WorthRetrying() || attempt == options_.attempts) break;
        WriteDebug(LOG_PROGRESS, "Event report attempt %d of %d failed: %s", attempt, options_.attempts,
                   response.error.c_str());
        std::unique_lock lock(mutex_);
        // Woken early only to stop.
        if (wake_.wait_for(lock, options_.retryDelay, [this] { return stopping_; })) break;
    }
    return response;
}

}  // namespace qm
