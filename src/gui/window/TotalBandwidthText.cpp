/*
 * Turns the engine's "in/out" bandwidth text into a TotalBandwidth and then into readable rates
 * through RateText. Each side is in kilobits per second and may end with an asterisk. The text is
 * split at its first slash and each side is parsed on its own. Text of any other form is shown
 * unchanged.
 */
#include "gui/window/TotalBandwidthText.h"

#include "gui/graph/RateText.h"

#include <cctype>
#include <limits>

namespace qm::gui {

namespace {

// One side: digits with any single-byte thousands separators, then an optional asterisk.
bool ParseSide(std::string_view side, std::uint64_t& kbits, bool& alert)
{
    // Only one trailing asterisk is removed: "5**" leaves "5*", whose remaining asterisk then
    // fails the parse.
    alert = !side.empty() && side.back() == '*';
    if (alert) side.remove_suffix(1);
    kbits = 0;
    bool digits = false;
    for (const char c : side) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            // Separators are skipped wherever they stand, so "12,345" and "12.345" both give
            // 12345, and blanks around the slash, as in "678 ", are accepted.
            if (c == ',' || c == '.' || c == ' ' || c == '\'') continue;
            return false;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Stops before kbits * 10 + digit could exceed the uint64 range.
        if (kbits > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        kbits = kbits * 10 + digit;
        digits = true;
    }
    // A side that is empty or holds only separators fails.
    return digits;
}

}  // namespace

std::optional<TotalBandwidth> ParseTotalBandwidthText(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    TotalBandwidth total;
    if (!ParseSide(text.substr(0, slash), total.inKbits, total.inAlert)) return std::nullopt;
    // A second slash falls into the out side and fails there as a non-digit.
    if (!ParseSide(text.substr(slash + 1), total.outKbits, total.outAlert)) return std::nullopt;
    return total;
}

QString TotalBandwidthFieldText(const TotalBandwidth& total)
{
    return RateText(total.inKbits) + (total.inAlert ? QStringLiteral("*") : QString()) + QStringLiteral(" / ") +
           RateText(total.outKbits) + (total.outAlert ? QStringLiteral("*") : QString());
}

QString TotalBandwidthFieldText(std::string_view engineText)
{
    if (const std::optional<TotalBandwidth> total = ParseTotalBandwidthText(engineText))
        return TotalBandwidthFieldText(*total);
    return QString::fromUtf8(engineText.data(), static_cast<qsizetype>(engineText.size()));
}

}  // namespace qm::gui
