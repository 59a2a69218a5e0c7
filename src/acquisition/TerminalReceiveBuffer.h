#pragma once
// The bytes received and not yet consumed. Positions are counted over the whole stream
// since the buffer was cleared, so a reader can remember where it stopped searching even
// while another thread consumes from the front. Not locked: the terminal holds its lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class TerminalReceiveBuffer {
public:
    // Appends the bytes without NUL bytes (a NUL never ends the text); returns how many
    // bytes were kept.
    std::size_t Append(std::string_view bytes);

    std::string Peek() const;
    // The last count bytes held, without consuming them.
    std::string_view Tail(std::size_t count) const;
    // Consumes and returns up to count bytes from the front.
    std::string Take(std::size_t count);
    // Looks for text at or after the stream position from (never before the consumed
    // front); returns the stream position of its first byte.
    std::optional<std::uint64_t> Find(std::string_view text, std::uint64_t from) const;
    // The stream position of text when it ends the bytes held, blanks after it aside (what a
    // prompt looks like while the peer waits for input).
    std::optional<std::uint64_t> FindAtEnd(std::string_view text) const;
    // Consumes everything through the end of text found at stream position at, returning
    // what came before text.
    std::string TakeBefore(std::uint64_t at, std::size_t textLength);
    // What lies before stream position at, without consuming it.
    std::string PeekBefore(std::uint64_t at) const;

    std::size_t Size() const { return data_.size() - start_; }
    bool Empty() const { return Size() == 0; }
    // Stream positions: everything before Front() was consumed, End() is the next byte.
    std::uint64_t Front() const { return consumed_; }
    std::uint64_t End() const { return consumed_ + Size(); }
    void Clear();

private:
    std::string_view View() const { return std::string_view(data_).substr(start_); }
    void Consume(std::size_t count);

    std::string data_;
    std::size_t start_ = 0;  // consumed bytes still at the front of data_
    std::uint64_t consumed_ = 0;
};

}  // namespace qm
