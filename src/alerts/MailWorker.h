#pragma once
// The one mail worker: a bounded queue of messages sent one at a time on its own thread, so
// that raising an alert never waits for the network. A failed send is retried a bounded
// number of times; a message that cannot be sent at all is logged, never dropped silently.
// At exit the queue gets a bounded grace, and what is left then is abandoned and counted.

#include "alerts/MailMessage.h"
#include "alerts/SmtpClient.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qm {

using MailSender = std::function<MailSendResult(const MailMessage&)>;
// A sender that ends a send under way once the token asks it to.
using CancellableMailSender = std::function<MailSendResult(const MailMessage&, std::stop_token)>;

struct MailWorkerOptions {
    std::size_t capacity = 32;  // waiting messages; more are refused and logged
    int attempts = 3;           // sends per message, the first included
    std::chrono::milliseconds retryDelay{10000};
    std::chrono::milliseconds exitGrace{15000};  // how long Finish lets the queue drain
};

// The alert failure line for the debug and alert logs.
void LogAlertMailFailure(const std::string& reason);

class MailWorker final : public MailSink {
public:
    explicit MailWorker(CancellableMailSender sender, MailWorkerOptions options = {});
    explicit MailWorker(MailSender sender, MailWorkerOptions options = {});
    // Abandons at once what Finish has not dealt with.
    ~MailWorker() override;
    MailWorker(const MailWorker&) = delete;
    MailWorker& operator=(const MailWorker&) = delete;

    bool Submit(MailMessage message) override;

    // Waits until every queued message was sent or given up; for tests.
    void WaitUntilIdle();

    // Exit: lets the queue drain for at most the exit grace (or grace), then abandons what is
    // left, the message being sent included, and logs once how many messages were not sent.
    // Returns that number. Later submissions are refused.
    std::size_t Finish();
    std::size_t Finish(std::chrono::milliseconds grace);
    // Ends the grace of a running Finish at once, or shortens a later one to nothing (a
    // second signal); any thread.
    void Abandon();

private:
    void Run();
    MailSendResult SendWithRetries(const MailMessage& message, std::unique_lock<std::mutex>& lock);

    CancellableMailSender sender_;
    MailWorkerOptions options_;
    std::stop_source cancel_;  // ends the send under way
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<MailMessage> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    bool abandoned_ = false;
    bool finished_ = false;
    std::size_t lostInFlight_ = 0;  // the message being sent when the worker was stopped
    std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace qm
