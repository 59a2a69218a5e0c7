/*
 * Runs the mail queue. Submit appends under the mutex and wakes the worker thread. Run takes
 * messages one at a time through SendWithRetries, which releases the mutex around each send, so
 * neither Submit nor Finish waits on the network. Finish waits out its grace, sets stopping_,
 * fires the stop token to cut short the send under way, joins the thread and counts what was left.
 * The mutex guards the queue and every flag. wake_ signals new work or stopping; idle_ signals a
 * drained queue or Abandon.
 */
#include "alerts/MailWorker.h"

#include "support/HarrowUtils.h"

namespace qm {

void LogAlertMailFailure(const std::string& reason)
{
    constexpr const char* kFormat = "*** Alert email failure (reason: %s). Please use File -> Global Settings -> "
                                    "Email Notification: Test email settings. ***";
    WriteDebug(LOG_GENERAL, kFormat, reason.c_str());
    WriteAlert(LOG_GENERAL, kFormat, reason.c_str());
}

MailWorker::MailWorker(CancellableMailSender sender, MailWorkerOptions options)
    : sender_(std::move(sender)), options_(options), thread_([this] { Run(); })
{
}

// The plain sender ignores the token, so a send under way is not cut short; Finish's join then
// waits for that send to return.
MailWorker::MailWorker(MailSender sender, MailWorkerOptions options)
    : MailWorker(CancellableMailSender([sender = std::move(sender)](const MailMessage& message, std::stop_token) {
                     return sender(message);
                 }),
                 options)
{
}

// Zero grace here, and because of finished_ the destructor does nothing after an explicit Finish.
MailWorker::~MailWorker() { Finish(std::chrono::milliseconds(0)); }

bool MailWorker::Submit(MailMessage message)
{
    {
        std::lock_guard lock(mutex_);
        // Messages are still accepted during Finish's grace, because stopping_ is set only once
        // the grace ends. A refused Test message is not logged; the false return tells its caller.
        if (!stopping_ && queue_.size() < options_.capacity) {
            queue_.push_back(std::move(message));
            wake_.notify_all();
            return true;
        }
    }
    // Logs after the lock is released, so logging never holds up the worker.
    if (message.purpose == MailPurpose::Alert)
        LogAlertMailFailure("too many alert emails waiting, this one was not sent: " + message.subject);
    return false;
}

void MailWorker::WaitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stopping_ || (queue_.empty() && !busy_); });
}

std::size_t MailWorker::Finish() { return Finish(options_.exitGrace); }

std::size_t MailWorker::Finish(std::chrono::milliseconds grace)
{
    {
        std::unique_lock lock(mutex_);
        if (finished_) return 0;
        finished_ = true;
        // Ends early on a drained queue or on Abandon; stopping_ is set afterwards even if
        // messages remain.
        idle_.wait_for(lock, grace, [this] { return abandoned_ || (queue_.empty() && !busy_); });
        stopping_ = true;
    }
    cancel_.request_stop();
    wake_.notify_all();
    thread_.join();
    // The worker has been joined, so the queue is read here without the lock.
    const std::size_t unsent = queue_.size() + lostInFlight_;
    queue_.clear();
    if (unsent != 0)
        LogAlertMailFailure("the program ended before " + std::to_string(unsent) +
                            (unsent == 1 ? " email was sent" : " emails were sent"));
    return unsent;
}

void MailWorker::Abandon()
{
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    idle_.notify_all();
}

void MailWorker::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        MailMessage message = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        const MailSendResult result = SendWithRetries(message, lock);
        // A send that fails because of stopping is counted instead of logged, so Finish writes a
        // single line for every unsent message.
        if (!result && stopping_) {
            lostInFlight_ = 1;  // counted by Finish with the rest
        } else if (!result && message.purpose == MailPurpose::Alert) {
            LogAlertMailFailure(result.error);
        }
        busy_ = false;
        idle_.notify_all();
    }
    idle_.notify_all();
}

MailSendResult MailWorker::SendWithRetries(const MailMessage& message, std::unique_lock<std::mutex>& lock)
{
    MailSendResult result;
    for (int attempt = 1; attempt <= options_.attempts; ++attempt) {
        // The mutex is released for the send and taken back before any flag is read.
        lock.unlock();
        result = sender_(message, cancel_.get_token());
        lock.lock();
        if (result || stopping_) return result;
        if (attempt < options_.attempts) {
            WriteDebug(LOG_GENERAL, "Email send attempt %d of %d failed: %s", attempt, options_.attempts,
                       result.error.c_str());
            // Woken early only to stop.
            wake_.wait_for(lock, options_.retryDelay, [this] { return stopping_; });
            // The wait returns early only when stopping_ is set; a Submit notification re-checks
            // the predicate and keeps waiting.
            if (stopping_) return result;
        }
    }
    return result;
}

}  // namespace qm
