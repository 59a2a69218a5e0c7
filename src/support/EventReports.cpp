/*
 * Keeps one process-wide, mutex-guarded queue of event report strings. AddToHTTPLog appends up to
 * the cap, and TakeEventReports moves every waiting report out in arrival order and empties the
 * queue.
 */
#include "support/EventReports.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace qm {

namespace {
struct EventQueue {
    std::mutex mutex;
    std::deque<std::string> events;
};

EventQueue& Queue()
{
    // Built on first use; C++ makes that initialisation thread-safe.
    static EventQueue queue;
    return queue;
}
}  // namespace

void AddToHTTPLog(std::string event)
{
    EventQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    // Once 200 reports are waiting, new ones are dropped silently; the older ones stay.
    if (queue.events.size() < kMaxQueuedEventReports) queue.events.push_back(std::move(event));
}

std::vector<std::string> TakeEventReports()
{
    EventQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    std::vector<std::string> taken(std::make_move_iterator(queue.events.begin()),
                                   std::make_move_iterator(queue.events.end()));
    queue.events.clear();
    return taken;
}

std::size_t QueuedEventReports()
{
    EventQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    return queue.events.size();
}

std::string ExitEventText(std::int64_t runSeconds)
{
    const long long seconds = runSeconds < 0 ? 0 : static_cast<long long>(runSeconds);
    char text[64];
    // 90061 seconds gives "Exit=1-01-01-01". Days are not padded, and a negative run counts as 0.
    std::snprintf(text, sizeof text, "Exit=%lld-%02lld-%02lld-%02lld", seconds / 86400, seconds / 3600 % 24,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace qm
