/*
 * Checks the profile-name rules by passing each typed name through TrimProfileName and then
 * ProfileNameError, and expecting either no error or one of two user-facing messages. The
 * parameterised suite covers three groups: names accepted once their outer whitespace is trimmed,
 * names that trim to nothing, and names holding separators, dots, inner control characters, a NUL
 * or bytes above 0x7F. A second test pins down that trimming removes blanks only at the ends.
 */
#include "config/ProfileName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm {
namespace {

constexpr const char* kBlank = "Profile name cannot be blank";
// EXPECT_EQ compares these strings with ProfileNameError's result, so they must match its messages
// exactly.
constexpr const char* kBadCharacters = "Profile name can only be alphanumeric characters, <space>, _ and -";

struct NameCase {
    std::string typed;  // as the user typed it; trimmed before the check
    std::optional<std::string> error;
};

class ProfileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProfileNameTest, TrimmedNameIsAcceptedOrRefusedWithTheUsersMessage)
{
    const NameCase& c = GetParam();
    // The brackets around the typed name make leading and trailing blanks visible in a failure
    // message.
    EXPECT_EQ(ProfileNameError(TrimProfileName(c.typed)), c.error) << "[" << c.typed << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProfileNameTest,
    ::testing::Values(NameCase{"Office", std::nullopt}, NameCase{"Head Office 2", std::nullopt},
                      NameCase{"fw_01-a", std::nullopt}, NameCase{"  padded  ", std::nullopt},
                      NameCase{"\tTabbed\n", std::nullopt}, NameCase{"v1.2", std::nullopt},
                      NameCase{"", kBlank}, NameCase{"   ", kBlank}, NameCase{"\t\r\n", kBlank},
                      NameCase{"a/b", kBadCharacters}, NameCase{"a\\b", kBadCharacters},
                      NameCase{"..", kBadCharacters}, NameCase{".", kBadCharacters},
                      NameCase{"x\ty", kBadCharacters}, NameCase{"x\ny", kBadCharacters},
                      NameCase{std::string("x\0y", 3), kBadCharacters}, NameCase{"a=b", kBadCharacters},
                      NameCase{"[a]", kBadCharacters}, NameCase{"a:b", kBadCharacters},
                      NameCase{"a*b", kBadCharacters}, NameCase{"Gr\xC3\xBC\xC3\x9F" "e", kBadCharacters},
                      NameCase{"a\x7F", kBadCharacters}));

TEST(TrimProfileNameTest, RemovesBlanksAtBothEndsOnly)
{
    EXPECT_EQ(TrimProfileName("  Head Office  "), "Head Office");
    EXPECT_EQ(TrimProfileName("\t x \r\n"), "x");
    EXPECT_EQ(TrimProfileName("   "), "");
}

}  // namespace
}  // namespace qm
