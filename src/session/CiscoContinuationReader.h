#pragma once
// Lines of an older-format Cisco connection table. Such a unit may print a connection's
// flags on a line of their own beginning " FLAGS - "; that line belongs to the connection
// above it, so every line is read with one line of look-ahead and a continuation is joined
// to it. Runs of blanks are made single blanks (padded columns), so the joined line is in
// the single-blank form the line parser reads.

#include <cstddef>
#include <string>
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
    // Reads one line into the look-ahead; false at the end of the input.
    bool ReadAhead();

    CaptureLineReader& reader_;
    std::string line_;
    std::string ahead_;
    std::string scratch_;
    bool haveAhead_ = false;
};

}  // namespace qm
