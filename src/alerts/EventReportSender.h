#pragma once
// The event sender: one worker thread that takes the queued event reports and sends them to
// the product web site one at a time, runs the update check when its event comes up, and
// sends the unknown-model report. With no web site set nothing leaves the machine and the
// queue is drained silently.

#include "alerts/HttpClient.h"
#include "alerts/NewModelWatcher.h"
#include "alerts/ProductWebSite.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {

class UpdateCheck;

struct EventReportSettings {
    std::string productWebSite;   // empty: nothing is sent
    bool autoUpdateCheck = true;  // MiscAutoUpdateCheck; off drops queued reports, not the model report
    EventReportOrigin origin{CurrentProgramVersion(), "live", ""};
};

struct EventReportSenderOptions {
    std::chrono::milliseconds idlePoll{1000};  // how often an empty queue is looked at
    int attempts = 3;                          // requests per report, the first included
    std::chrono::milliseconds retryDelay{5000};
    std::chrono::milliseconds drainLimit{50 * 500};  // the longest Stop waits for the queue
    HttpLimits limits;
};

// Hands over every queued report, oldest first; TakeEventReports by default.
using EventReportSource = std::function<std::vector<std::string>()>;

// Queues the update check; the sender runs it when it reaches it.
void QueueUpdateCheck();

class EventReportSender final : public ModelReportSink {
public:
    // updateCheck may be null (no check is run) and must outlive the sender.
    EventReportSender(EventReportSettings settings, const UpdateCheck* updateCheck,
                      EventReportSenderOptions options = {}, EventReportSource source = {});
    // Stops as Stop does.
    ~EventReportSender() override;
    EventReportSender(const EventReportSender&) = delete;
    EventReportSender& operator=(const EventReportSender&) = delete;

    // The web site, the switch and the process identifier may change while running.
    void SetSettings(EventReportSettings settings);

    // Sent by the worker, regardless of the automatic update check switch.
    void ReportUnknownModel(std::string_view model) override;

    // Waits, at most limit, until everything queued so far has been sent or given up.
    bool WaitUntilIdle(std::chrono::milliseconds limit);

    // Waits at most the drain limit (or drainLimit) for the queue to empty, then ends the
    // worker, abandoning a request still running. Reports left unsent are counted in the
    // debug log.
    void Stop();
    void Stop(std::chrono::milliseconds drainLimit);

private:
    struct Report {
        std::string event;
        bool needsAutoUpdateCheck = true;
    };

    void Run();
    void Deliver(const Report& report, const EventReportSettings& settings);
    HttpResponse GetWithRetries(const std::string& url);

    const UpdateCheck* updateCheck_;
    EventReportSenderOptions options_;
    EventReportSource source_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    EventReportSettings settings_;
    std::deque<Report> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    bool wakeRequested_ = false;
    std::uint64_t takesStarted_ = 0;  // looks at the source so far
    std::uint64_t emptyTake_ = 0;     // the latest look that found nothing to do
    std::atomic<bool> cancel_{false};
    std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace qm
