#pragma once
// Lines of an older-format Cisco connection table. Such a unit may print a connection's
// flags on a line of their own beginning " FLAGS - "; that line belongs to the connection
// above it, so every line is read with one line of look-ahead and a continuation is joined
// to it. The joined line lives in a buffer of its own, large enough for two full reads, so
// no line can overflow it.

#include <array>
#include <cstddef>
#include <string_view>

#include "session/CaptureLineReader.h"

namespace qm {

class CiscoContinuationReader {
public:
    explicit CiscoContinuationReader(CaptureLineReader& reader) : reader_(reader) {}

    // The next line without its line end, with a following continuation joined to it. The
    // view stays valid until the next call.
    bool Next(std::string_view& line);

private:
    // Reads one piece into the look-ahead buffer; false at the end of the input.
    bool ReadAhead();

    CaptureLineReader& reader_;
    std::array<char, 2 * kLongestPiece> line_{};
    std::array<char, kLongestPiece> ahead_{};
    std::size_t aheadLength_ = 0;
    bool haveAhead_ = false;
};

}  // namespace qm
