// Turning successive polls of a session's counters into rates, totals and states.

#include "session/CUnitData.h"
#include "session/ParsedSessionPipeline.h"
#include "session/PollRecordSink.h"
#include "support/HarrowUtils.h"

#include <cinttypes>

namespace qm {

namespace {

// The inbound or outbound half of a session: counter, rate and the baseline of its total.
struct Direction {
    std::uint64_t SessionRecord::*bytes;
    std::uint64_t SessionRecord::*rate;
    std::uint64_t SessionRecord::*base;
    const char* name;
};

constexpr Direction kInbound{&SessionRecord::bytesIn, &SessionRecord::rateIn, &SessionRecord::baseIn, "iRecvDiff"};
constexpr Direction kOutbound{&SessionRecord::bytesOut, &SessionRecord::rateOut, &SessionRecord::baseOut,
                              "iSentDiff"};

void UpdateCounter(SessionRecord& live, const SessionRecord& parsed, const Direction& d, std::uint64_t elapsed,
                   bool suppressRates)
{
    const std::uint64_t now = parsed.*d.bytes;
    const std::uint64_t before = live.*d.bytes;
    if (now >= before) {
        live.*d.rate = suppressRates ? 0 : (now - before) / elapsed;
    } else {
        // The firewall's counter went back (reset, or a recycled identity): no rate for this
        // poll, and the baseline moves with the counter so the total neither drops nor wraps.
        WriteDebug(LOG_DETAIL, "SessStill Active %s %u-%u %d-%d %s-%s %d-%d %s-%s %d-%d", d.name,
                   static_cast<unsigned>(now & 0xFFFFFFFFu), static_cast<unsigned>(now >> 32),
                   static_cast<int>(before & 0xFFFFFFFFu), static_cast<int>(before >> 32), parsed.dstAddrText,
                   live.dstAddrText, parsed.dstPort, live.dstPort, parsed.srcAddrText, live.srcAddrText,
                   parsed.srcPort, live.srcPort);
        const std::uint64_t total = before - live.*d.base;
        live.*d.base = now - total;  // modular: now - base == total
        live.*d.rate = 0;
    }
    live.*d.bytes = now;
}

}  // namespace

void CUnitData::BeginPoll()
{
    liveList.ForEachUnordered([](SessionRecord& session) {
        session.seenThisPoll = 0;
        session.expiring = 0;
        session.plainFortiGate = 0;
    });
}

bool CUnitData::FindAndUpdateSession(const SessionRecord& parsed, std::uint64_t elapsedSeconds)
{
    SessionRecord* live = FindLiveSession(IdentityOf(parsed));
    if (live == nullptr) return false;
    // A session listed twice in one poll keeps what its first sighting gave it.
    if (live->seenThisPoll == 1) return true;
    ++live->pollsSeen;
    live->seenThisPoll = 1;
    const std::uint64_t elapsed = elapsedSeconds == 0 ? 1 : elapsedSeconds;
    const bool suppress = suppressRates.load();
    UpdateCounter(*live, parsed, kInbound, elapsed, suppress);
    UpdateCounter(*live, parsed, kOutbound, elapsed, suppress);
    if (live->expire > parsed.expire) live->expiring = 1;
    live->expire = parsed.expire;
    return true;
}

bool CUnitData::TrackParsedSession(SessionRecord& parsed, const PollContext& context)
{
    if (FindAndUpdateSession(parsed, context.elapsedSeconds)) return false;
    parsed.pollsSeen = 1;
    parsed.seenThisPoll = 1;
    parsed.sessionCount = 1;  // a tracked session stands for itself in exports and records
    parsed.firstSeen = context.now;
    parsed.baseOut = context.cumTotalsReset ? parsed.bytesOut : 0;
    parsed.baseIn = context.cumTotalsReset ? parsed.bytesIn : 0;
    parsed.rateIn = 0;
    parsed.rateOut = 0;
    InsertSession(parsed);
    return true;
}

void CUnitData::TrackParsedSessions(std::span<ParsedSession> batch, const PollContext& context)
{
    // Looking a session up in the index is a cache miss; started a few sessions ahead, the
    // misses overlap instead of following one another.
    constexpr std::size_t kFetchAhead = 8;
    for (std::size_t k = 0; k < batch.size(); ++k) {
        if (k + kFetchAhead < batch.size()) liveList.PrefetchFind(IdentityOf(batch[k + kFetchAhead].record));
        ParsedSession& parsed = batch[k];
        if (parsed.mayStartSession)
            TrackParsedSession(parsed.record, context);
        else
            FindAndUpdateSession(parsed.record, context.elapsedSeconds);
    }
}

void CUnitData::RemoveInactiveSessions(PollRecordSink* sink)
{
    const bool recording = sink != nullptr && sink->BeginPollRecord(*this);
    liveList.RemoveIf([](const SessionRecord& session) { return session.seenThisPoll != 1; });
    if (recording)
        for (const auto& [identity, session] : liveList) sink->AddSession(session);
    if (recording) sink->EndPollRecord(*this);
}

}  // namespace qm
