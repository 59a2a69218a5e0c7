#pragma once
// Strict address checks for addresses that leave the program (script arguments, web
// addresses, filter texts).

#include <string_view>

namespace qm::gui {

// Exactly four decimal parts 0-255 separated by dots, nothing before or after.
bool IsIpv4Address(std::string_view text);

// An IPv4 address as above or an IPv6 address ("2001:db8::5"), nothing before or after.
bool IsIpAddressText(std::string_view text);

}  // namespace qm::gui
