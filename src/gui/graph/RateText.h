#pragma once
// Bandwidth as a person reads it: the program's kilobits per second scaled to kbit/s,
// Mbit/s, Gbit/s or Tbit/s with the unit shown (steps of 1000), three significant digits.
// The session table keeps its exact byte counts; only the graphs and the total field scale.

#include <QString>

#include <cstdint>

namespace qm::gui {

struct RateUnit {
    std::uint64_t kbitsPerUnit = 1;  // 1, 1000, 1000000, 1000000000
    const char* name = "kbit/s";
};

// The largest unit in which kbits reads at least 1 (kbit/s below 1000).
RateUnit RateUnitFor(std::uint64_t kbits);

// kbits in its own unit: "0 kbit/s", "850 kbit/s", "1.23 Mbit/s", "12.3 Mbit/s", "123 Gbit/s".
QString RateText(std::uint64_t kbits);
// kbits in a given unit (an axis labels every value in the unit of its top): "0.85 Gbit/s";
// 0 is "0".
QString RateTextIn(std::uint64_t kbits, const RateUnit& unit);

}  // namespace qm::gui
