#pragma once
// Tracking a poll's sessions while they are parsed: the session parsers hand their parsed
// sessions to a sink on a thread of their own, and they are tracked on the calling one.

#include "session/CaptureLineReader.h"
#include "session/CUnitData.h"
#include "session/ParsedSessionPipeline.h"
#include "session/PollContext.h"

#include <functional>

namespace qm {

// Runs parse, tracking what it hands over against data's live list here, in order, with
// the progress shown as it goes; the live list's poll is begun (BeginPoll) here too, while
// the parse starts. parse must touch nothing of data but what stays unchanged
// during the poll (the interface table, the identity). It runs on a thread of its own when
// reader, which it reads, holds more than a block (a short capture is not worth one).
void TrackWhileParsing(CUnitData& data, const PollContext& context, const CaptureLineReader& reader,
                       const std::function<void(ParsedSessionSink&)>& parse);

}  // namespace qm
