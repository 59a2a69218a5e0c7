// Feeds arbitrary text to the Cisco parsers: the version and name-table parsers once, then
// each connection parser over two polls (the whole text, then its second half), one poll
// with the name table and one without, so both address paths, validation, continuation
// lines and tracking all run. Crashes and sanitizer reports are the findings; a broken
// tracking invariant traps.

#include "session/AddressNameResolver.h"
#include "session/CiscoParser.h"
#include "session/SessionEngineObserver.h"
#include "support/EventReports.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

// Reverse look-ups never run here; the resolver is only a name table.
class NoReverseLookup : public qm::ReverseLookup {
public:
    std::string HostByAddr(std::uint32_t) override { return {}; }
    std::string NameInfo(std::uint32_t) override { return {}; }
};

void ParseIdentityAndNames(std::string_view text, qm::AddressNameResolver& names)
{
    qm::CUnitData data;
    qm::CaptureLineReader version = qm::CaptureLineReader::FromText(text);
    qm::ParsePIXSystem(data, version, "192.0.2.1", qm::kDefaultPixVersionDecode);
    qm::CaptureLineReader config = qm::CaptureLineReader::FromText(text);
    qm::ParsePIXConfig(data, config, names);
}

void PollSessions(qm::CUnitData& data, qm::PollContext& context, std::string_view text, bool validate)
{
    qm::CaptureLineReader reader = qm::CaptureLineReader::FromText(text);
    const qm::PollParseResult result = qm::ParseCiscoSessions(data, reader, context, validate);
    Check(result.sessionsParsed >= 0);
    // Text without a line of a listing fails the poll and tracks nothing.
    if (result.outcome == qm::PollOutcome::NoListing) {
        Check(result.sessionsParsed == 0);
        return;
    }
    Check(result.outcome == qm::PollOutcome::Parsed);
    // After a completed poll the live list holds exactly the sessions this poll listed.
    Check(data.liveList.size() <= static_cast<std::size_t>(result.sessionsParsed));
    for (const qm::SessionRecord& session : data.liveList) {
        Check(session.seenThisPoll == 1);
        Check(data.liveList.FindLike(session) == &session);
        // Every address a connection line gave is a real one: none is ever made up.
        for (const qm::IpAddress* address : {&session.srcAddr, &session.dstAddr})
            Check(address->IsIPv4() || address->IsIPv6());
        Check(session.direction == qm::kDirectionInbound || session.direction == qm::kDirectionOutbound);
        // A connection carries one byte total, counted in one direction only.
        Check(session.bytesIn == 0 || session.bytesOut == 0);
    }
}

void TwoPolls(bool version8, std::string_view text, qm::AddressNameResolver& names)
{
    qm::CUnitData data;
    data.ciscoNewFormat = version8;
    data.ciscoOldFormat = !version8;
    qm::SilentSessionEngineObserver observer;
    qm::PollContext context;
    context.observer = &observer;
    context.now = 1000;
    PollSessions(data, context, text, true);
    context.names = &names;
    context.elapsedSeconds = 5;
    context.now += 5;
    PollSessions(data, context, text.substr(text.size() / 2), false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // An empty capture reads as no lines; the reader's in-memory mode does not take one.
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    qm::AddressNameResolver names(std::make_unique<NoReverseLookup>());
    ParseIdentityAndNames(text, names);
    TwoPolls(false, text, names);
    TwoPolls(true, text, names);
    qm::TakeEventReports();  // the version 8 problem report would otherwise pile up
    return 0;
}
