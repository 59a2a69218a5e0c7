/*
 * Checks WithThousandsSeparators from 0 up to the uint64 maximum: a comma goes every three digits
 * counted from the right, with none below 1,000.
 */
#include "session/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qm {
namespace {

TEST(NumberTextTest, GroupsDigitsByThreeFromTheRightWithCommas)
{
    // The maximum has 20 digits, so its leading group has two digits.
    const struct {
        std::uint64_t value;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {1200000, "1,200,000"},
        {1000000000000ull, "1,000,000,000,000"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithThousandsSeparators(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace qm
