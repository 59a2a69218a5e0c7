/*
 * Holds received bytes in one string whose first start_ bytes are already consumed, and maps
 * stream positions to offsets by subtracting consumed_, the count of every byte consumed since
 * Clear. Append fills it. Find, FindAtEnd and PeekBefore look without consuming. Take and
 * TakeBefore hand bytes out and advance consumed_. Because positions are absolute, a position
 * returned by Find stays usable after other bytes are consumed: it can be passed back to
 * TakeBefore or used as the next from.
 */
#include "acquisition/TerminalReceiveBuffer.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

// Consumed bytes are moved out only once they outweigh the live ones, so taking small
// pieces from the front of a large buffer stays linear.
constexpr std::size_t kCompactThreshold = 64 * 1024;

}  // namespace

std::size_t TerminalReceiveBuffer::Append(std::string_view bytes)
{
    // With no NUL present the bytes are appended whole; otherwise each non-NUL byte is pushed in
    // turn, and the return counts only those kept, e.g. "a\0b" adds 2.
    if (std::memchr(bytes.data(), '\0', bytes.size()) == nullptr) {
        data_.append(bytes);
        return bytes.size();
    }
    const std::size_t before = data_.size();
    for (char c : bytes)
        if (c != '\0') data_.push_back(c);
    return data_.size() - before;
}

std::string TerminalReceiveBuffer::Peek() const { return std::string(View()); }

std::string_view TerminalReceiveBuffer::Tail(std::size_t count) const
{
    const std::string_view view = View();
    // A count larger than what is held yields all of it instead of an out-of-range substr.
    return view.substr(view.size() - std::min(count, view.size()));
}

std::string TerminalReceiveBuffer::Take(std::size_t count)
{
    count = std::min(count, Size());
    // When everything is taken and nothing is consumed in place, the string is swapped out rather
    // than copied; data_ is left empty, so start_ stays 0 and only consumed_ moves.
    if (count == Size() && start_ == 0) {
        std::string all;
        all.swap(data_);
        consumed_ += count;
        return all;
    }
    std::string taken(View().substr(0, count));
    Consume(count);
    return taken;
}

std::optional<std::uint64_t> TerminalReceiveBuffer::Find(std::string_view text, std::uint64_t from) const
{
    // A from before the consumed front is clamped to it, so a stale position only searches live
    // bytes; an empty text is reported at begin, capped at End().
    const std::uint64_t begin = std::max(from, consumed_);
    if (text.empty()) return std::min(begin, End());
    if (begin >= End()) return std::nullopt;
    // begin now lies within the live bytes, so the difference fits in size_t.
    const auto offset = static_cast<std::size_t>(begin - consumed_);
    const std::size_t found = View().find(text, offset);
    if (found == std::string_view::npos) return std::nullopt;
    return consumed_ + found;
}

std::optional<std::uint64_t> TerminalReceiveBuffer::FindAtEnd(std::string_view text) const
{
    // Trailing spaces and tabs are dropped before the check, so a prompt followed by blanks still
    // matches; the result is the position of text's first byte.
    std::string_view view = View();
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t')) view.remove_suffix(1);
    if (text.empty() || !view.ends_with(text)) return std::nullopt;
    return consumed_ + (view.size() - text.size());
}

std::string TerminalReceiveBuffer::PeekBefore(std::uint64_t at) const
{
    // An at before the front gives 0 bytes and one past End gives all held bytes; e.g. consumed_
    // 100 and at 130 return the first 30 live bytes.
    const auto offset = static_cast<std::size_t>(std::min<std::uint64_t>(at - std::min(at, consumed_), Size()));
    return std::string(View().substr(0, offset));
}

std::string TerminalReceiveBuffer::TakeBefore(std::uint64_t at, std::size_t textLength)
{
    std::string before = PeekBefore(at);
    // The found text is consumed along with what precedes it, capped at Size so a length running
    // past the held bytes cannot overrun.
    Consume(std::min(Size(), before.size() + textLength));
    return before;
}

void TerminalReceiveBuffer::Clear()
{
    // Stream positions restart at 0, so positions remembered from before no longer refer to these
    // bytes.
    data_.clear();
    start_ = 0;
    consumed_ = 0;
}

void TerminalReceiveBuffer::Consume(std::size_t count)
{
    start_ += count;
    consumed_ += count;
    // Fully consumed data is emptied outright; otherwise the dead front is erased only once it is
    // at least kCompactThreshold bytes and at least half the string, so each erase moves no more
    // live bytes than dead ones.
    if (start_ == data_.size()) {
        data_.clear();
        start_ = 0;
    } else if (start_ >= kCompactThreshold && start_ >= data_.size() / 2) {
        data_.erase(0, start_);
        start_ = 0;
    }
}

}  // namespace qm
