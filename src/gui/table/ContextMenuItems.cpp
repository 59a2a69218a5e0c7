/*
 * Builds the session table's right-click menu as plain data, not widgets. The general items always
 * come first, then the Cisco item when it is allowed, then six address items when the clicked cell
 * holds one address, then Help. Whatever runs an item goes by its ContextAction and the address it
 * carries.
 */
#include "gui/table/ContextMenuItems.h"

#include "gui/table/Ipv4Text.h"
#include "gui/table/TableColumns.h"
#include "session/SessionFilter.h"

namespace qm::gui {

namespace {

// Fills only action, text and address; viewMode stays 0 unless the caller sets it afterwards.
ContextMenuItem Item(ContextAction action, std::string text, std::string address = {})
{
    ContextMenuItem item;
    item.action = action;
    item.text = std::move(text);
    item.address = std::move(address);
    return item;
}

}  // namespace

std::string CellAddress(const SessionRecord& row, int column)
{
    // Stays null unless the column is one of the two address columns.
    const IpAddress* address = nullptr;
    if (column == kSourceIPColumn) address = &row.srcAddr;
    else if (column == kDestinationIPColumn) address = &row.dstAddr;
    // "..." and anything else that is not one address offers nothing to act on.
    if (address == nullptr || !(address->IsIPv4() || address->IsIPv6())) return {};
    return std::string(FormatAddress(*address).View());
}

std::vector<ContextMenuItem> ContextMenuItems(const ContextMenuClick& click)
{
    std::vector<ContextMenuItem> items;
    items.push_back(Item(ContextAction::DefaultTableView, "Default Table View"));
    // The item is labelled with the mode it switches to and carries that mode: from basic to
    // advanced, from any other mode to basic.
    ContextMenuItem viewMode = click.viewMode == kViewBasic
                                   ? Item(ContextAction::SwitchViewMode, "Advanced View Mode")
                                   : Item(ContextAction::SwitchViewMode, "Basic View Mode");
    viewMode.viewMode = click.viewMode == kViewBasic ? kViewAdvanced : kViewBasic;
    items.push_back(viewMode);
    items.push_back(Item(ContextAction::EditActiveFilter, "Edit Active Filter"));
    if (click.isCisco && !click.restrictCiscoConfigAccess)
        items.push_back(Item(ContextAction::ViewCiscoConfig, "View Cisco config"));
    // A click on no row, or on any column but the two address columns, gets no address items.
    const std::string address = click.row != nullptr ? CellAddress(*click.row, click.column) : std::string();
    if (!address.empty()) {
        items.push_back(Item(ContextAction::Ping, "Ping " + address, address));
        items.push_back(Item(ContextAction::TraceRt, "TraceRt " + address, address));
        items.push_back(Item(ContextAction::Http, "HTTP " + address, address));
        items.push_back(Item(ContextAction::CopyAddress, "Copy " + address + " to clipboard", address));
        items.push_back(Item(ContextAction::IpInformation, "IP Information of " + address, address));
        items.push_back(Item(ContextAction::CustomCommand, "\"QM-Custom.sh " + address + "\" command line", address));
    }
    items.push_back(Item(ContextAction::Help, "Help \u2013 Session Table Explained"));
    return items;
}

}  // namespace qm::gui
