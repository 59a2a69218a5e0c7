#pragma once
// One thread for the engine calls that may block (Connect waits for the login, Exit for the
// threads to stop), so the window's thread never does. Jobs run one at a time in the order
// given; a job reports back by posting to the window.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qm::gui {

class EngineWorker {
public:
    EngineWorker();
    // Runs the jobs still queued, then stops.
    ~EngineWorker();
    EngineWorker(const EngineWorker&) = delete;
    EngineWorker& operator=(const EngineWorker&) = delete;

    void Run(std::function<void()> job);
    // A job runs or waits.
    bool Busy() const;

private:
    void Loop(std::stop_token stop);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    std::jthread thread_;  // last: starts once the rest is ready
};

}  // namespace qm::gui
