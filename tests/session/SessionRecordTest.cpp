/*
 * Checks the session record's small helpers. Default initialisation must zero the fields even over
 * dirty memory. Fixed-size text fields must truncate, terminate and zero-fill on write, and stop
 * at the field end on read. Cumulative byte totals must be each direction's counter minus its own
 * baseline in unsigned arithmetic.
 */
#include "session/SessionRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace qm {
namespace {

TEST(SessionRecordTest, DefaultInitialisedRecordIsAllZeroEvenInDirtyStorage)
{
    // Filling the storage with 0x5A and constructing without braces shows that the zeroes come
    // from the record's own initialisers, not from value-initialisation.
    alignas(SessionRecord) unsigned char storage[sizeof(SessionRecord)];
    std::memset(storage, 0x5A, sizeof storage);
    auto* record = reinterpret_cast<SessionRecord*>(storage);
    std::uninitialized_default_construct_n(record, 1);  // `SessionRecord r;`, not `r{}`
    EXPECT_TRUE(record->srcAddr.IsNone());
    EXPECT_EQ(record->srcAddr, IpAddress{});
    EXPECT_EQ(record->mappedDstAddr, IpAddress{});
    EXPECT_EQ(record->bytesIn, 0u);
    EXPECT_EQ(record->sessionKey, 0u);
    EXPECT_EQ(record->pollsSeen, 0);
    EXPECT_EQ(record->firstSeen, 0);
    EXPECT_EQ(record->plainFortiGate, 0);
    std::destroy_at(record);
}

TEST(SessionRecordTest, SetFixedTextTruncatesAndAlwaysTerminates)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"10.0.0.1", "10.0.0.1"},
        {"255.255.255.255", "255.255.255.255"},      // exactly 15 characters: fits
        {"255.255.255.2550", "255.255.255.255"},     // 16: last one dropped
        {"a much longer text than the field", "a much longer t"},
    };
    for (const Case& c : cases) {
        // The 15-character fit and the 16-byte read below show the field holds 15 characters plus
        // a terminator.
        char field[kAddressTextSize];
        std::memset(field, 'X', sizeof field);
        SetFixedText(field, c.text);
        EXPECT_EQ(std::string(field), c.expected) << "text: " << c.text;
        // Nothing of the old content survives behind the terminator.
        for (std::size_t i = c.expected.size(); i < sizeof field; ++i)
            EXPECT_EQ(field[i], '\0') << "text: " << c.text << " byte " << i;
    }
}

TEST(SessionRecordTest, FixedTextStopsAtFieldEndWithoutTerminator)
{
    char field[kAddressTextSize];
    std::memset(field, 'Y', sizeof field);  // as read from a damaged file
    // With no terminator, FixedText reads the whole 16 bytes and stops there.
    EXPECT_EQ(FixedText(field), std::string(16, 'Y'));
    SetFixedText(field, kSeveralAddressesText);
    EXPECT_EQ(FixedText(field), "...");
}

TEST(SessionRecordTest, CumulativeTotalsAreUnsignedDifferencesOfTheirOwnDirection)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t bytes;
        std::uint64_t base;
        std::uint64_t expected;
    };
    // A total is counter minus baseline in uint64_t, so a counter below its baseline wraps: 5 - 10
    // gives kMax - 4, and 0 - kMax gives 1.
    const Case cases[] = {
        {50000, 50000, 0},    // first sight with totals reset
        {53000, 50000, 3000},
        {53000, 0, 53000},    // totals not reset
        {0, 0, 0},
        {5, 10, kMax - 4},    // below the baseline wraps
        {0, kMax, 1},
        {kMax, 0, kMax},
    };
    for (const Case& c : cases) {
        SessionRecord in{};
        in.bytesIn = c.bytes;
        in.baseIn = c.base;
        in.bytesOut = 7;  // the other direction must not leak in
        in.baseOut = 3;
        EXPECT_EQ(CumulativeIn(in), c.expected) << c.bytes << " - " << c.base;
        EXPECT_EQ(CumulativeOut(in), 4u);

        SessionRecord out{};
        out.bytesOut = c.bytes;
        out.baseOut = c.base;
        out.bytesIn = 9;
        out.baseIn = 1;
        EXPECT_EQ(CumulativeOut(out), c.expected) << c.bytes << " - " << c.base;
        EXPECT_EQ(CumulativeIn(out), 8u);
    }
}

}  // namespace
}  // namespace qm
