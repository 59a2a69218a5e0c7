/*
 * FileSink writes text to a file, keeping the first errno that an open, write, flush or close
 * reports. TextWriter formats text into a buffer and passes it to a sink only when EndLine finds
 * at least flushSize bytes collected, or on Flush and destruction. Once the sink refuses text, ok_
 * stays false and later text is discarded.
 */
#include "model/TextWriter.h"

#include "model/NetworkPlan.h"

#include <cerrno>
#include <charconv>

namespace qm::fwsim {

FileSink::FileSink(const std::filesystem::path& path)
{
    // Cleared first so error_ holds only what fopen itself left.
    errno = 0;
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (file_ == nullptr) error_ = errno;
}

bool FileSink::Write(std::string_view text)
{
    // After one failed write every later one is refused, so the file gets no text past a gap.
    if (file_ == nullptr || failed_) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) {
        failed_ = true;
        error_ = errno;
        return false;
    }
    bytesWritten_ += text.size();
    return true;
}

bool FileSink::Close()
{
    if (file_ == nullptr) return false;
    errno = 0;
    const bool flushed = std::fflush(file_.get()) == 0;
    // Only the first error is kept; a failed close does not overwrite a failed flush.
    if (!flushed && error_ == 0) error_ = errno;
    errno = 0;
    // release() stops the deleter from closing the file again and leaves file_ null, so a second
    // Close returns false.
    const bool closed = std::fclose(file_.release()) == 0;
    if (!closed && error_ == 0) error_ = errno;
    return flushed && closed && !failed_;
}

TextWriter::TextWriter(TextSink& sink, std::size_t flushSize) : sink_(sink), flushSize_(flushSize)
{
    // Room past flushSize for the line that crosses it before EndLine flushes.
    buffer_.reserve(flushSize_ + 4096);
}

TextWriter::~TextWriter()
{
    Flush();
}

TextWriter& TextWriter::Text(std::string_view text)
{
    buffer_.append(text);
    return *this;
}

TextWriter& TextWriter::Char(char c)
{
    buffer_.push_back(c);
    return *this;
}

TextWriter& TextWriter::Number(std::uint64_t value)
{
    // 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, result.ptr);
    return *this;
}

TextWriter& TextWriter::Number(std::uint64_t value, int width)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int>(result.ptr - digits);
    // Width only pads: Number(7, 3) gives "007", Number(1234, 3) gives "1234".
    if (length < width) buffer_.append(static_cast<std::size_t>(width - length), '0');
    buffer_.append(digits, result.ptr);
    return *this;
}

TextWriter& TextWriter::Hex(std::uint64_t value, int width)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    const auto length = static_cast<int>(result.ptr - digits);
    if (length < width) buffer_.append(static_cast<std::size_t>(width - length), '0');
    buffer_.append(digits, result.ptr);
    return *this;
}

TextWriter& TextWriter::Address(std::uint32_t address)
{
    Number(address >> 24U).Char('.');
    Number((address >> 16U) & 0xffU).Char('.');
    Number((address >> 8U) & 0xffU).Char('.');
    return Number(address & 0xffU);
}

TextWriter& TextWriter::Address(std::uint32_t address, bool ipv6)
{
    return ipv6 ? Text(IPv6Text(address)) : Address(address);
}

TextWriter& TextWriter::EndLine()
{
    buffer_.append(kLineEnd);
    // Flushing only here means a sink write ends at a line end unless Flush is called mid-line.
    MaybeFlush();
    return *this;
}

void TextWriter::MaybeFlush()
{
    if (buffer_.size() >= flushSize_) Flush();
}

bool TextWriter::Flush()
{
    if (!buffer_.empty()) {
        // Once refused, the sink is not called again, but the buffer is still cleared so it does
        // not grow.
        if (ok_) ok_ = sink_.Write(buffer_);
        buffer_.clear();
    }
    return ok_;
}

}  // namespace qm::fwsim
