#pragma once
// Reads a capture file as the parsers see it: pieces of at most 499 characters, each ending
// at a line feed or where the 500-byte line buffer was full, exactly as a C fgets with a
// 500-byte buffer returns them. The file is streamed in large blocks, so a capture of a
// million sessions is never held whole and no piece is allocated or copied: a piece is a
// view into its block.
//
// A block holds whole pieces only (an unfinished last piece moves on to the next block), so
// all the work on a block can be done when it is read: where its line feeds are and, when
// the reader is given keywords, where those stand. A file of more than one block is read
// a few blocks ahead on a thread of its own, which does that work while the parse goes on.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "session/TextScan.h"

namespace qm {

inline constexpr std::size_t kLineBufferSize = 500;
inline constexpr std::size_t kLongestPiece = kLineBufferSize - 1;

struct CaptureBlock;
class CaptureBlockFiller;
class BlockReadAhead;

class CaptureLineReader {
public:
    // False from IsOpen when the file cannot be opened. When keywords are given (a set that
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

    // The next piece including its line feed, if any; false at the end of the input.
    // The view stays valid until the next call.
    bool Next(std::string_view& piece);

    // The next piece, without its line end, that holds any of the keywords of keys: the
    // pieces in between are passed over unread, as the keywords of a whole block are found
    // at once. keys then tells what it found in the piece, exactly as keys.Scan(piece) would.
    // For parsers to which a line without any of their keywords means nothing.
    bool NextWithKeywords(KeywordScanner& keys, std::string_view& line);

private:
    CaptureLineReader();
    // Moves on to the next block; false when there is none.
    bool NextBlock();
    // The length of the piece starting at start (within the block), which has no line feed
    // before noLineFeedBefore.
    std::size_t PieceLength(std::size_t start, std::size_t noLineFeedBefore) const;
    // The start of the piece holding block position at (begin_ is a piece start before it).
    std::size_t PieceStart(std::size_t at) const;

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

// The piece without its trailing carriage returns and line feeds.
inline std::string_view StripLineEnd(std::string_view piece)
{
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
    return piece;
}

// True when the piece filled the line buffer (the "line buffer full" case).
inline bool FilledLineBuffer(std::string_view piece)
{
    return piece.size() == kLongestPiece;
}

}  // namespace qm
