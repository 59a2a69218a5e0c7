#include "gui/graph/RateText.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace qm::gui {

namespace {

constexpr std::array<RateUnit, 4> kUnits{{
    {1, "kbit/s"},
    {1000, "Mbit/s"},
    {1000000, "Gbit/s"},
    {1000000000, "Tbit/s"},
}};

// Three significant digits (whole kilobits as they are), with a decimal point whatever the
// locale: the values sit beside numbers the program writes the same way everywhere.
QString Amount(std::uint64_t kbits, const RateUnit& unit)
{
    if (unit.kbitsPerUnit == 1) return QString::number(kbits);
    const double value = static_cast<double>(kbits) / static_cast<double>(unit.kbitsPerUnit);
    int decimals = 2;
    if (std::round(value * 100.0) / 100.0 >= 10.0) decimals = 1;
    if (std::round(value * 10.0) / 10.0 >= 100.0) decimals = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

}  // namespace

RateUnit RateUnitFor(std::uint64_t kbits)
{
    RateUnit chosen = kUnits.front();
    // A larger unit is taken from where the smaller one would round to 1000.
    for (const RateUnit& unit : kUnits)
        if (kbits >= unit.kbitsPerUnit - unit.kbitsPerUnit / 2000) chosen = unit;
    return chosen;
}

QString RateText(std::uint64_t kbits)
{
    const RateUnit unit = RateUnitFor(kbits);
    return Amount(kbits, unit) + QLatin1Char(' ') + QString::fromLatin1(unit.name);
}

QString RateTextIn(std::uint64_t kbits, const RateUnit& unit)
{
    if (kbits == 0) return QStringLiteral("0");
    return Amount(kbits, unit) + QLatin1Char(' ') + QString::fromLatin1(unit.name);
}

}  // namespace qm::gui
