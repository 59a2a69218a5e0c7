/*
 * Exercises the receive buffer, which drops NUL bytes and numbers what it keeps by absolute stream
 * position from the first byte appended. Front and End give the positions of the first unconsumed
 * byte and one past the last. Find searches from an absolute position. Take and TakeBefore consume
 * from the front without shifting those positions.
 */
#include "acquisition/TerminalReceiveBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

using namespace std::string_literals;

TEST(TerminalReceiveBufferTest, NulBytesAreDroppedNotTreatedAsEnd)
{
    TerminalReceiveBuffer buffer;
    // Eleven bytes go in and three NULs are dropped, leaving 8 kept bytes. NUL does not end the
    // text.
    EXPECT_EQ(buffer.Append("ab\0cd\r\0\nef\0"s), 8u);
    EXPECT_EQ(buffer.Peek(), "abcd\r\nef");
    EXPECT_EQ(buffer.Tail(3), "\nef");
    EXPECT_EQ(buffer.End(), 8u);
}

TEST(TerminalReceiveBufferTest, TakeBeforeConsumesTextAndKeepsTheRest)
{
    TerminalReceiveBuffer buffer;
    buffer.Append("banner\r\nlogin: rest");
    const auto at = buffer.Find("login: ", 0);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(*at, 8u);
    // TakeBefore(8, 7) returns the 8 bytes before the match and also consumes the 7-byte "login:
    // ". Front therefore becomes 15.
    EXPECT_EQ(buffer.TakeBefore(*at, 7), "banner\r\n");
    EXPECT_EQ(buffer.Peek(), "rest");
    EXPECT_EQ(buffer.Front(), 15u);
    EXPECT_FALSE(buffer.Find("login: ", 0).has_value());
}

TEST(TerminalReceiveBufferTest, StreamPositionsSurviveConsumingFromTheFront)
{
    TerminalReceiveBuffer buffer;
    // Large enough to make the buffer move consumed bytes out.
    const std::string block(100 * 1024, 'x');
    buffer.Append(block);
    buffer.Append("MARK");
    // The marker sits at absolute position 102400, which is the block size.
    const std::uint64_t markAt = block.size();
    EXPECT_EQ(buffer.Take(90 * 1024).size(), 90u * 1024);
    EXPECT_EQ(buffer.Find("MARK", 0), std::optional<std::uint64_t>(markAt));
    // Starting the search one past the marker's first byte misses it.
    EXPECT_EQ(buffer.Find("MARK", markAt + 1), std::nullopt);
    // 90 KiB has already been taken, so 102400 - 92160 = 10240 bytes remain before the mark. The
    // 4-byte mark goes too, so the buffer is empty and End is 102404.
    EXPECT_EQ(buffer.TakeBefore(markAt, 4).size(), 10u * 1024);
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(buffer.End(), markAt + 4);
}

TEST(TerminalReceiveBufferTest, TakeReturnsAtMostWhatIsHeld)
{
    TerminalReceiveBuffer buffer;
    buffer.Append("abcdef");
    EXPECT_EQ(buffer.Take(2), "ab");
    EXPECT_EQ(buffer.Take(100), "cdef");
    // Taking from an empty buffer yields an empty string and leaves Front at 6.
    EXPECT_EQ(buffer.Take(5), "");
    EXPECT_EQ(buffer.Front(), 6u);
}

}  // namespace
}  // namespace qm
