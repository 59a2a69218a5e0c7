/*
 * Classifies a firewall as FortiGate or not by case-insensitive prefixes of its model string,
 * checking the FortiGate prefixes before the Cisco ones and giving the caller's fallback for a
 * model that matches neither.
 */
#include "gui/window/UnitKind.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qm::gui {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // The size is checked first, so std::equal never reads past the end of the text.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

bool IsFortiGateUnit(const FirewallIdentity& unit, bool fallback)
{
    const std::string_view model = unit.model;
    for (const std::string_view prefix : {"Forti", "FGT", "FWF"})
        if (StartsWithIgnoringCase(model, prefix)) return true;
    for (const std::string_view prefix : {"ASA", "PIX", "FWSM", "WS-SVC", "FPR", "Firepower"})
        if (StartsWithIgnoringCase(model, prefix)) return false;
    // An empty model reaches this line, since every prefix above is non-empty.
    return fallback;
}

}  // namespace qm::gui
