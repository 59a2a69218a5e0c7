#pragma once
// Strict dotted-quad check for addresses that leave the program (script arguments, web
// addresses, filter texts).

#include <string_view>

namespace qm::gui {

// Exactly four decimal parts 0-255 separated by dots, nothing before or after.
bool IsIpv4Address(std::string_view text);

}  // namespace qm::gui
