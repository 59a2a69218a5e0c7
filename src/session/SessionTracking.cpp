// Turning successive polls of a session's counters into rates, totals and states.

#include "session/CUnitData.h"
#include "session/ParsedSessionPipeline.h"
#include "session/PollRecordSink.h"
#include "support/HarrowUtils.h"

#include <cinttypes>

namespace qm {

namespace {

// The inbound or outbound half of a session: counter, rate, the baseline of its total and
// the time its counter went unread.
struct Direction {
    std::uint64_t SessionRecord::*bytes;
    std::uint64_t SessionRecord::*rate;
    std::uint64_t SessionRecord::*base;
    std::uint32_t SessionRecord::*unreadSeconds;
    std::uint8_t unreadBit;
    const char* name;
};

constexpr Direction kInbound{&SessionRecord::bytesIn,         &SessionRecord::rateIn, &SessionRecord::baseIn,
                             &SessionRecord::unreadSecondsIn, kInCountUnread,         "iRecvDiff"};
constexpr Direction kOutbound{&SessionRecord::bytesOut,         &SessionRecord::rateOut, &SessionRecord::baseOut,
                              &SessionRecord::unreadSecondsOut, kOutCountUnread,         "iSentDiff"};

std::uint32_t AddSeconds(std::uint32_t seconds, std::uint64_t more)
{
    const std::uint64_t sum = seconds + more;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
}

void UpdateCounter(SessionRecord& live, const SessionRecord& parsed, const Direction& d, std::uint64_t elapsed,
                   bool suppressRates, bool cumTotalsReset)
{
    if ((parsed.countsUnread & d.unreadBit) != 0) {
        // Nothing was read: the counter, its rate and its total stay; the time since the last
        // reading goes on, so the next reading's growth is spread over all of it.
        if ((live.countsUnread & d.unreadBit) == 0) live.*d.unreadSeconds = AddSeconds(live.*d.unreadSeconds, elapsed);
        return;
    }
    const std::uint64_t now = parsed.*d.bytes;
    if ((live.countsUnread & d.unreadBit) != 0) {
        // The first count read of a session that started unread: it counts as a first sighting.
        live.countsUnread &= static_cast<std::uint8_t>(~d.unreadBit);
        live.*d.base = cumTotalsReset ? now : 0;
        live.*d.bytes = now;
        live.*d.rate = 0;
        live.*d.unreadSeconds = 0;
        return;
    }
    const std::uint64_t before = live.*d.bytes;
    const std::uint64_t span = elapsed + live.*d.unreadSeconds;
    live.*d.unreadSeconds = 0;
    if (now >= before) {
        live.*d.rate = suppressRates ? 0 : (now - before) / span;
    } else {
        // The firewall's counter went back (reset, or a recycled identity): no rate for this
        // poll, and the baseline moves with the counter so the total neither drops nor wraps.
        WriteDebug(LOG_DETAIL, "SessStill Active %s %u-%u %d-%d %s-%s %d-%d %s-%s %d-%d", d.name,
                   static_cast<unsigned>(now & 0xFFFFFFFFu), static_cast<unsigned>(now >> 32),
                   static_cast<int>(before & 0xFFFFFFFFu), static_cast<int>(before >> 32),
                   FormatAddress(parsed.dstAddr).CString(), FormatAddress(live.dstAddr).CString(), parsed.dstPort,
                   live.dstPort, FormatAddress(parsed.srcAddr).CString(), FormatAddress(live.srcAddr).CString(),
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

bool CUnitData::FindAndUpdateSession(const SessionRecord& parsed, const PollContext& context)
{
    SessionRecord* live = liveList.FindLike(parsed);
    if (live == nullptr) return false;
    // A session listed twice in one poll keeps what its first sighting gave it.
    if (live->seenThisPoll == 1) return true;
    ++live->pollsSeen;
    live->seenThisPoll = 1;
    const std::uint64_t elapsed = context.elapsedSeconds == 0 ? 1 : context.elapsedSeconds;
    const bool suppress = suppressRates;
    UpdateCounter(*live, parsed, kInbound, elapsed, suppress, context.cumTotalsReset);
    UpdateCounter(*live, parsed, kOutbound, elapsed, suppress, context.cumTotalsReset);
    if (live->expire > parsed.expire) live->expiring = 1;
    live->expire = parsed.expire;
    return true;
}

bool CUnitData::TrackParsedSession(SessionRecord& parsed, const PollContext& context)
{
    if (FindAndUpdateSession(parsed, context)) return false;
    parsed.pollsSeen = 1;
    parsed.seenThisPoll = 1;
    parsed.sessionCount = 1;  // a tracked session stands for itself in exports and records
    parsed.firstSeen = context.now;
    parsed.baseOut = context.cumTotalsReset ? parsed.bytesOut : 0;
    parsed.baseIn = context.cumTotalsReset ? parsed.bytesIn : 0;
    parsed.rateIn = 0;
    parsed.rateOut = 0;
    parsed.unreadSecondsIn = 0;
    parsed.unreadSecondsOut = 0;
    // countsUnread stays: the counters the line could not give are read for the first time later.
    InsertSession(parsed);
    return true;
}

void CUnitData::TrackParsedSessions(std::span<ParsedSession> batch, const PollContext& context)
{
    // Looking a session up in the index is a cache miss; started a few sessions ahead, the
    // misses overlap instead of following one another.
    constexpr std::size_t kFetchAhead = 8;
    for (std::size_t k = 0; k < batch.size(); ++k) {
        if (k + kFetchAhead < batch.size()) liveList.PrefetchFind(batch[k + kFetchAhead].record);
        ParsedSession& parsed = batch[k];
        if (parsed.mayStartSession)
            TrackParsedSession(parsed.record, context);
        else
            FindAndUpdateSession(parsed.record, context);
    }
}

void CUnitData::RemoveInactiveSessions(PollRecordSink* sink)
{
    // The sessions gone first: whether the record must carry IPv6 addresses depends on
    // those that stay.
    liveList.RemoveIf([](const SessionRecord& session) { return session.seenThisPoll != 1; });
    const bool recording = sink != nullptr && sink->BeginPollRecord(*this);
    if (recording)
        for (const SessionRecord& session : liveList) sink->AddSession(session);
    if (recording) sink->EndPollRecord(*this);
}

}  // namespace qm
