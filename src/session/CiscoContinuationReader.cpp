#include "session/CiscoContinuationReader.h"

#include "session/TextScan.h"

namespace qm {

namespace {
constexpr std::string_view kContinuation = " FLAGS - ";
}

bool CiscoContinuationReader::ReadAhead()
{
    std::string_view piece;
    if (!reader_.Next(piece)) return false;
    ahead_.assign(CollapseBlankRuns(StripLineEnd(piece), scratch_));
    haveAhead_ = true;
    return true;
}

bool CiscoContinuationReader::Next(std::string_view& line)
{
    if (!haveAhead_ && !ReadAhead()) return false;
    line_.swap(ahead_);
    haveAhead_ = false;

    if (ReadAhead() && std::string_view(ahead_).starts_with(kContinuation)) {
        // The continuation's leading blank is dropped when the line already ends in one, so
        // the flags keyword always stands as a word of its own.
        std::string_view continuation = ahead_;
        if (!line_.empty() && line_.back() == ' ') continuation.remove_prefix(1);
        line_.append(continuation);
        haveAhead_ = false;
    }
    line = line_;
    return true;
}

}  // namespace qm
