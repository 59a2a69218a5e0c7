#pragma once
// The one stored form of every password the program keeps: exactly 40 non-zero bytes.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::size_t kScrambledLength = 40;
// The first byte holds the length and the other 39 the characters, so 39 is the longest
// password that survives the round trip.
inline constexpr std::size_t kMaxPasswordLength = kScrambledLength - 1;

// No value for a password longer than kMaxPasswordLength or containing a NUL: such a
// password cannot be stored and must be refused, never cut.
std::optional<std::string> ScramblePassword(std::string_view password);

// No value unless the stored text is exactly kScrambledLength bytes with a length byte in
// range.
std::optional<std::string> UnscramblePassword(std::string_view stored);

}  // namespace qm
