#pragma once
// Locale-independent number conversion (Qt switches the C locale at start-up).

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// The lenient conversion of C's atoi: blanks, optional sign, leading decimal digits; text
// without digits gives 0. Saturates to the 32-bit range instead of wrapping.
std::int32_t LeadingInt32(std::string_view text);

// Strict conversion: the whole text (blanks around it allowed) must be one decimal integer
// within [min, max]; anything else gives no value.
std::optional<std::int64_t> ParseInt64(std::string_view text, std::int64_t min, std::int64_t max);

// Strict unsigned hexadecimal of at most 64 bits, without "0x".
std::optional<std::uint64_t> ParseHex64(std::string_view text);

std::string_view TrimBlanks(std::string_view text);

}  // namespace qm
