#include "session/CiscoContinuationReader.h"

#include "support/HarrowUtils.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {
constexpr std::string_view kContinuation = " FLAGS - ";
}

bool CiscoContinuationReader::ReadAhead()
{
    std::string_view piece;
    if (!reader_.Next(piece)) return false;
    if (FilledLineBuffer(piece)) {
        WriteDebug(LOG_DETAIL, "ProcessPIXSessions line buffer full %i char", static_cast<int>(kLineBufferSize));
    }
    aheadLength_ = piece.size();
    std::memcpy(ahead_.data(), piece.data(), aheadLength_);
    haveAhead_ = true;
    return true;
}

bool CiscoContinuationReader::Next(std::string_view& line)
{
    if (!haveAhead_ && !ReadAhead()) return false;
    const std::string_view current = StripLineEnd({ahead_.data(), aheadLength_});
    std::size_t length = current.size();
    std::memcpy(line_.data(), current.data(), length);
    haveAhead_ = false;

    if (ReadAhead() && std::string_view(ahead_.data(), aheadLength_).starts_with(kContinuation)) {
        // The continuation's leading blank is dropped when the line already ends in one, so
        // the flags keyword always stands as a word of its own.
        std::string_view continuation = StripLineEnd({ahead_.data(), aheadLength_});
        if (length > 0 && line_[length - 1] == ' ') continuation.remove_prefix(1);
        // Both reads are at most one piece long, so this never cuts; it only guards the buffer.
        const std::size_t copied = std::min(continuation.size(), line_.size() - length);
        std::memcpy(line_.data() + length, continuation.data(), copied);
        length += copied;
        haveAhead_ = false;
    }
    line = std::string_view(line_.data(), length);
    return true;
}

}  // namespace qm
