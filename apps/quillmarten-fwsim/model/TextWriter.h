#pragma once
// Where rendered command output goes. Renderers format into a TextWriter, which hands the
// text to its sink in large pieces: a string for small outputs and tests, a file for
// captures, later a network channel for the simulator's terminal sessions.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qm::fwsim {

// Every line the devices print ends so (and so do the capture files that store it).
inline constexpr std::string_view kLineEnd = "\r\n";

class TextSink {
public:
    virtual ~TextSink() = default;
    // False when the text could not be taken; the writer then drops what follows.
    virtual bool Write(std::string_view text) = 0;
};

class StringSink : public TextSink {
public:
    bool Write(std::string_view text) override
    {
        text_.append(text);
        return true;
    }
    const std::string& Text() const { return text_; }
    std::string TakeText() { return std::move(text_); }

private:
    std::string text_;
};

// A file written in binary mode (the text already carries its line ends).
class FileSink : public TextSink {
public:
    explicit FileSink(const std::filesystem::path& path);
    bool IsOpen() const { return file_ != nullptr; }
    // errno of the failed open, write or close; 0 while all went well.
    int Error() const { return error_; }
    bool Write(std::string_view text) override;
    // Flushes and closes; false when any write or the close failed.
    bool Close();
    std::uint64_t BytesWritten() const { return bytesWritten_; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    int error_ = 0;
    bool failed_ = false;
    std::uint64_t bytesWritten_ = 0;
};

class TextWriter {
public:
    static constexpr std::size_t kDefaultFlushSize = 256 * 1024;

    explicit TextWriter(TextSink& sink, std::size_t flushSize = kDefaultFlushSize);
    // Hands over what is left; call Flush first to learn whether that worked.
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    TextWriter& Text(std::string_view text);
    TextWriter& Char(char c);
    TextWriter& Number(std::uint64_t value);
    // Zero-padded to at least width digits.
    TextWriter& Number(std::uint64_t value, int width);
    // Lower-case hexadecimal, zero-padded to width digits.
    TextWriter& Hex(std::uint64_t value, int width);
    // Dotted quad of a host-order address.
    TextWriter& Address(std::uint32_t address);
    // The same, or with ipv6 the host's IPv6 address (IPv6Text).
    TextWriter& Address(std::uint32_t address, bool ipv6);
    // Ends the line and passes the text on once enough has collected.
    TextWriter& EndLine();

    // Passes everything collected to the sink; false once the sink has refused text.
    bool Flush();
    bool Ok() const { return ok_; }

private:
    void MaybeFlush();

    TextSink& sink_;
    std::size_t flushSize_;
    std::string buffer_;
    bool ok_ = true;
};

// Renders into a string: RenderToString([&](TextWriter& out) { RenderX(..., out); }).
template <typename Render>
std::string RenderToString(Render&& render)
{
    StringSink sink;
    {
        TextWriter writer(sink);
        render(writer);
        writer.Flush();
    }
    return sink.TakeText();
}

}  // namespace qm::fwsim
