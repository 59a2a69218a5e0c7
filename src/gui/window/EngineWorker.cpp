/*
 * Runs queued jobs one at a time on its own thread, in the order Run queued them. jobs_ and
 * running_ are shared under mutex_, and the thread releases the lock while a job runs, so Run and
 * Busy never wait for a job to finish.
 */
#include "gui/window/EngineWorker.h"

namespace qm::gui {

EngineWorker::EngineWorker() : thread_([this](std::stop_token stop) { Loop(stop); }) {}

EngineWorker::~EngineWorker()
{
    thread_.request_stop();
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void EngineWorker::Run(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

bool EngineWorker::Busy() const
{
    std::lock_guard lock(mutex_);
    return running_ || !jobs_.empty();
}

void EngineWorker::Loop(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Returns when a job is queued or a stop is requested; jobs still queued are taken even
        // after a stop, so the destructor lets the queue drain.
        wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping with nothing left to do
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
    }
}

}  // namespace qm::gui
