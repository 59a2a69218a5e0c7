/*
 * Formats an unsigned count as decimal text with a comma between each group of three digits.
 */
#include "session/NumberText.h"

#include <charconv>
#include <cstddef>

namespace qm {

std::string WithThousandsSeparators(std::uint64_t value)
{
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;  // 20 digits at most: always fits
    const auto digitCount = static_cast<std::size_t>(end - digits);

    std::string text;
    text.reserve(digitCount + digitCount / 3);
    for (std::size_t i = 0; i < digitCount; ++i) {
        // A comma goes before each digit followed by a multiple of three digits: 1200000 has 7
        // digits, so commas precede positions 1 and 4.
        if (i != 0 && (digitCount - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

}  // namespace qm
