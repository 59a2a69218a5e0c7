#pragma once
// Parse progress for status pane 1: " Analyzing: %d%%" against the previous display's
// session total, or " Cnvt Blk: %2d" with the count when there is none. Posted at most a few
// times a second, never once per session.

#include "session/SessionEngineObserver.h"

#include <chrono>
#include <cstdint>

namespace qm {

class ParseProgress {
public:
    ParseProgress(SessionEngineObserver* observer, std::int32_t previousTotal);

    // At every record start, with the number of records closed so far.
    void OnRecordStart(std::int32_t count);

private:
    void Post(std::int32_t count);

    SessionEngineObserver* observer_;
    std::int32_t previousTotal_;
    std::chrono::steady_clock::time_point lastPost_{};
    bool posted_ = false;
};

}  // namespace qm
