#pragma once
// Colour names of the configuration file's graph colour lines.

#include <cstdint>
#include <string_view>

namespace qm {

// 0x00BBGGRR, the layout the graph colours are kept in (red is 0x000000FF).
constexpr std::uint32_t RgbToColourRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return std::uint32_t{red} | (std::uint32_t{green} << 8) | (std::uint32_t{blue} << 16);
}

// Converts a 0xRRGGBB value, as colour tables write it, to 0x00BBGGRR.
constexpr std::uint32_t RgbHexToColourRef(std::uint32_t rgb)
{
    return RgbToColourRef(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
}

// The colour of a CSS/X11 colour name (ASCII case ignored), as 0x00BBGGRR. Existing
// configuration files spell yellow "yelow", so both spellings are known. Unknown names,
// including "#rrggbb" texts, give black (0).
std::uint32_t ColourFromName(std::string_view name);

}  // namespace qm
