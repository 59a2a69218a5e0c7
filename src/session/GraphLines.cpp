/*
 * Keeps the inbound graph's line list with two indexes, one by packed (port, protocol) and one by
 * port, each pointing at the earliest matching line. Reindex rebuilds both whenever lines shift,
 * while AddLine extends them in place because appending moves no line. NoteInboundTraffic expects
 * one call per feed, so its counters count feeds.
 */
#include "session/GraphLines.h"

#include "session/SessionRecord.h"

#include <algorithm>

namespace qm {

GraphLineSet::GraphLineSet(std::vector<GraphLine> lines) : lines_(std::move(lines))
{
    Reindex();
}

GraphLineSet GraphLineSet::FromColourTable(const std::vector<SPortColour>& colours)
{
    std::vector<GraphLine> lines;
    lines.reserve(colours.size());
    for (const SPortColour& entry : colours) {
        GraphLine line;
        line.port = entry.port;
        line.protocol = entry.protocol;
        line.colour = entry.colour;
        lines.push_back(line);
    }
    return GraphLineSet(std::move(lines));
}

std::uint64_t GraphLineSet::PairKey(std::int32_t port, std::int32_t protocol)
{
    // The port fills the high 32 bits and the protocol the low 32, each through uint32 so a
    // negative value keeps its bits: (21, 6) gives 0x0000001500000006.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(port)) << 32 | static_cast<std::uint32_t>(protocol);
}

void GraphLineSet::Reindex()
{
    firstByPair_.clear();
    firstByPort_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // try_emplace keeps an existing entry, so with duplicates the first line's position wins.
        firstByPair_.try_emplace(PairKey(lines_[i].port, lines_[i].protocol), i);
        firstByPort_.try_emplace(lines_[i].port, i);
    }
}

bool GraphLineSet::LineExists(std::int32_t port, std::int32_t protocol) const
{
    return firstByPair_.contains(PairKey(port, protocol));
}

bool GraphLineSet::HasPort(std::int32_t port) const
{
    return firstByPort_.contains(port);
}

std::optional<std::uint32_t> GraphLineSet::PairColour(std::int32_t port, std::int32_t protocol) const
{
    const auto found = firstByPair_.find(PairKey(port, protocol));
    if (found == firstByPair_.end()) return std::nullopt;
    return lines_[found->second].colour;
}

std::optional<std::uint32_t> GraphLineSet::LineColour(std::int32_t port) const
{
    const auto found = firstByPort_.find(port);
    if (found == firstByPort_.end()) return std::nullopt;
    return lines_[found->second].colour;
}

bool GraphLineSet::RelatedLineExists(std::int32_t port, std::uint32_t relatedKey, std::int32_t relatedPort) const
{
    return std::any_of(lines_.begin(), lines_.end(), [&](const GraphLine& line) {
        return line.port == port && line.relatedKey == relatedKey && line.relatedPort == relatedPort;
    });
}

void GraphLineSet::AddLine(const GraphLine& line)
{
    lines_.push_back(line);
    // The appended line enters an index only where no earlier line already holds its pair or port.
    firstByPair_.try_emplace(PairKey(line.port, line.protocol), lines_.size() - 1);
    firstByPort_.try_emplace(line.port, lines_.size() - 1);
}

void GraphLineSet::NoteInboundTraffic(const std::unordered_set<std::int32_t>& portsWithTraffic,
                                      std::int32_t pointsShown)
{
    for (GraphLine& line : lines_) {
        if (portsWithTraffic.contains(line.port)) {
            line.feedsSinceTraffic = 0;
        } else if (line.feedsSinceTraffic < std::numeric_limits<std::int32_t>::max()) {
            ++line.feedsSinceTraffic;
        }
    }
    // AllZero asks about every line of a port.
    std::unordered_set<std::int32_t> recentlyCarried;
    for (const GraphLine& line : lines_)
        if (line.feedsSinceTraffic < pointsShown) recentlyCarried.insert(line.port);
    for (GraphLine& line : lines_) line.allZero = !recentlyCarried.contains(line.port);
}

bool GraphLineSet::RemoveLine(std::int32_t port)
{
    const auto last = std::find_if(lines_.rbegin(), lines_.rend(), [&](const GraphLine& line) { return line.port == port; });
    if (last == lines_.rend()) return false;
    // base() of the next reverse iterator is this line's forward position; the erase shifts later
    // lines, hence the rebuild.
    lines_.erase(std::next(last).base());
    Reindex();
    return true;
}

bool TopPorts::Contains(std::int32_t dstPort, std::int32_t protocol) const
{
    const auto belongs = [&](const TopPort& top) {
        // A top port kept for several protocols accepts any protocol on its port.
        return dstPort == top.port && (protocol == top.protocol || top.protocol == kSeveralProtocols);
    };
    return belongs(in) || belongs(out);
}

}  // namespace qm
