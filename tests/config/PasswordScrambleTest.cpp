#include "config/PasswordScramble.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

// The documented stored form, written out independently: byte 0 is the length XOR K, byte
// i + 1 the (repeating) password-and-terminator byte mixed with K + i unless it equals K + i.
std::string ReferenceScramble(const std::string& password, std::uint8_t key)
{
    std::string stored(kScrambledLength, '\0');
    const std::size_t n = password.size();
    stored[0] = static_cast<char>(static_cast<std::uint8_t>(n) ^ key);
    const std::string cycle = password + '\0';
    for (std::size_t i = 0; i < 39; ++i) {
        const auto c = static_cast<std::uint8_t>(cycle[i % (n + 1)]);
        const auto salt = static_cast<std::uint8_t>(key + i);
        stored[i + 1] = static_cast<char>(c == salt ? c : c ^ salt);
    }
    return stored;
}

std::uint8_t Key()
{
    // The empty password's length byte is 0 XOR K.
    return static_cast<std::uint8_t>(ScramblePassword("").value().at(0));
}

// Passwords of every length 0..39 and, at length 39, every byte value 1..255 at every
// position (so each byte meets every salt, including the one it equals).
std::vector<std::string> SamplePasswords()
{
    std::vector<std::string> passwords;
    for (std::size_t length = 0; length <= kMaxPasswordLength; ++length) {
        std::string p;
        for (std::size_t i = 0; i < length; ++i) p += static_cast<char>('a' + (i * 7 + length) % 26);
        passwords.push_back(p);
    }
    for (int shift = 0; shift < 255; ++shift) {
        std::string p;
        for (std::size_t i = 0; i < kMaxPasswordLength; ++i) p += static_cast<char>(1 + (shift + i) % 255);
        passwords.push_back(p);
    }
    for (std::size_t length = 1; length < kMaxPasswordLength; length += 5) {
        std::string p;
        for (std::size_t i = 0; i < length; ++i) p += static_cast<char>(0x80 + (i * 13 + length) % 128);
        passwords.push_back(p);
    }
    return passwords;
}

TEST(PasswordScrambleTest, KeyKeepsEveryStoredByteNonZero)
{
    const std::uint8_t key = Key();
    EXPECT_GT(key, 40) << "the key must differ from every length byte";
    EXPECT_LE(key + 38, 255);
}

TEST(PasswordScrambleTest, EveryPasswordRoundTripsThroughFortyNonZeroBytes)
{
    const auto passwords = SamplePasswords();
    std::set<int> valuesSeen;
    for (const std::string& p : passwords)
        for (const char c : p) valuesSeen.insert(static_cast<std::uint8_t>(c));
    ASSERT_EQ(valuesSeen.size(), 255u) << "the sample must contain every byte value 1..255";

    for (const std::string& password : passwords) {
        const auto stored = ScramblePassword(password);
        ASSERT_TRUE(stored.has_value()) << "length " << password.size();
        EXPECT_EQ(stored->size(), kScrambledLength);
        EXPECT_EQ(stored->find('\0'), std::string::npos) << "zero byte for length " << password.size();
        EXPECT_EQ(UnscramblePassword(*stored), password) << "length " << password.size();
    }
}

TEST(PasswordScrambleTest, StoredFormIsTheDocumentedOne)
{
    const std::uint8_t key = Key();
    for (const std::string& password : SamplePasswords())
        EXPECT_EQ(ScramblePassword(password), ReferenceScramble(password, key)) << "length " << password.size();
}

TEST(PasswordScrambleTest, EmptyPasswordIsFortyNonZeroBytesAndComesBackEmpty)
{
    const auto stored = ScramblePassword("");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), kScrambledLength);
    EXPECT_EQ(stored->find('\0'), std::string::npos);
    EXPECT_EQ(UnscramblePassword(*stored), "");
}

TEST(PasswordScrambleTest, PasswordsThatCannotBeStoredAreRefused)
{
    // Only 39 bytes follow the length byte: a 40th character would be lost, so it is refused.
    for (std::size_t length : {std::size_t{40}, std::size_t{41}, std::size_t{100}})
        EXPECT_EQ(ScramblePassword(std::string(length, 'p')), std::nullopt) << "length " << length;
    EXPECT_EQ(ScramblePassword(std::string("ab\0cd", 5)), std::nullopt) << "a NUL cannot be stored";
    EXPECT_TRUE(ScramblePassword(std::string(39, 'p')).has_value());
}

TEST(PasswordScrambleTest, StoredTextOfTheWrongShapeIsRefused)
{
    const std::string good = ScramblePassword("secret").value();
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{39}, std::size_t{41}, std::size_t{80}}) {
        std::string stored = good;
        stored.resize(length, 'x');
        EXPECT_EQ(UnscramblePassword(stored), std::nullopt) << "length " << length;
    }
    EXPECT_EQ(UnscramblePassword("plain text password"), std::nullopt);

    // A length byte beyond 39 (40 is what a 40-character password would have had).
    const std::uint8_t key = Key();
    for (int length : {40, 41, 200}) {
        std::string stored = good;
        stored[0] = static_cast<char>(static_cast<std::uint8_t>(length) ^ key);
        EXPECT_EQ(UnscramblePassword(stored), std::nullopt) << "length byte " << length;
    }
}

}  // namespace
}  // namespace qm
