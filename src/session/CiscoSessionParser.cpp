// The two Cisco connection-table parsers: one poll's lines into tracked sessions.

#include "session/AddressNameResolver.h"
#include "session/CiscoConnectionLine.h"
#include "session/CiscoContinuationReader.h"
#include "session/CiscoParser.h"
#include "session/PipelinedTracking.h"
#include "session/SessionEngineObserver.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

namespace qm {

namespace {

constexpr const char* kCaptureMissingText = " Capture file missing";
constexpr const char* kVersion8ProblemEvent = "ParsingProblemWithVersion8Session";

// A capture that cannot be read is a failed poll: the live list stays as it was.
PollParseResult FailUnreadable(const PollContext& context, const char* what)
{
    WriteDebug(LOG_GENERAL, "Error opening file: %s", what);
    if (context.observer != nullptr) context.observer->SetPane2Text(kCaptureMissingText);
    return {PollOutcome::CaptureUnreadable, 0};
}

void BeginSessionParse(CUnitData& data, const PollContext& context)
{
    data.BeginPoll();
    if (context.names != nullptr) context.names->ResetCurrentlyActive();
}

PollParseResult EndSessionParse(CUnitData& data, const PollContext& context, std::int32_t count)
{
    data.suppressRates = false;
    if (context.observer != nullptr) context.observer->SetPane2Text("");
    data.RemoveInactiveSessions(context.recordSink);
    return {PollOutcome::Parsed, count};
}

void LogLine(const char* format, std::string_view line)
{
    WriteDebug(LOG_GENERAL, format, static_cast<int>(line.size()), line.data());
}

}  // namespace

// Parsing runs beside tracking (see TrackWhileParsing); the parse touches nothing tracking
// uses. A connection that may
// not start a tracked session (incomplete, or not read whole) still updates the one it
// matches.
PollParseResult ParsePIXSessions(CUnitData& data, CaptureLineReader& reader, PollContext& context,
                                 bool validateRawData)
{
    if (!reader.IsOpen()) return FailUnreadable(context, kPixConnectionFile);
    BeginSessionParse(data, context);
    const AddressNameResolver* names = context.names;
    std::int32_t count = 0;
    const auto parse = [&](ParsedSessionSink& sink) {
        CiscoContinuationReader lines(reader);
        std::string_view line;
        while (lines.Next(line)) {
            const std::int32_t protocol = CiscoConnectionProtocol(line, false);
            if (protocol == 0) continue;
            if (validateRawData && !IsWellFormedOlderConnectionLine(line, protocol)) {
                LogLine("Possible session corruption:%.*s", line);
                continue;
            }
            SessionRecord record{};
            record.protocol = protocol;
            const CiscoLineOutcome outcome = ParseOlderConnectionLine(line, names, record);
            ++count;
            sink.Add(record, !outcome.incomplete);
        }
    };
    TrackWhileParsing(data, context, reader, parse);
    return EndSessionParse(data, context, count);
}

PollParseResult ParsePIXSessions8(CUnitData& data, CaptureLineReader& reader, PollContext& context)
{
    if (!reader.IsOpen()) return FailUnreadable(context, kPixConnectionFile);
    BeginSessionParse(data, context);
    const AddressNameResolver* names = context.names;
    std::int32_t count = 0;
    bool problemSeen = false;
    const auto parse = [&](ParsedSessionSink& sink) {
        std::string_view piece;
        while (reader.Next(piece)) {
            if (FilledLineBuffer(piece)) {
                WriteDebug(LOG_DETAIL, "ProcessPIXSessions line buffer full %i char",
                           static_cast<int>(kLineBufferSize));
            }
            const std::string_view line = StripLineEnd(piece);
            const std::int32_t protocol = CiscoConnectionProtocol(line, true);
            if (protocol == 0) continue;
            SessionRecord record{};
            record.protocol = protocol;
            const CiscoLineOutcome outcome = ParseVersion8ConnectionLine(line, names, record);
            ++count;
            sink.Add(record, !outcome.incomplete && outcome.problemCode == 0);
            if (outcome.problemCode != 0) {
                WriteDebug(LOG_GENERAL, "Parsing problem with version 8+ session, ref[%d]: %.*s", outcome.problemCode,
                           static_cast<int>(line.size()), line.data());
                problemSeen = true;
            }
        }
    };
    TrackWhileParsing(data, context, reader, parse);
    if (problemSeen) AddToHTTPLog(kVersion8ProblemEvent);
    return EndSessionParse(data, context, count);
}

PollParseResult ProcessPIXSessions(CUnitData& data, const CaptureLocation& location, PollContext& context,
                                   bool validateRawData)
{
    const std::filesystem::path path = location.PathOf(kPixConnectionFile);
    CaptureLineReader reader(path);
    if (!reader.IsOpen()) return FailUnreadable(context, path.c_str());
    return ParsePIXSessions(data, reader, context, validateRawData);
}

PollParseResult ProcessPIXSessions8(CUnitData& data, const CaptureLocation& location, PollContext& context)
{
    const std::filesystem::path path = location.PathOf(kPixConnectionFile);
    CaptureLineReader reader(path);
    if (!reader.IsOpen()) return FailUnreadable(context, path.c_str());
    return ParsePIXSessions8(data, reader, context);
}

}  // namespace qm
