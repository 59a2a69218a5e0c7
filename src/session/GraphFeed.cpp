#include "session/GraphFeed.h"

#include "session/DisplaySummary.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace qm {

namespace {

std::uint64_t PairKey(std::int32_t port, std::int32_t protocol)
{
    // Sign-offset halves so the key's order is (port, protocol) order.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(port) ^ 0x80000000u) << 32 |
           (static_cast<std::uint32_t>(protocol) ^ 0x80000000u);
}

std::uint64_t PortKey(std::int32_t port, std::uint32_t sessionKey)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(port)) << 32 | sessionKey;
}

struct PairSums {
    std::uint64_t key = 0;
    PortRates rates;
    std::uint64_t espIkeIn = 0;  // part of the rates from ESP/IKE to the firewall itself
    std::uint64_t espIkeOut = 0;
};

// Drops the FTP data lines whose control and data sessions are both gone and whose points
// are all zero.
void RemoveStaleFtpLines(std::span<const SessionRecord> snapshot, GraphFeedResult& result)
{
    std::vector<GraphLine> stale;
    std::unordered_set<std::uint32_t> staleKeys;
    for (const GraphLine& line : result.lines.Lines()) {
        if (line.relatedPort != kFtpControlPort) continue;
        stale.push_back(line);
        staleKeys.insert(line.relatedKey);
    }
    if (stale.empty()) return;

    // Only the sessions of the lines' keys matter; a FortiGate gives every session a key.
    std::unordered_set<std::uint64_t> portsWithKey;
    for (const SessionRecord& session : snapshot)
        if (staleKeys.contains(session.sessionKey)) portsWithKey.insert(PortKey(session.dstPort, session.sessionKey));
    for (const GraphLine& line : stale) {
        if (portsWithKey.contains(PortKey(kFtpControlPort, line.relatedKey))) continue;
        if (portsWithKey.contains(PortKey(line.port, line.relatedKey))) continue;
        if (!line.allZero) continue;
        if (result.lines.RemoveLine(line.port)) result.removedLines.push_back(line.port);
    }
}

// Gives every data session of a plotted FTP control session a line of its own in the FTP
// colour, linked to port 21 under the control session's key.
void LinkFtpDataPorts(std::span<const SessionRecord> snapshot, GraphFeedResult& result)
{
    if (!result.lines.LineExists(kFtpControlPort, kProtocolTcp)) return;
    std::vector<std::uint32_t> controlKeys;  // in snapshot order
    std::unordered_set<std::uint32_t> controlKeySet;
    for (const SessionRecord& session : snapshot)
        if (session.sessionKey != 0 && session.dstPort == kFtpControlPort && controlKeySet.insert(session.sessionKey).second)
            controlKeys.push_back(session.sessionKey);
    if (controlKeys.empty()) return;

    std::unordered_map<std::uint32_t, std::vector<std::int32_t>> dataPortsByKey;
    for (const SessionRecord& session : snapshot)
        if (session.dstPort != kFtpControlPort && controlKeySet.contains(session.sessionKey))
            dataPortsByKey[session.sessionKey].push_back(session.dstPort);

    std::unordered_set<std::uint64_t> linked;  // (port, key) with a data line already
    for (const GraphLine& line : result.lines.Lines())
        if (line.relatedPort == kFtpControlPort) linked.insert(PortKey(line.port, line.relatedKey));
    const std::uint32_t colour = result.lines.LineColour(kFtpControlPort).value_or(0);
    for (const std::uint32_t key : controlKeys) {
        const auto data = dataPortsByKey.find(key);
        if (data == dataPortsByKey.end()) continue;
        for (const std::int32_t port : data->second) {
            if (!linked.insert(PortKey(port, key)).second) continue;
            // The new line itself carries the link, so a configured line for the same port
            // is never taken for a data line and removed later.
            GraphLine line;
            line.port = port;
            line.protocol = kProtocolTcp;
            line.colour = colour;
            line.relatedKey = key;
            line.relatedPort = kFtpControlPort;
            result.lines.AddLine(line);
            result.addedLines.push_back(line);
        }
    }
}

std::vector<PairSums> SumPerPortAndProtocol(std::span<const SessionRecord> snapshot, const MonitorEndpoint* hidden)
{
    std::vector<PairSums> sums;
    std::unordered_map<std::uint64_t, std::size_t> indexByKey;
    std::uint64_t lastKey = 0;
    std::size_t lastIndex = SIZE_MAX;
    for (const SessionRecord& session : snapshot) {
        if (hidden != nullptr && hidden->Matches(session)) continue;
        const std::uint64_t key = PairKey(session.dstPort, session.protocol);
        // Sessions of one service tend to come together; skip the lookup for a run.
        if (lastIndex == SIZE_MAX || key != lastKey) {
            const auto [entry, added] = indexByKey.try_emplace(key, sums.size());
            if (added) {
                PairSums pair;
                pair.key = key;
                pair.rates.port = session.dstPort;
                pair.rates.protocol = session.protocol;
                sums.push_back(pair);
            }
            lastKey = key;
            lastIndex = entry->second;
        }
        PairSums& pair = sums[lastIndex];
        pair.rates.rateIn = SummarySum(pair.rates.rateIn, session.rateIn);
        pair.rates.rateOut = SummarySum(pair.rates.rateOut, session.rateOut);
        if (IsFirewallEspIke(session)) {
            pair.espIkeIn = SummarySum(pair.espIkeIn, session.rateIn);
            pair.espIkeOut = SummarySum(pair.espIkeOut, session.rateOut);
        }
    }
    std::sort(sums.begin(), sums.end(), [](const PairSums& a, const PairSums& b) { return a.key < b.key; });
    return sums;
}

std::uint64_t Without(std::uint64_t rate, std::uint64_t part)
{
    return rate >= part ? rate - part : 0;  // a saturated sum may be below its part
}

void TakeIfBusier(TopPort& top, const PortRates& pair, std::uint64_t rate)
{
    if (rate > top.rate) top = {pair.port, pair.protocol, rate};
}

}  // namespace

GraphFeedResult FeedGraphsAndBandwidthAlerts(std::span<const SessionRecord> snapshot, const GraphFeedInput& input)
{
    GraphFeedResult result;
    if (input.lines != nullptr) result.lines = *input.lines;
    if (snapshot.empty()) return result;
    result.fed = true;
    // Almost always the first session answers.
    result.ratesKnown =
        std::any_of(snapshot.begin(), snapshot.end(), [](const SessionRecord& session) { return session.pollsSeen > 1; });

    if (input.ftpFixup) {
        RemoveStaleFtpLines(snapshot, result);
        LinkFtpDataPorts(snapshot, result);
    }

    const std::vector<PairSums> sums =
        SumPerPortAndProtocol(snapshot, input.hide.monitorConnection ? &input.monitor : nullptr);
    const bool espIkeHidden = input.hide.ciscoEsp || input.hide.ciscoAny;
    result.ports.reserve(sums.size());
    for (const PairSums& pair : sums) {
        const PortRates& rates = pair.rates;
        result.ports.push_back(rates);
        result.totalIn = SummarySum(result.totalIn, Without(rates.rateIn, pair.espIkeIn));
        result.totalOut = SummarySum(result.totalOut, Without(rates.rateOut, pair.espIkeOut));
        TakeIfBusier(result.top.in, rates, espIkeHidden ? Without(rates.rateIn, pair.espIkeIn) : rates.rateIn);
        TakeIfBusier(result.top.out, rates, espIkeHidden ? Without(rates.rateOut, pair.espIkeOut) : rates.rateOut);
        if (result.lines.LineExists(rates.port, rates.protocol))
            result.pushes.push_back({rates.port, rates.protocol, rates.rateIn, rates.rateOut});
    }
    result.pushes.push_back({kTopPortLine, 0, result.top.in.rate, result.top.out.rate});
    result.pushes.push_back({kTotalLine, 0, result.totalIn, result.totalOut});
    return result;
}

}  // namespace qm
