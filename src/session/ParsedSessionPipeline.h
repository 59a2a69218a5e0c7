#pragma once
// A poll's session list parsed on one thread and tracked on another. Parsing a line needs
// nothing of the tracked sessions and tracking needs nothing of the text, so on a firewall
// with a million sessions the two run side by side. Parsed sessions pass in batches with a
// few batches in flight: the parse runs at most that far ahead, and the memory stays small.
// Tracking stays on the calling thread, in the order the sessions were parsed, so its
// outcome is exactly that of parsing and tracking one session after the other.

#include "session/SessionRecord.h"

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace qm {

struct ParsedSession {
    SessionRecord record;
    bool mayStartSession = true;  // false: it only updates a session tracked already
};

class ParsedSessionBatches;

// Where the parse hands its sessions.
class ParsedSessionSink {
public:
    // The parsed session is copied. May wait while every batch is being tracked.
    void Add(const SessionRecord& record, bool mayStartSession);

private:
    friend class ParsedSessionBatches;
    explicit ParsedSessionSink(ParsedSessionBatches& batches) : batches_(batches) {}

    ParsedSessionBatches& batches_;
    std::vector<ParsedSession>* batch_ = nullptr;  // being filled
};

// Runs parse on a thread of its own while track is called here with each batch it parsed,
// in order. Without onOwnThread (a list too short to be worth a thread), or when no thread
// can be had, the two take turns on this thread instead. beforeTracking, when given, runs
// here before the first batch is tracked (even when there is none), while the parse is
// already under way. An exception of any ends them all and is thrown here once the parse
// has ended.
void RunParsedSessionPipeline(const std::function<void(ParsedSessionSink&)>& parse,
                              const std::function<void(std::span<ParsedSession>)>& track, bool onOwnThread = true,
                              const std::function<void()>& beforeTracking = {});

}  // namespace qm
