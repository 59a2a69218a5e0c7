#pragma once
// Reads a capture file as the parsers see it: line by line, each line whole however long
// it is, up to a sane bound (kLongestLine); a longer line is skipped with a debug line, so
// a runaway line never splits into lines the parsers would misread. The file is streamed
// in large blocks, so a capture of a million sessions is never held whole and no line is
// allocated or copied: a line is a view into its block.
//
// A block holds whole lines only (an unfinished last line moves on to the next block), so
// all the work on a block can be done when it is read: where its line feeds are and, when
// the reader is given keywords, where those stand. A file of more than one block is read
// a few blocks ahead on a thread of its own, which does that work while the parse goes on.
//
// Only a regular file is read: a directory, a FIFO or a device in a capture's place does
// not open (and opening never blocks on it).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "session/TextScan.h"

namespace qm {

// The longest line read, line end included; firewall output lines are far shorter.
inline constexpr std::size_t kLongestLine = 64 * 1024;

struct CaptureBlock;
class CaptureBlockFiller;
class BlockReadAhead;

class CaptureLineReader {
public:
    // False from IsOpen when the file cannot be opened or is no regular file. When keywords are given (a set that
    // outlives the reader), each block is searched for them as it is read, for
    // NextWithKeywords with a scanner of that set.
    explicit CaptureLineReader(const std::filesystem::path& path, const KeywordSet* keywords = nullptr);
    // Reads from text held in memory (tests, fuzzing).
    static CaptureLineReader FromText(std::string_view text);
    ~CaptureLineReader();
    CaptureLineReader(CaptureLineReader&&) noexcept;
    CaptureLineReader& operator=(CaptureLineReader&&) = delete;

    bool IsOpen() const { return filler_ != nullptr || fromText_; }
    // Whether the input is more than one block, read ahead on a thread of its own.
    bool ReadsAhead() const { return readAhead_ != nullptr; }
    int OpenError() const { return openError_; }

    // The next line including its line feed, if any; false at the end of the input.
    // The view stays valid until the next call.
    bool Next(std::string_view& line);

    // The next line, without its line end, that holds any of the keywords of keys: the
    // lines in between are passed over unread, as the keywords of a whole block are found
    // at once. keys then tells what it found in the line, exactly as keys.Scan(line) would.
    // For parsers to which a line without any of their keywords means nothing.
    bool NextWithKeywords(KeywordScanner& keys, std::string_view& line);

private:
    CaptureLineReader();
    // Moves on to the next block; false when there is none.
    bool NextBlock();
    // The length of the line starting at start (within the block), which has no line feed
    // before noLineFeedBefore.
    std::size_t LineLength(std::size_t start, std::size_t noLineFeedBefore) const;
    // The start of the line holding block position at (begin_ is a line start before it).
    std::size_t LineStart(std::size_t at) const;

    std::unique_ptr<CaptureBlockFiller> filler_;  // the open file
    std::unique_ptr<CaptureBlock> ownBlock_;       // the first block, or the text's
    std::unique_ptr<BlockReadAhead> readAhead_;   // the later blocks, when there are any
    CaptureBlock* block_ = nullptr;                // the block being read
    std::size_t begin_ = 0;                        // its first unread byte
    const KeywordSet* keywords_ = nullptr;
    const KeywordScanner* scannedBy_ = nullptr;   // the scanner holding this block's keywords
    bool fromText_ = false;
    int openError_ = 0;
};

// The line without its trailing carriage returns and line feeds.
inline std::string_view StripLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

}  // namespace qm
