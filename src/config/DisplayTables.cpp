/*
 * Builds three display tables from parsed key/value pairs: port names, protocol names, and colours
 * per port and protocol pair. Each build function keeps the pairs in order. The port and protocol
 * tables end with an entry for their "other" marker, so summary rows also resolve to a name.
 * DisplayTables takes the vectors by move and builds its number-to-position maps once, in the
 * constructor. After that, lookups only read and return a reference into the vectors, or to an
 * empty member entry.
 */
#include "config/DisplayTables.h"

#include "config/ColourNames.h"
#include "support/Numbers.h"

#include <string_view>
#include <utility>

namespace qm {

namespace {

// The key's leading number becomes the port. For the value "http,Web traffic" the short name is
// "http" and the long name is "Web traffic". For "ssh" (no comma) or "a," (under 3 characters) the
// whole value is used as both names.
SPortText PortTextFromPair(const SIniData& pair)
{
    SPortText entry;
    entry.port = LeadingInt32(pair.key);
    const std::string_view value = pair.value;
    const std::size_t firstComma = value.find(',');
    if (value.size() < 3 || firstComma == std::string_view::npos) {
        entry.shortName = pair.value;
        entry.longName = pair.value;
        return entry;
    }
    entry.shortName = value.substr(0, firstComma);
    const std::string_view rest = value.substr(firstComma + 1);
    // If there is no second comma, find gives npos and substr keeps the rest, so "a,b" gives the
    // long name "b".
    entry.longName = rest.substr(0, rest.find(','));  // text after a second comma is not used
    return entry;
}

}  // namespace

std::vector<SPortText> BuildPortTable(const std::vector<SIniData>& pairs)
{
    std::vector<SPortText> table;
    table.reserve(pairs.size() + 1);
    for (const SIniData& pair : pairs) table.push_back(PortTextFromPair(pair));
    // This is appended after the file's lines, so the index maps kOtherPortsMarker to this entry
    // even if a line used that number.
    table.push_back(SPortText{kOtherPortsMarker, kOtherName, kOtherName});
    return table;
}

std::vector<SProtocolText> BuildProtocolTable(const std::vector<SIniData>& pairs)
{
    std::vector<SProtocolText> table;
    table.reserve(pairs.size() + 1);
    for (const SIniData& pair : pairs) table.push_back(SProtocolText{LeadingInt32(pair.key), pair.value});
    table.push_back(SProtocolText{kOtherProtocolsMarker, kOtherName});
    return table;
}

std::vector<SPortColour> BuildColourTable(const std::vector<SIniData>& pairs)
{
    std::vector<SPortColour> table;
    for (const SIniData& pair : pairs) {
        const std::string_view key = pair.key;
        const std::size_t comma = key.find(',');
        // A key such as "8," (2 characters) or "80" (no comma) is dropped. A key such as "80,6"
        // gives port 80 and protocol 6. This table has no "other" entry and no index.
        if (key.size() <= 2 || comma == std::string_view::npos) continue;
        // The protocol's conversion stops at a further comma by itself.
        table.push_back(SPortColour{LeadingInt32(key.substr(0, comma)), LeadingInt32(key.substr(comma + 1)),
                                    ColourFromName(pair.value)});
    }
    return table;
}

DisplayTables::DisplayTables(std::vector<SPortText> ports, std::vector<SProtocolText> protocols,
                             std::vector<SPortColour> colours)
    : ports_(std::move(ports)), protocols_(std::move(protocols)), colours_(std::move(colours))
{
    // A later entry with the same number overwrites the position, which is why lookups return the
    // last one.
    for (std::size_t i = 0; i < ports_.size(); ++i) portIndex_[ports_[i].port] = i;
    for (std::size_t i = 0; i < protocols_.size(); ++i) protocolIndex_[protocols_[i].protocol] = i;
}

const SPortText& DisplayTables::LookupPortText(std::int32_t port) const
{
    const auto found = portIndex_.find(port);
    // noPortText_ is never assigned, so a miss returns port 0 with empty names.
    if (found == portIndex_.end()) return noPortText_;
    return ports_[found->second];
}

const SProtocolText& DisplayTables::LookupProtocolText(std::int32_t protocol) const
{
    const auto found = protocolIndex_.find(protocol);
    if (found == protocolIndex_.end()) return noProtocolText_;
    return protocols_[found->second];
}

}  // namespace qm
