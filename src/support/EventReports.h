#pragma once
// The queue of short event reports ("ININotFound", "Exit=..."). Reports are queued here from
// any thread; the sender that delivers them drains the queue.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// Reports beyond this many waiting ones are dropped, so an unreachable web site cannot
// make the queue grow without bound.
inline constexpr std::size_t kMaxQueuedEventReports = 200;

void AddToHTTPLog(std::string event);
std::vector<std::string> TakeEventReports();
std::size_t QueuedEventReports();

// The exit report "Exit=%D-%H-%M-%S": whole days of the run, then hours, minutes and seconds
// within the day, each two digits.
std::string ExitEventText(std::int64_t runSeconds);

}  // namespace qm
