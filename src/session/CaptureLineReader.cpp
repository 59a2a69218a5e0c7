#include "session/CaptureLineReader.h"

#include "support/HarrowUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

namespace {

// Small enough for a block to stay in the processor's cache between being read and parsed.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kMaskBytes = 64;
// Room in front of the data read for the line carried from the block before, a whole
// number of line-feed words so the two never share one.
constexpr std::size_t kDataAt = kLongestLine;
static_assert(kDataAt % kMaskBytes == 0);
// Readable bytes after the data, so line feeds are looked for 64 bytes at a time.
constexpr std::size_t kSlack = kMaskBytes;

// Bit k set when text[k] is a line feed, for k in 0..63.
std::uint64_t LineFeedMask(const char* text)
{
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kMaskBytes; k += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed)));
        mask |= std::uint64_t{bits} << k;
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kMaskBytes; ++k) mask |= std::uint64_t{text[k] == '\n'} << k;
    return mask;
#endif
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void ReportSkippedLine()
{
    WriteDebug(LOG_GENERAL, "Capture line longer than %d characters skipped", static_cast<int>(kLongestLine));
}

// Opens a regular file for reading without ever blocking (a FIFO without a writer would);
// nullptr with error set otherwise.
std::FILE* OpenRegularFile(const std::filesystem::path& path, int& error)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
        WriteDebug(LOG_GENERAL, "Capture file %s is not a regular file", path.c_str());
        ::close(descriptor);
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        error = errno;
        ::close(descriptor);
    }
    return file;
}

}  // namespace

// Whole lines of a capture, in bytes [begin, end), and what is known about them.
struct CaptureBlock {
    std::vector<char> bytes;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool last = false;  // nothing follows, so its last line may lack a line feed
    // Bit k of word w: bytes[64w + k] is a line feed (only the words over the data count).
    std::vector<std::uint64_t> lineFeeds;
    // The occurrences of the keywords searched for, positions in bytes, when searched.
    std::vector<KeywordOccurrence> occurrences;
    bool searched = false;

    std::string_view Data() const { return {bytes.data(), end}; }

    // Marks the line feeds of bytes [begin, to).
    void MarkLineFeeds(std::size_t to)
    {
        lineFeeds.resize(bytes.size() / kMaskBytes + 1);
        for (std::size_t at = begin / kMaskBytes * kMaskBytes; at < to; at += kMaskBytes) {
            std::uint64_t mask = LineFeedMask(bytes.data() + at);  // the slack keeps this in the bytes
            if (to - at < kMaskBytes) mask &= (std::uint64_t{1} << (to - at)) - 1;
            lineFeeds[at / kMaskBytes] = mask;
        }
    }

    // The position of the first line feed in [from, limit), or limit when none.
    std::size_t FindLineFeed(std::size_t from, std::size_t limit) const
    {
        if (from >= limit) return limit;
        std::size_t word = from / kMaskBytes;
        std::uint64_t bits = lineFeeds[word] & (~std::uint64_t{0} << (from % kMaskBytes));
        for (;;) {
            if (bits != 0) {
                const std::size_t found = word * kMaskBytes + static_cast<std::size_t>(std::countr_zero(bits));
                return found < limit ? found : limit;
            }
            if (++word * kMaskBytes >= limit) return limit;
            bits = lineFeeds[word];
        }
    }

    // The position just after the last line feed in [from, to), or from when none.
    std::size_t AfterLastLineFeed(std::size_t from, std::size_t to) const
    {
        if (from >= to) return from;
        std::size_t word = (to - 1) / kMaskBytes;
        std::uint64_t bits = lineFeeds[word] & (~std::uint64_t{0} >> (kMaskBytes - 1 - (to - 1) % kMaskBytes));
        for (;;) {
            if (bits != 0) {
                const std::size_t found = word * kMaskBytes + kMaskBytes - 1 - static_cast<std::size_t>(std::countl_zero(bits));
                return found >= from ? found + 1 : from;
            }
            if (word * kMaskBytes <= from) return from;
            bits = lineFeeds[--word];
        }
    }

    // The start of the line holding position at, when from is a line start before it.
    std::size_t LineStart(std::size_t from, std::size_t at) const { return AfterLastLineFeed(from, at); }
};

// Fills blocks with a file's data in order, each with whole lines only: the unfinished last
// line of one block is carried to the front of the next. A line that outgrows the room for
// it is passed over up to its line feed.
class CaptureBlockFiller {
public:
    CaptureBlockFiller(std::FILE* file, const KeywordSet* keywords)
        : file_(file), keywords_(keywords), carry_(kLongestLine)
    {
    }

    void Fill(CaptureBlock& block)
    {
        block.bytes.resize(kDataAt + kBlockSize + kSlack);
        char* bytes = block.bytes.data();
        block.begin = kDataAt - carried_;
        std::memcpy(bytes + block.begin, carry_.data(), carried_);
        // A read error ends the data as the end of the file does.
        const std::size_t read = std::fread(bytes + kDataAt, 1, kBlockSize, file_.get());
        const std::size_t end = kDataAt + read;
        block.MarkLineFeeds(end);
        block.last = read == 0;
        if (skipping_) {
            const std::size_t lineFeed = block.FindLineFeed(block.begin, end);
            skipping_ = lineFeed == end && !block.last;
            block.begin = lineFeed == end ? end : lineFeed + 1;
        }
        block.end = block.last ? end : block.AfterLastLineFeed(block.begin, end);
        carried_ = end - block.end;  // no line feed in it
        if (carried_ >= kLongestLine) {
            ReportSkippedLine();
            skipping_ = true;
            carried_ = 0;
        }
        std::memcpy(carry_.data(), bytes + block.end, carried_);
        block.searched = keywords_ != nullptr;
        block.occurrences.clear();
        if (block.searched) {
            const std::string_view lines(bytes + block.begin, block.end - block.begin);
            keywords_->FindAll(lines, block.begin, block.occurrences);
        }
    }

private:
    std::unique_ptr<std::FILE, FileCloser> file_;
    const KeywordSet* keywords_;
    std::vector<char> carry_;
    std::size_t carried_ = 0;
    bool skipping_ = false;  // inside a line too long to keep
};

// Fills blocks on a thread of its own, a few ahead of the parse: the kernel's copy of the
// data and the search of a block overlap the parse of the one before.
class BlockReadAhead {
public:
    // The filler is used by the thread alone from here on.
    explicit BlockReadAhead(CaptureBlockFiller& filler)
        : filler_(filler), thread_([this](std::stop_token stop) { FillBlocks(stop); })
    {
    }

    // The next block filled. The block handed out before goes back to be filled again, so
    // nothing of it may be used any more.
    CaptureBlock* Next()
    {
        std::unique_lock lock(mutex_);
        if (lent_ != kNone) {
            free_.push_back(lent_);
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return !filled_.empty(); });
        lent_ = filled_.front();
        filled_.pop_front();
        return &blocks_[lent_];
    }

private:
    static constexpr std::size_t kBlocks = 3;  // being parsed, ready, being filled
    static constexpr std::size_t kNone = kBlocks;

    void FillBlocks(std::stop_token stop)
    {
        for (;;) {
            std::size_t block = kNone;
            {
                std::unique_lock lock(mutex_);
                if (!changed_.wait(lock, stop, [this] { return !free_.empty(); })) return;
                block = free_.front();
                free_.pop_front();
            }
            filler_.Fill(blocks_[block]);
            const bool last = blocks_[block].last;
            {
                std::lock_guard lock(mutex_);
                filled_.push_back(block);
                changed_.notify_all();
            }
            if (last) return;
        }
    }

    CaptureBlockFiller& filler_;
    CaptureBlock blocks_[kBlocks];
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::size_t> free_{0, 1, 2};  // every block, before the thread starts
    std::deque<std::size_t> filled_;
    std::size_t lent_ = kNone;
    std::jthread thread_;  // last: starts when the rest is ready, and stops first
};

CaptureLineReader::CaptureLineReader() = default;
CaptureLineReader::~CaptureLineReader() = default;
CaptureLineReader::CaptureLineReader(CaptureLineReader&&) noexcept = default;

CaptureLineReader::CaptureLineReader(const std::filesystem::path& path, const KeywordSet* keywords)
    : keywords_(keywords)
{
    std::FILE* file = OpenRegularFile(path, openError_);
    if (file == nullptr) return;
    filler_ = std::make_unique<CaptureBlockFiller>(file, keywords);
    ownBlock_ = std::make_unique<CaptureBlock>();
    filler_->Fill(*ownBlock_);
    block_ = ownBlock_.get();
    begin_ = block_->begin;
    if (block_->last) return;
    // More than one block: the rest is read ahead, where a thread can be had.
    try {
        readAhead_ = std::make_unique<BlockReadAhead>(*filler_);
    } catch (const std::system_error&) {
        // Without a thread the blocks are filled here, one at a time.
    }
}

CaptureLineReader CaptureLineReader::FromText(std::string_view text)
{
    CaptureLineReader reader;
    reader.fromText_ = true;
    reader.ownBlock_ = std::make_unique<CaptureBlock>();
    CaptureBlock& block = *reader.ownBlock_;
    block.bytes.resize(text.size() + kSlack);
    if (!text.empty()) std::memcpy(block.bytes.data(), text.data(), text.size());
    block.end = text.size();
    block.last = true;
    block.MarkLineFeeds(block.end);
    reader.block_ = &block;
    return reader;
}

bool CaptureLineReader::NextBlock()
{
    if (block_ == nullptr || block_->last) return false;
    if (readAhead_) {
        block_ = readAhead_->Next();
    } else {
        filler_->Fill(*ownBlock_);
    }
    begin_ = block_->begin;
    scannedBy_ = nullptr;
    return true;
}

std::size_t CaptureLineReader::LineLength(std::size_t start, std::size_t noLineFeedBefore) const
{
    // A block ends where a line does, so a line reaching the block's end ends there.
    const std::size_t limit = block_->end;
    const std::size_t lineFeed = block_->FindLineFeed(noLineFeedBefore, limit);
    return (lineFeed < limit ? lineFeed + 1 : limit) - start;
}

std::size_t CaptureLineReader::LineStart(std::size_t at) const
{
    return block_->LineStart(begin_, at);
}

bool CaptureLineReader::Next(std::string_view& line)
{
    for (;;) {
        if (block_ != nullptr && begin_ < block_->end) {
            const std::size_t length = LineLength(begin_, begin_);
            line = std::string_view(block_->bytes.data() + begin_, length);
            begin_ += length;
            if (length <= kLongestLine) return true;
            ReportSkippedLine();
            continue;
        }
        if (!NextBlock()) return false;
    }
}

bool CaptureLineReader::NextWithKeywords(KeywordScanner& keys, std::string_view& line)
{
    if (block_ == nullptr) return false;
    for (;;) {
        if (scannedBy_ != &keys) {
            // The block's search is the scanner's when it was for the same set.
            CaptureBlock& block = *block_;
            if (block.searched && &keys.Keywords() == keywords_) {
                keys.UseBlock(block.Data(), block.occurrences);
                block.searched = false;  // its occurrences went to keys
            } else {
                keys.ScanBlock(block.Data(), begin_);
            }
            scannedBy_ = &keys;
        }
        const std::size_t at = keys.NextOccurrence(begin_);
        if (at == std::string_view::npos) {
            if (!NextBlock()) return false;
            continue;
        }
        const std::size_t start = LineStart(at);
        const std::size_t length = LineLength(start, at);
        begin_ = start + length;
        if (length > kLongestLine) {
            ReportSkippedLine();
            continue;
        }
        line = StripLineEnd(std::string_view(block_->bytes.data() + start, length));
        keys.TakeLine(line);
        if (keys.Any()) return true;
    }
}

}  // namespace qm
