#pragma once
// The one mail worker: a bounded queue of messages sent one at a time on its own thread, so
// that raising an alert never waits for the network. A failed send is retried a bounded
// number of times; a message that cannot be sent at all is logged, never dropped silently.

#include "alerts/MailMessage.h"
#include "alerts/SmtpClient.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qm {

using MailSender = std::function<MailSendResult(const MailMessage&)>;

struct MailWorkerOptions {
    std::size_t capacity = 32;  // waiting messages; more are refused and logged
    int attempts = 3;           // sends per message, the first included
    std::chrono::milliseconds retryDelay{10000};
};

// The alert failure line for the debug and alert logs.
void LogAlertMailFailure(const std::string& reason);

class MailWorker final : public MailSink {
public:
    explicit MailWorker(MailSender sender, MailWorkerOptions options = {});
    // Stops after the message being sent; messages still waiting are logged as not sent.
    ~MailWorker() override;
    MailWorker(const MailWorker&) = delete;
    MailWorker& operator=(const MailWorker&) = delete;

    bool Submit(MailMessage message) override;

    // Waits until every queued message was sent or given up; for orderly shutdown and tests.
    void WaitUntilIdle();

private:
    void Run();
    MailSendResult SendWithRetries(const MailMessage& message, std::unique_lock<std::mutex>& lock);

    MailSender sender_;
    MailWorkerOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<MailMessage> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace qm
