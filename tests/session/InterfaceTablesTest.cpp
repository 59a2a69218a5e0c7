/*
 * Tests the unit data's interface tables. It covers splitting a comma-separated list of external
 * interface names, classifying an interface name as external or internal against that list, and
 * looking up an interface's name and type by index. SplitExternalInterfaces fills
 * externalInterfaces, which InterfaceType reads. InterfaceNameByIndex and InterfaceTypeByIndex
 * read only interfaceTable.
 */
#include "session/CUnitData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace qm {
namespace {

using Names = std::vector<std::string>;

TEST(SplitExternalInterfacesTest, SplitsUpperCasesAndDropsBlanks)
{
    struct Case {
        const char* text;
        Names expected;
    };
    // Each name is upper-cased, and every blank, tabs included, is removed wherever it stands.
    // Pieces left empty after splitting on commas are dropped, so "wan 1" becomes WAN1 and "  ,  "
    // adds nothing.
    const Case cases[] = {
        {"wan1, wan2, external, port2", {"WAN1", "WAN2", "EXTERNAL", "PORT2"}},  // the profile default
        {"", {}},
        {"wan1", {"WAN1"}},
        {"Wan1,dMz", {"WAN1", "DMZ"}},
        {"wan1,", {"WAN1"}},                       // trailing comma
        {",,wan1,,,wan2,,", {"WAN1", "WAN2"}},      // empty pieces skipped
        {"wan 1", {"WAN1"}},                        // a blank inside a name is dropped too
        {"wan1 ,wan2", {"WAN1", "WAN2"}},           // a comma after a blank still splits
        {"wan1 ", {"WAN1"}},                        // trailing blank
        {" ", {}},
        // Every blank goes, however many stand together.
        {"wan1,  wan2", {"WAN1", "WAN2"}},
        {"wan  1", {"WAN1"}},
        {"  wan1\t, \twan2  ", {"WAN1", "WAN2"}},
        {"wan1,  ,wan2", {"WAN1", "WAN2"}},         // a piece of blanks alone adds nothing
    };
    for (const Case& c : cases) {
        CUnitData data;
        data.SplitExternalInterfaces(c.text);
        EXPECT_EQ(data.externalInterfaces, c.expected) << "text: \"" << c.text << "\"";
    }
}

TEST(SplitExternalInterfacesTest, ReplacesThePreviousList)
{
    CUnitData data;
    data.SplitExternalInterfaces("wan1, wan2");
    // Each call replaces the list rather than adding to it.
    data.SplitExternalInterfaces("port9");
    EXPECT_EQ(data.externalInterfaces, Names{"PORT9"});
    // Empty text clears the list.
    data.SplitExternalInterfaces("");
    EXPECT_TRUE(data.externalInterfaces.empty());
}

TEST(InterfaceTypeTest, ExternalOnlyForWholeNameInAnyCase)
{
    CUnitData data;
    data.SplitExternalInterfaces("wan1, wan2, external, port2");
    struct Case {
        const char* name;
        std::int32_t expected;
    };
    // Matching ignores case but compares whole names. Prefixes, suffixes and longer names stay
    // internal, as does the empty name.
    const Case cases[] = {
        {"wan1", kInterfaceExternal},
        {"WAN1", kInterfaceExternal},
        {"Wan2", kInterfaceExternal},
        {"eXternal", kInterfaceExternal},
        {"port2", kInterfaceExternal},
        {"wan", kInterfaceInternal},     // a prefix of an external name
        {"wan12", kInterfaceInternal},   // an external name as prefix
        {"an1", kInterfaceInternal},     // a suffix
        {"port", kInterfaceInternal},
        {"internal", kInterfaceInternal},
        {"", kInterfaceInternal},
    };
    for (const Case& c : cases) EXPECT_EQ(data.InterfaceType(c.name), c.expected) << c.name;

    CUnitData none;
    // With no external list, every name is internal.
    EXPECT_EQ(none.InterfaceType("wan1"), kInterfaceInternal);
}

// SetFixedText copies the name into the entry's fixed-size name field.
UnitInterface MakeInterface(const char* name, std::int32_t type, std::int32_t index)
{
    UnitInterface entry;
    SetFixedText(entry.name, name);
    entry.type = type;
    entry.index = index;
    return entry;
}

TEST(InterfaceByIndexTest, EmptyTableGivesFirewallForZeroAndErrorOtherwise)
{
    const CUnitData data;
    struct Case {
        std::int32_t index;
        const char* name;
    };
    // An empty table gives a built-in name for index 0 and "Error" for any other index, negative
    // ones included. The type is internal in every case.
    const Case cases[] = {{0, "FGT"}, {5, "Error"}, {1, "Error"}, {-1, "Error"}};
    for (const Case& c : cases) {
        EXPECT_EQ(data.InterfaceNameByIndex(c.index), c.name) << c.index;
        EXPECT_EQ(data.InterfaceTypeByIndex(c.index), kInterfaceInternal) << c.index;
    }
}

TEST(InterfaceByIndexTest, LastEntryWithTheIndexWinsAndTypeTwoCountsAsInternal)
{
    CUnitData data;
    data.interfaceTable = {
        MakeInterface("wan1", kInterfaceExternal, 3),
        MakeInterface("internal", kInterfaceInternal, 5),
        MakeInterface("old", kInterfaceInternal, 7),
        MakeInterface("new", kInterfaceExternal, 7),
        MakeInterface("ext", kInterfaceExternal, 8),
        MakeInterface("ha", kInterfaceTypeTwo, 8),
        MakeInterface("root", kInterfaceExternal, 0),
        MakeInterface("fifteen-chars-x", kInterfaceInternal, 11),
    };
    struct Case {
        std::int32_t index;
        std::int32_t type;
        const char* name;
    };
    // Index 7 is listed twice, and the later "new" entry wins. At index 8 the later entry has type
    // two, which is reported as internal. "fifteen-chars-x" has 15 characters and so still fits
    // the 16-character field with its terminator.
    const Case cases[] = {
        {3, kInterfaceExternal, "wan1"},
        {5, kInterfaceInternal, "internal"},
        {7, kInterfaceExternal, "new"},
        {8, kInterfaceInternal, "ha"},
        {0, kInterfaceExternal, "root"},   // a listed index 0 is named like any other
        {11, kInterfaceInternal, "fifteen-chars-x"},
        {4, kInterfaceInternal, "Error"},  // not listed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data.InterfaceTypeByIndex(c.index), c.type) << c.index;
        EXPECT_EQ(data.InterfaceNameByIndex(c.index), c.name) << c.index;
    }
}

TEST(InterfaceByIndexTest, UnterminatedNameIsReadOnlyToTheFieldEnd)
{
    CUnitData data;
    UnitInterface entry;
    // The name field is filled with no terminator. The lookup returns exactly the field's 16
    // characters instead of reading past the field.
    std::fill(std::begin(entry.name), std::end(entry.name), 'p');
    entry.index = 2;
    data.interfaceTable.push_back(entry);
    EXPECT_EQ(data.InterfaceNameByIndex(2), std::string(16, 'p'));
}

}  // namespace
}  // namespace qm
