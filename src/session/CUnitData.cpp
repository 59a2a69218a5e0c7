/*
 * Implements CUnitData's session forwarding and interface helpers. Inserts and look-ups go
 * straight to liveList. The interface questions are answered from externalInterfaces, compared in
 * ASCII upper case, and from interfaceTable, searched from its end.
 */
#include "session/CUnitData.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {

char AsciiUpper(char c)
{
    // Only ASCII letters change, so the result does not depend on the locale as std::toupper's
    // would.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpperCopy(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    return upper;
}

// The last entry with that index: later entries of the interface list win.
const UnitInterface* LastInterfaceWithIndex(const std::vector<UnitInterface>& table, std::int32_t index)
{
    const auto found = std::find_if(table.rbegin(), table.rend(),
                                    [index](const UnitInterface& entry) { return entry.index == index; });
    // "&*found" on a reverse iterator gives the element itself, not its neighbour.
    return found == table.rend() ? nullptr : &*found;
}

}  // namespace

bool CUnitData::InsertSession(const SessionRecord& record)
{
    return liveList.Insert(record);
}

SessionRecord* CUnitData::FindLiveSession(const SessionIdentity& identity)
{
    return liveList.Find(identity);
}

const SessionRecord* CUnitData::FindLiveSession(const SessionIdentity& identity) const
{
    return liveList.Find(identity);
}

SessionRecord* CUnitData::FindLiveSession(const IPv4SessionIdentity& identity)
{
    return liveList.Find(identity);
}

const SessionRecord* CUnitData::FindLiveSession(const IPv4SessionIdentity& identity) const
{
    return liveList.Find(identity);
}

std::int32_t CUnitData::LiveCount() const
{
    constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // A list larger than the int32 maximum reports that maximum rather than wrapping to a negative
    // count.
    return static_cast<std::int32_t>(std::min(liveList.size(), kMaxCount));
}

void CUnitData::ClearSessions()
{
    liveList.clear();
}

void CUnitData::ResetData()
{
    ClearSessions();
    unit = UnitInfo{};
}

void CUnitData::SplitExternalInterfaces(std::string_view text)
{
    // The list is replaced, not appended to: empty text leaves it empty.
    externalInterfaces.clear();
    const std::string upper = AsciiUpperCopy(text);
    std::string piece;
    auto addPiece = [this, &piece] {
        // Empty pieces are skipped. Example: " wan1 , ,Dmz " gives WAN1 and DMZ; the piece between
        // the two commas is dropped.
        if (!piece.empty()) externalInterfaces.push_back(piece);
        piece.clear();
    };
    for (const char c : upper) {
        // Interface names hold no blanks: every blank is dropped, however many there are.
        if (c == ' ' || c == '\t') continue;
        if (c == ',')
            addPiece();
        else
            piece += c;
    }
    // Adds the text after the last comma, which no comma closes.
    addPiece();
}

std::int32_t CUnitData::InterfaceType(std::string_view name) const
{
    // Only the case is changed here: a name holding blanks never matches, since the stored names
    // have none.
    const std::string upper = AsciiUpperCopy(name);
    const bool external = std::find(externalInterfaces.begin(), externalInterfaces.end(), upper) !=
                          externalInterfaces.end();
    return external ? kInterfaceExternal : kInterfaceInternal;
}

std::int32_t CUnitData::InterfaceTypeByIndex(std::int32_t index) const
{
    const UnitInterface* entry = LastInterfaceWithIndex(interfaceTable, index);
    // An index missing from the table counts as internal, like type 2.
    if (entry == nullptr || entry->type == kInterfaceTypeTwo) return kInterfaceInternal;
    return entry->type;
}

std::string CUnitData::InterfaceNameByIndex(std::int32_t index) const
{
    const UnitInterface* entry = LastInterfaceWithIndex(interfaceTable, index);
    if (entry != nullptr) return std::string(FixedText(entry->name));
    // Example: index 0 with no entry gives "FGT", index 7 with no entry gives "Error".
    return index == 0 ? kFirewallInterfaceName : kUnknownInterfaceName;
}

}  // namespace qm
