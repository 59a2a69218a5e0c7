#include "session/CaptureLineReader.h"

#include <cerrno>
#include <cstring>

namespace qm {

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
}

CaptureLineReader::CaptureLineReader(const std::filesystem::path& path)
{
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) {
        openError_ = errno;
        return;
    }
    buffer_.resize(kBlockSize + kLineBufferSize);
}

CaptureLineReader CaptureLineReader::FromText(std::string_view text)
{
    CaptureLineReader reader;
    reader.fromText_ = true;
    reader.buffer_.assign(text.begin(), text.end());
    reader.end_ = reader.buffer_.size();
    reader.eof_ = true;
    return reader;
}

bool CaptureLineReader::Refill()
{
    if (eof_ || !file_) return false;
    // Keep the unread tail (shorter than one piece) at the front.
    const std::size_t left = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, left);
    begin_ = 0;
    end_ = left;
    const std::size_t read = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_.get());
    end_ += read;
    if (read == 0) eof_ = true;
    return read > 0;
}

bool CaptureLineReader::Next(std::string_view& piece)
{
    for (;;) {
        const std::size_t available = end_ - begin_;
        const char* start = buffer_.data() + begin_;
        const std::size_t window = available < kLongestPiece ? available : kLongestPiece;
        const void* newline = window > 0 ? std::memchr(start, '\n', window) : nullptr;
        std::size_t length = 0;
        if (newline != nullptr) {
            length = static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
        } else if (available >= kLongestPiece) {
            length = kLongestPiece;
        } else if (!eof_ && Refill()) {
            continue;
        } else {
            if (available == 0) return false;
            length = available;  // the last line without a line feed
        }
        piece = std::string_view(start, length);
        begin_ += length;
        return true;
    }
}

std::string_view StripLineEnd(std::string_view piece)
{
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
    return piece;
}

}  // namespace qm
