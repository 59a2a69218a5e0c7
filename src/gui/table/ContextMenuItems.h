#pragma once
// The right-click menu of the session table: which items a click offers, with their texts.

#include "session/SessionRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::gui {

enum class ContextAction {
    DefaultTableView,
    SwitchViewMode,
    EditActiveFilter,
    ViewCiscoConfig,
    Ping,
    TraceRt,
    Http,
    CopyAddress,
    IpInformation,
    CustomCommand,
    Help,
};

struct ContextMenuItem {
    ContextAction action = ContextAction::DefaultTableView;
    std::string text;
    std::string address;          // the cell's address for the address items
    std::int32_t viewMode = 0;    // SwitchViewMode: the mode switched to
    bool operator==(const ContextMenuItem&) const = default;
};

struct ContextMenuClick {
    const SessionRecord* row = nullptr;  // none: the click hit no row
    int column = -1;
    std::int32_t viewMode = 0;
    bool isCisco = false;
    bool restrictCiscoConfigAccess = false;
};

// The address a cell offers actions for: the source address in "Source IP", the destination
// address in "Destination IP", when it is one address; empty otherwise.
std::string CellAddress(const SessionRecord& row, int column);

// The items in menu order. The address items appear only for a single address in the
// "Source IP" or "Destination IP" column.
std::vector<ContextMenuItem> ContextMenuItems(const ContextMenuClick& click);

}  // namespace qm::gui
