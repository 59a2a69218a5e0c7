#include "StopSignals.h"

#include <pthread.h>

namespace qm::cli {

StopSignals::StopSignals()
{
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

StopSignals::~StopSignals() { Close(); }

void StopSignals::Close()
{
    if (!watcher_.joinable()) return;
    // The watcher waits only for these signals: one sent to it alone, marked as ours, ends it.
    closing_.store(true);
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
}

void StopSignals::Watch(Handler handler)
{
    watcher_ = std::thread([this, handler = std::move(handler)] {
        for (int count = 1;; ++count) {
            int received = 0;
            if (sigwait(&signals_, &received) != 0 || closing_.load()) return;
            handler(count);
        }
    });
}

}  // namespace qm::cli
