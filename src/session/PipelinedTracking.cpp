#include "session/PipelinedTracking.h"

#include "session/ParseProgress.h"

namespace qm {

void TrackWhileParsing(CUnitData& data, const PollContext& context,
                       const std::function<void(ParsedSessionSink&)>& parse)
{
    ParseProgress progress(context.observer, context.previousDisplayTotal);
    std::int32_t tracked = 0;
    RunParsedSessionPipeline(parse, [&](std::span<ParsedSession> batch) {
        progress.OnRecordStart(tracked);
        data.TrackParsedSessions(batch, context);
        tracked += static_cast<std::int32_t>(batch.size());
    });
}

}  // namespace qm
