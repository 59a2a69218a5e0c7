#pragma once
// The "Total Bandwidth (INBOUND/OUTBOUND)" field in units a person reads: the engine's text
// "12,345*/678" (kilobits per second, an asterisk after a side whose alert is raised)
// becomes "12.3 Mbit/s* / 678 kbit/s".

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::gui {

struct TotalBandwidth {
    std::uint64_t inKbits = 0;
    std::uint64_t outKbits = 0;
    bool inAlert = false;
    bool outAlert = false;

    bool operator==(const TotalBandwidth&) const = default;
};

// No value for a text of another form (shown as it is).
std::optional<TotalBandwidth> ParseTotalBandwidthText(std::string_view text);
QString TotalBandwidthFieldText(const TotalBandwidth& total);
// The field's text for the engine's text.
QString TotalBandwidthFieldText(std::string_view engineText);

}  // namespace qm::gui
