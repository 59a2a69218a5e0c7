// The two Cisco connection-table parsers: one poll's lines into tracked sessions.

#include "session/AddressNameResolver.h"
#include "session/CiscoConnectionLine.h"
#include "session/CiscoContinuationReader.h"
#include "session/CiscoParser.h"
#include "session/PipelinedTracking.h"
#include "session/TextScan.h"
#include "session/SessionEngineObserver.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

namespace qm {

namespace {

constexpr const char* kCaptureMissingText = " Capture file missing";
constexpr const char* kNoListingText = " Capture file unreadable";
constexpr const char* kVersion8ProblemEvent = "ParsingProblemWithVersion8Session";

// A capture that cannot be read is a failed poll: the live list stays as it was.
PollParseResult FailUnreadable(const PollContext& context, const char* what)
{
    WriteDebug(LOG_GENERAL, "Error opening file: %s", what);
    if (context.observer != nullptr) context.observer->SetPane2Text(kCaptureMissingText);
    return {PollOutcome::CaptureUnreadable, 0};
}

// The live list's poll begins with the tracking (TrackWhileParsing).
void BeginSessionParse(const PollContext& context)
{
    if (context.names != nullptr) context.names->ResetCurrentlyActive();
}

// What a parse met that is not one session: told once per poll, not once per line.
struct LineTally {
    std::int32_t recognised = 0;       // lines of a connection listing, sessions or not
    std::int32_t countsUnreadable = 0;  // byte count given but no number within 64 bits
    std::int32_t countsMissing = 0;     // no byte count at all
    std::int32_t portsOutOfRange = 0;   // malformed: skipped
    std::int32_t addressesUnreadable = 0;  // malformed: skipped

    // A malformed line is counted and skipped; true when the line is one.
    bool Malformed(const CiscoLineOutcome& outcome)
    {
        if (outcome.portOutOfRange)
            ++portsOutOfRange;
        else if (outcome.addressUnreadable)
            ++addressesUnreadable;
        else
            return false;
        return true;
    }

    void Note(const CiscoLineOutcome& outcome, const SessionRecord& record)
    {
        if (outcome.countNotANumber)
            ++countsUnreadable;
        else if (record.countsUnread != 0)
            ++countsMissing;
    }

    void Log(const char* parser) const
    {
        if (portsOutOfRange > 0)
            WriteDebug(LOG_GENERAL, "%s: %d connection lines with a port outside 0-65535 skipped", parser,
                       static_cast<int>(portsOutOfRange));
        if (addressesUnreadable > 0)
            WriteDebug(LOG_GENERAL,
                       "%s: %d connection lines with an address that is no IPv4 or IPv6 address nor a configured "
                       "name skipped",
                       parser, static_cast<int>(addressesUnreadable));
        if (countsUnreadable > 0)
            WriteDebug(LOG_GENERAL, "%s: %d connection lines with a byte count that is no number within 64 bits",
                       parser, static_cast<int>(countsUnreadable));
        if (countsMissing > 0)
            WriteDebug(LOG_DETAIL, "%s: %d connection lines without a byte count", parser,
                       static_cast<int>(countsMissing));
    }
};

// Lines every connection listing has besides its connections: the echo of the command and
// the "12 in use, 140 most used" header. A capture with none of them and no connection is
// not a listing of an idle firewall but junk.
bool IsListingLine(std::string_view line)
{
    return Contains(line, "show conn") || Contains(line, " in use, ") || Contains(line, " most used");
}

// The end of a parse that tracked every line it read; a capture without a single line of
// a listing fails the poll instead, leaving the tracked sessions as they were.
PollParseResult EndSessionParse(CUnitData& data, const PollContext& context, std::int32_t count,
                                const LineTally& tally)
{
    if (tally.recognised == 0) {
        WriteDebug(LOG_GENERAL, "Capture file %s holds no connection listing: the poll failed", kPixConnectionFile);
        if (context.observer != nullptr) context.observer->SetPane2Text(kNoListingText);
        return {PollOutcome::NoListing, 0};
    }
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
// uses. A connection that may not start a tracked session (incomplete, or not read whole)
// still updates the one it matches; a line with a port outside 0-65535 is malformed and
// skipped.
PollParseResult ParsePIXSessions(CUnitData& data, CaptureLineReader& reader, PollContext& context,
                                 bool validateRawData)
{
    if (!reader.IsOpen()) return FailUnreadable(context, kPixConnectionFile);
    BeginSessionParse(context);
    const AddressNameResolver* names = context.names;
    std::int32_t count = 0;
    LineTally tally;
    const auto parse = [&](ParsedSessionSink& sink) {
        CiscoContinuationReader lines(reader);
        std::string_view line;
        while (lines.Next(line)) {
            const std::int32_t protocol = CiscoConnectionProtocol(line, false);
            if (protocol == 0) {
                if (IsListingLine(line)) ++tally.recognised;
                continue;
            }
            ++tally.recognised;
            if (validateRawData && !IsWellFormedOlderConnectionLine(line, protocol)) {
                LogLine("Possible session corruption:%.*s", line);
                continue;
            }
            SessionRecord record{};
            record.protocol = protocol;
            const CiscoLineOutcome outcome = ParseOlderConnectionLine(line, names, record);
            if (tally.Malformed(outcome)) continue;
            tally.Note(outcome, record);
            ++count;
            sink.Add(record, !outcome.incomplete);
        }
    };
    TrackWhileParsing(data, context, reader, parse);
    tally.Log("ProcessPIXSessions");
    return EndSessionParse(data, context, count, tally);
}

PollParseResult ParsePIXSessions8(CUnitData& data, CaptureLineReader& reader, PollContext& context)
{
    if (!reader.IsOpen()) return FailUnreadable(context, kPixConnectionFile);
    BeginSessionParse(context);
    const AddressNameResolver* names = context.names;
    std::int32_t count = 0;
    bool problemSeen = false;
    LineTally tally;
    const auto parse = [&](ParsedSessionSink& sink) {
        RecentMappedAddresses recent;
        std::string_view piece;
        while (reader.Next(piece)) {
            const std::string_view line = StripLineEnd(piece);
            const std::int32_t protocol = CiscoConnectionProtocol(line, true);
            if (protocol == 0) {
                if (IsListingLine(line)) ++tally.recognised;
                continue;
            }
            ++tally.recognised;
            SessionRecord record{};
            record.protocol = protocol;
            const CiscoLineOutcome outcome = ParseVersion8ConnectionLine(line, names, record, &recent);
            if (tally.Malformed(outcome)) continue;
            ++count;
            sink.Add(record, !outcome.incomplete && outcome.problemCode == 0);
            if (outcome.problemCode != 0) {
                WriteDebug(LOG_GENERAL, "Parsing problem with version 8+ session, ref[%d]: %.*s", outcome.problemCode,
                           static_cast<int>(line.size()), line.data());
                problemSeen = true;
            } else {
                tally.Note(outcome, record);
            }
        }
    };
    TrackWhileParsing(data, context, reader, parse);
    if (problemSeen) AddToHTTPLog(kVersion8ProblemEvent);
    tally.Log("ProcessPIXSessions8");
    return EndSessionParse(data, context, count, tally);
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
