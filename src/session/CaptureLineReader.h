#pragma once
// Reads a capture file as the parsers see it: pieces of at most 499 characters, each ending
// at a line feed or where the 500-byte line buffer was full, exactly as a C fgets with a
// 500-byte buffer returns them. The file is streamed in large blocks, so a capture of a
// million sessions is never held whole and no piece is allocated.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::size_t kLineBufferSize = 500;
inline constexpr std::size_t kLongestPiece = kLineBufferSize - 1;

class CaptureLineReader {
public:
    // False from IsOpen when the file cannot be opened.
    explicit CaptureLineReader(const std::filesystem::path& path);
    // Reads from text held in memory (tests, fuzzing).
    static CaptureLineReader FromText(std::string_view text);

    bool IsOpen() const { return file_ != nullptr || fromText_; }
    int OpenError() const { return openError_; }

    // The next piece including its line feed, if any; false at the end of the input.
    // The view stays valid until the next call.
    bool Next(std::string_view& piece);

private:
    CaptureLineReader() = default;
    bool Refill();

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool fromText_ = false;
    int openError_ = 0;
};

// The piece without its trailing carriage returns and line feeds.
std::string_view StripLineEnd(std::string_view piece);

// True when the piece filled the line buffer (the "line buffer full" case).
inline bool FilledLineBuffer(std::string_view piece)
{
    return piece.size() == kLongestPiece;
}

}  // namespace qm
