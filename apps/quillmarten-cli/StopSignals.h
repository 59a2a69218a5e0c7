#pragma once
// SIGINT and SIGTERM for a command that runs until it is told to stop: blocked in every
// thread (construct it before any thread starts) and taken by one watcher thread, which
// hands each one, counted, to the command.

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace qm::cli {

class StopSignals {
public:
    // count: 1 for the first signal, 2 for the second, ...
    using Handler = std::function<void(int count)>;

    StopSignals();
    // Stops the watcher; the signals stay blocked.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Starts the watcher; handler runs on its thread.
    void Watch(Handler handler);
    // Stops the watcher, so that the handler is not called any more.
    void Close();

private:
    sigset_t signals_{};
    std::atomic<bool> closing_{false};
    std::thread watcher_;
};

}  // namespace qm::cli
