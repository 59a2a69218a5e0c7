#include "config/PasswordScramble.h"

#include <cstdint>

namespace qm {

namespace {
// The key must differ from every possible length byte (0 to 40) and leave K + 38 within a byte,
// so that no stored byte is ever zero.
constexpr std::uint8_t kKey = 0x5A;
static_assert(kKey > kScrambledLength && kKey + 38 <= 255);

std::uint8_t Mix(std::uint8_t c, std::size_t position)
{
    const auto salt = static_cast<std::uint8_t>(kKey + position);
    return c == salt ? c : static_cast<std::uint8_t>(c ^ salt);
}
}  // namespace

std::optional<std::string> ScramblePassword(std::string_view password)
{
    if (password.size() > kMaxPasswordLength || password.find('\0') != std::string_view::npos) return std::nullopt;
    std::string stored(kScrambledLength, '\0');
    const std::size_t n = password.size();
    stored[0] = static_cast<char>(static_cast<std::uint8_t>(n) ^ kKey);
    for (std::size_t i = 0; i + 1 < kScrambledLength; ++i) {
        const std::size_t at = i % (n + 1);  // the password and its terminator repeat
        const auto c = at < n ? static_cast<std::uint8_t>(password[at]) : std::uint8_t{0};
        stored[i + 1] = static_cast<char>(Mix(c, i));
    }
    return stored;
}

std::optional<std::string> UnscramblePassword(std::string_view stored)
{
    if (stored.size() != kScrambledLength) return std::nullopt;
    const std::size_t n = static_cast<std::uint8_t>(stored[0]) ^ kKey;
    if (n > kMaxPasswordLength) return std::nullopt;
    std::string password(n, '\0');
    // Mixing is its own inverse: a byte equal to its salt was stored unchanged.
    for (std::size_t i = 0; i < n; ++i) password[i] = static_cast<char>(Mix(static_cast<std::uint8_t>(stored[i + 1]), i));
    return password;
}

}  // namespace qm
