#pragma once
// Everything one parse needs beyond the session table itself.

#include <cstdint>

namespace qm {

class AddressNameResolver;
class PollRecordSink;
class SessionEngineObserver;

struct PollContext {
    std::uint64_t elapsedSeconds = 1;  // since the previous poll; never 0
    std::int64_t now = 0;              // calendar time of this poll, seconds since 1970
    bool cumTotalsReset = true;        // a new session's totals start at 0
    std::int32_t previousDisplayTotal = 0;  // session total of the previous display, for progress
    SessionEngineObserver* observer = nullptr;
    AddressNameResolver* names = nullptr;
    PollRecordSink* recordSink = nullptr;
};

// How a session parse ended.
enum class PollOutcome {
    Parsed,             // the poll's sessions are tracked and handed to the record sink
    CaptureUnreadable,  // the capture file could not be opened: nothing was changed
    AccessDenied,       // the firewall refused the session command: nothing was changed
    NoListing,          // the capture holds no line of a session listing (junk): nothing was changed
};

struct PollParseResult {
    PollOutcome outcome = PollOutcome::Parsed;
    std::int32_t sessionsParsed = 0;  // blocks or lines that closed a session record

    bool Succeeded() const { return outcome == PollOutcome::Parsed; }
};

}  // namespace qm
