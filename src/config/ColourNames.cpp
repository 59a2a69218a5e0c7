/*
 * Maps a colour name to its colour value. The name is lower-cased in ASCII and looked up by binary
 * search in a constant table sorted by name, and the entry's 0xRRGGBB value is passed through
 * RgbHexToColourRef. Compile-time checks keep the table at 141 entries and strictly in order,
 * which the search depends on. An unknown or over-long name gives 0.
 */
#include "config/ColourNames.h"

#include <algorithm>
#include <array>
#include <string>

namespace qm {

namespace {

// Each entry's name is lower-case, since lookups are lower-cased before they are compared.
struct SNamedColour {
    std::string_view name;
    std::uint32_t rgb;  // 0xRRGGBB
};

// The CSS/X11 names without the "grey" spellings. Three values differ from the CSS table
// (blanchedalmond, gray, yellowgreen) and are kept because existing graphs use them.
constexpr std::array kNamedColours = {
    SNamedColour{"aliceblue", 0xF0F8FF},
    SNamedColour{"antiquewhite", 0xFAEBD7},
    SNamedColour{"aqua", 0x00FFFF},
    SNamedColour{"aquamarine", 0x7FFFD4},
    SNamedColour{"azure", 0xF0FFFF},
    SNamedColour{"beige", 0xF5F5DC},
    SNamedColour{"bisque", 0xFFE4C4},
    SNamedColour{"black", 0x000000},
    SNamedColour{"blanchedalmond", 0xFFFFCD},
    SNamedColour{"blue", 0x0000FF},
    SNamedColour{"blueviolet", 0x8A2BE2},
    SNamedColour{"brown", 0xA52A2A},
    SNamedColour{"burlywood", 0xDEB887},
    SNamedColour{"cadetblue", 0x5F9EA0},
    SNamedColour{"chartreuse", 0x7FFF00},
    SNamedColour{"chocolate", 0xD2691E},
    SNamedColour{"coral", 0xFF7F50},
    SNamedColour{"cornflowerblue", 0x6495ED},
    SNamedColour{"cornsilk", 0xFFF8DC},
    SNamedColour{"crimson", 0xDC143C},
    SNamedColour{"cyan", 0x00FFFF},
    SNamedColour{"darkblue", 0x00008B},
    SNamedColour{"darkcyan", 0x008B8B},
    SNamedColour{"darkgoldenrod", 0xB8860B},
    SNamedColour{"darkgray", 0xA9A9A9},
    SNamedColour{"darkgreen", 0x006400},
    SNamedColour{"darkkhaki", 0xBDB76B},
    SNamedColour{"darkmagenta", 0x8B008B},
    SNamedColour{"darkolivegreen", 0x556B2F},
    SNamedColour{"darkorange", 0xFF8C00},
    SNamedColour{"darkorchid", 0x9932CC},
    SNamedColour{"darkred", 0x8B0000},
    SNamedColour{"darksalmon", 0xE9967A},
    SNamedColour{"darkseagreen", 0x8FBC8F},
    SNamedColour{"darkslateblue", 0x483D8B},
    SNamedColour{"darkslategray", 0x2F4F4F},
    SNamedColour{"darkturquoise", 0x00CED1},
    SNamedColour{"darkviolet", 0x9400D3},
    SNamedColour{"deeppink", 0xFF1493},
    SNamedColour{"deepskyblue", 0x00BFFF},
    SNamedColour{"dimgray", 0x696969},
    SNamedColour{"dodgerblue", 0x1E90FF},
    SNamedColour{"firebrick", 0xB22222},
    SNamedColour{"floralwhite", 0xFFFAF0},
    SNamedColour{"forestgreen", 0x228B22},
    SNamedColour{"fuchsia", 0xFF00FF},
    SNamedColour{"gainsboro", 0xDCDCDC},
    SNamedColour{"ghostwhite", 0xF8F8FF},
    SNamedColour{"gold", 0xFFD700},
    SNamedColour{"goldenrod", 0xDAA520},
    SNamedColour{"gray", 0x7F7F7F},
    SNamedColour{"green", 0x008000},
    SNamedColour{"greenyellow", 0xADFF2F},
    SNamedColour{"honeydew", 0xF0FFF0},
    SNamedColour{"hotpink", 0xFF69B4},
    SNamedColour{"indianred", 0xCD5C5C},
    SNamedColour{"indigo", 0x4B0082},
    SNamedColour{"ivory", 0xFFFFF0},
    SNamedColour{"khaki", 0xF0E68C},
    SNamedColour{"lavender", 0xE6E6FA},
    SNamedColour{"lavenderblush", 0xFFF0F5},
    SNamedColour{"lawngreen", 0x7CFC00},
    SNamedColour{"lemonchiffon", 0xFFFACD},
    SNamedColour{"lightblue", 0xADD8E6},
    SNamedColour{"lightcoral", 0xF08080},
    SNamedColour{"lightcyan", 0xE0FFFF},
    SNamedColour{"lightgoldenrodyellow", 0xFAFAD2},
    SNamedColour{"lightgray", 0xD3D3D3},
    SNamedColour{"lightgreen", 0x90EE90},
    SNamedColour{"lightpink", 0xFFB6C1},
    SNamedColour{"lightsalmon", 0xFFA07A},
    SNamedColour{"lightseagreen", 0x20B2AA},
    SNamedColour{"lightskyblue", 0x87CEFA},
    SNamedColour{"lightslategray", 0x778899},
    SNamedColour{"lightsteelblue", 0xB0C4DE},
    SNamedColour{"lightyellow", 0xFFFFE0},
    SNamedColour{"lime", 0x00FF00},
    SNamedColour{"limegreen", 0x32CD32},
    SNamedColour{"linen", 0xFAF0E6},
    SNamedColour{"magenta", 0xFF00FF},
    SNamedColour{"maroon", 0x800000},
    SNamedColour{"mediumaquamarine", 0x66CDAA},
    SNamedColour{"mediumblue", 0x0000CD},
    SNamedColour{"mediumorchid", 0xBA55D3},
    SNamedColour{"mediumpurple", 0x9370DB},
    SNamedColour{"mediumseagreen", 0x3CB371},
    SNamedColour{"mediumslateblue", 0x7B68EE},
    SNamedColour{"mediumspringgreen", 0x00FA9A},
    SNamedColour{"mediumturquoise", 0x48D1CC},
    SNamedColour{"mediumvioletred", 0xC71585},
    SNamedColour{"midnightblue", 0x191970},
    SNamedColour{"mintcream", 0xF5FFFA},
    SNamedColour{"mistyrose", 0xFFE4E1},
    SNamedColour{"moccasin", 0xFFE4B5},
    SNamedColour{"navajowhite", 0xFFDEAD},
    SNamedColour{"navy", 0x000080},
    SNamedColour{"oldlace", 0xFDF5E6},
    SNamedColour{"olive", 0x808000},
    SNamedColour{"olivedrab", 0x6B8E23},
    SNamedColour{"orange", 0xFFA500},
    SNamedColour{"orangered", 0xFF4500},
    SNamedColour{"orchid", 0xDA70D6},
    SNamedColour{"palegoldenrod", 0xEEE8AA},
    SNamedColour{"palegreen", 0x98FB98},
    SNamedColour{"paleturquoise", 0xAFEEEE},
    SNamedColour{"palevioletred", 0xDB7093},
    SNamedColour{"papayawhip", 0xFFEFD5},
    SNamedColour{"peachpuff", 0xFFDAB9},
    SNamedColour{"peru", 0xCD853F},
    SNamedColour{"pink", 0xFFC0CB},
    SNamedColour{"plum", 0xDDA0DD},
    SNamedColour{"powderblue", 0xB0E0E6},
    SNamedColour{"purple", 0x800080},
    SNamedColour{"red", 0xFF0000},
    SNamedColour{"rosybrown", 0xBC8F8F},
    SNamedColour{"royalblue", 0x4169E1},
    SNamedColour{"saddlebrown", 0x8B4513},
    SNamedColour{"salmon", 0xFA8072},
    SNamedColour{"sandybrown", 0xF4A460},
    SNamedColour{"seagreen", 0x2E8B57},
    SNamedColour{"seashell", 0xFFF5EE},
    SNamedColour{"sienna", 0xA0522D},
    SNamedColour{"silver", 0xC0C0C0},
    SNamedColour{"skyblue", 0x87CEEB},
    SNamedColour{"slateblue", 0x6A5ACD},
    SNamedColour{"slategray", 0x708090},
    SNamedColour{"snow", 0xFFFAFA},
    SNamedColour{"springgreen", 0x00FF7F},
    SNamedColour{"steelblue", 0x4682B4},
    SNamedColour{"tan", 0xD2B48C},
    SNamedColour{"teal", 0x008080},
    SNamedColour{"thistle", 0xD8BFD8},
    SNamedColour{"tomato", 0xFF6347},
    SNamedColour{"turquoise", 0x40E0D0},
    SNamedColour{"violet", 0xEE82EE},
    SNamedColour{"wheat", 0xF5DEB3},
    SNamedColour{"white", 0xFFFFFF},
    SNamedColour{"whitesmoke", 0xF5F5F5},
    SNamedColour{"yellow", 0xFFFF00},
    SNamedColour{"yellowgreen", 0x8BCD32},
    SNamedColour{"yelow", 0xFFFF00},
};

// 140 names plus the "yellow" spelling next to the historical "yelow".
static_assert(kNamedColours.size() == 141);

// The names must be strictly increasing, so an equal pair fails too and a duplicate name cannot
// slip in. Comparison is std::string_view's, byte by byte, so "yellow" < "yellowgreen" < "yelow",
// as listed.
constexpr bool IsSortedByName()
{
    // Starting at 1 compares each entry with the one before it, which covers every adjacent pair
    // once.
    for (std::size_t i = 1; i < kNamedColours.size(); ++i) {
        if (!(kNamedColours[i - 1].name < kNamedColours[i].name)) return false;
    }
    return true;
}
// This is evaluated at compile time, so a misplaced entry stops the build instead of quietly
// breaking lookups.
static_assert(IsSortedByName(), "the binary search needs the names in order");

// No colour name is longer than this; longer texts cannot match.
constexpr std::size_t kLongestName = 20;

}  // namespace

std::uint32_t ColourFromName(std::string_view name)
{
    // Texts longer than the longest name ("lightgoldenrodyellow", 20 characters) are refused
    // before the copy and the case folding.
    if (name.size() > kLongestName) return 0;
    std::string lower(name);
    // Only A to Z are folded, independent of the locale. Other bytes, including non-ASCII ones,
    // stay as they are and then match nothing. Example: "DarkSlateGray" becomes "darkslategray".
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    // lower_bound with this comparator returns the first entry not less than the key. Example:
    // "dark" lands on "darkblue", so the exact comparison below is needed to reject a mere prefix.
    const auto found = std::lower_bound(kNamedColours.begin(), kNamedColours.end(), std::string_view(lower),
                                        [](const SNamedColour& entry, std::string_view key) { return entry.name < key; });
    // Running past the end of the table and landing on a different name both give 0.
    if (found == kNamedColours.end() || found->name != lower) return 0;
    // The table's 0xRRGGBB value goes through RgbHexToColourRef before it is returned to the
    // caller.
    return RgbHexToColourRef(found->rgb);
}

}  // namespace qm
