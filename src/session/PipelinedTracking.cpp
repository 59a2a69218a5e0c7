#include "session/PipelinedTracking.h"

#include "session/ParseProgress.h"

namespace qm {

void TrackWhileParsing(CUnitData& data, const PollContext& context, const CaptureLineReader& reader,
                       const std::function<void(ParsedSessionSink&)>& parse)
{
    ParseProgress progress(context.observer, context.previousDisplayTotal);
    std::int32_t tracked = 0;
    const auto track = [&](std::span<ParsedSession> batch) {
        progress.OnRecordStart(tracked);
        data.TrackParsedSessions(batch, context);
        tracked += static_cast<std::int32_t>(batch.size());
    };
    // The live list is made ready for the poll while the first sessions are being parsed.
    RunParsedSessionPipeline(parse, track, reader.ReadsAhead(), [&data] { data.BeginPoll(); });
}

}  // namespace qm
