/*
 * Checks that ColourFromName turns a colour name into a 0x00BBGGRR value, with red in the lowest
 * byte and letter case ignored. It covers several names whose values are kept exactly as listed,
 * and checks that any text not in the table gives 0. RgbToColourRef and RgbHexToColourRef must
 * pack the bytes the same way.
 */
#include "config/ColourNames.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct ColourCase {
    const char* name;
    std::uint32_t expected;  // 0x00BBGGRR
};

TEST(ColourFromName, GivesTheTableValueInBgrLayout)
{
    // For example, "navy" is 0x00800000, which puts 0x80 in the blue byte. Aliases such as aqua
    // and cyan give the same value.
    const ColourCase cases[] = {
        {"red", 0x000000FF},
        {"lime", 0x0000FF00},
        {"blue", 0x00FF0000},
        {"green", 0x00008000},
        {"navy", 0x00800000},
        {"aliceblue", 0x00FFF8F0},
        {"lightgoldenrodyellow", 0x00D2FAFA},
        {"whitesmoke", 0x00F5F5F5},
        {"darkslategray", 0x004F4F2F},
        {"aqua", 0x00FFFF00},
        {"cyan", 0x00FFFF00},
        {"fuchsia", 0x00FF00FF},
        {"magenta", 0x00FF00FF},
    };
    for (const ColourCase& c : cases) EXPECT_EQ(ColourFromName(c.name), c.expected) << c.name;
}

TEST(ColourFromName, KeepsTheHistoricalExceptions)
{
    const ColourCase cases[] = {
        {"blanchedalmond", 0x00CDFFFF},  // FFFFCD
        {"gray", 0x007F7F7F},
        {"yellowgreen", 0x0032CD8B},  // 8BCD32
        {"yelow", 0x0000FFFF},
        {"yellow", 0x0000FFFF},  // accepted as well, so files that spell it right get yellow
    };
    for (const ColourCase& c : cases) EXPECT_EQ(ColourFromName(c.name), c.expected) << c.name;
}

TEST(ColourFromName, IgnoresCase)
{
    EXPECT_EQ(ColourFromName("Red"), 0x000000FFu);
    EXPECT_EQ(ColourFromName("RED"), 0x000000FFu);
    EXPECT_EQ(ColourFromName("DarkOrange"), ColourFromName("darkorange"));
    EXPECT_EQ(ColourFromName("YELLOW"), 0x0000FFFFu);
}

TEST(ColourFromName, UnknownTextsGiveBlack)
{
    // Grey spellings, hex and rgb() forms, the empty text, names padded with spaces and a known
    // name with extra letters all give 0.
    const char* unknown[] = {"grey",     "darkgrey", "lightslategrey", "dimgrey", "rebeccapurple", "#ff0000",
                             "#f00",     "ff0000",   "rgb(255,0,0)",   "",        " red",          "red ",
                             "redd",     "0",        "transparent",    "lightgoldenrodyellowx"};
    for (const char* name : unknown) EXPECT_EQ(ColourFromName(name), 0u) << name;
}

TEST(RgbToColourRef, PutsRedInTheLowByte)
{
    // The bytes 0x12, 0x34 and 0x56 become 0x00563412: red (0x12) goes in the low byte and blue
    // (0x56) in the third byte.
    EXPECT_EQ(RgbToColourRef(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(RgbHexToColourRef(0x123456), 0x00563412u);
}

}  // namespace
}  // namespace qm
