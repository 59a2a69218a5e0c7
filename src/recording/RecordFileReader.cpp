/*
 * Reads a record file from a descriptor or from bytes in memory through one ByteSource interface,
 * so both paths share the same checks and decoding. ReadContentsUnguarded checks the header in a
 * fixed order before it allocates anything for sessions: some bytes read, a whole magic field, a
 * well-formed and supported magic, a whole header, a decodable header, a record size that fits its
 * version, and a plausible session count. It then decodes records chunk by chunk until a read
 * comes back short. LoadingProgress reports progress for the length of one read.
 * LoadRecordSnapshot uses ReadRecordFile, registers the addresses with the resolver and moves the
 * result into a shared snapshot.
 */
#include "recording/RecordFileReader.h"

#include "recording/FileDescriptor.h"
#include "session/AddressNameResolver.h"
#include "support/ControlCharacters.h"
#include "support/HarrowUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace qm {

namespace {

// Target size of one read; it is rounded down to whole records, so with 216-byte records a chunk
// holds 4854 of them (1048576 / 216).
constexpr std::size_t kReadChunkBytes = 1u << 20;
// The progress text counts thousands, so only session counts that are multiples of this are
// candidates for a post.
constexpr std::size_t kProgressEvery = 1000;  // sessions
constexpr auto kProgressGap = std::chrono::milliseconds(250);

// Where a damaged header is cut short, named as the log names that field.
struct HeaderFieldLog {
    std::size_t end;  // offset just past the field
    const char* format;
};

// Ordered by field end; the first entry whose end lies beyond the bytes read names the field the
// header stops in.
constexpr HeaderFieldLog kCurrentHeaderLogs[] = {
    {10, "File read error QMR version %d %s"},
    {15, "File read error firewall build %d %s"},
    {25, "File read error firewall firmware %d %s"},
    {45, "File read error firewall model %d %s"},
    {173, "File read error firewall s/n %d %s"},
    {189, "File read error firewall IP %d %s"},
    {229, "File read error firewall name %d %s"},
    {242, "File read error firewall reserved %d %s"},
    {250, "File read error 1.1 %d %s"},
    {1274, "File read error firewall SessionFilter %d %s"},
    {1278, "File read error firewall Session Record Size %d %s"},
    {1534, "File read error firewall Hostname %d %s"},
    {1550, "File read error firewall IP %d %s"},
    {1554, "File read error firewall Port No %d %s"},
    {2298, "File read error firewall Spare2-1020 %d %s"},
    {3322, "File read error firewall Spare3 %d %s"},
    {4346, "File read error firewall Spare4 %d %s"},
    {5370, "File read error firewall Spare5 %d %s"},
};

// Example: a version 211 header cut at 1300 bytes logs "Hostname" (1300 < 1534). A version 2
// header cut at the same point skips the entries ending after 1274 and up to 1554, since those
// fields do not exist there, and logs "Spare2-1020".
const char* CutHeaderFieldLog(int version, std::size_t bytesRead)
{
    for (const HeaderFieldLog& field : kCurrentHeaderLogs) {
        // Version 2 has one spare block where the current version's fields up to the first
        // filler are.
        if (version == kRecordVersion2 && field.end > kVersion2SpareOffset && field.end <= kHeaderFillers[0].offset)
            continue;
        if (bytesRead < field.end) return field.format;
    }
    // Reached only when bytesRead covers the whole header; returning the last entry means a format
    // is always given.
    return kCurrentHeaderLogs[std::size(kCurrentHeaderLogs) - 1].format;
}

// Where the bytes of a record file come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to size bytes; fewer only at the end of the data or on an error.
    virtual std::size_t Read(std::uint8_t* out, std::size_t size) = 0;
    // The error that ended the last short read, 0 at the end of the data.
    virtual int Error() const = 0;
    // Bytes in the whole source, when known.
    virtual std::optional<std::uint64_t> Size() const = 0;
};

// Reads a descriptor it does not close; the size is supplied by the caller.
class FileSource : public ByteSource {
public:
    FileSource(int fd, std::optional<std::uint64_t> size) : fd_(fd), size_(size) {}

    std::size_t Read(std::uint8_t* out, std::size_t size) override
    {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd_, out + done, size - done);
            // An interrupted call is retried, so a signal never ends the data early.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // Kept for Error() and never cleared, so after a short count it tells an error
                // apart from the end of the file.
                error_ = errno;
                break;
            }
            // Zero bytes means end of file: the short count tells the caller the data is over, and
            // error_ keeps its value.
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    int Error() const override { return error_; }
    std::optional<std::uint64_t> Size() const override { return size_; }

private:
    int fd_;
    std::optional<std::uint64_t> size_;
    int error_ = 0;
};

// Hands out the span in order; once position_ reaches the end, Read returns 0 and Error stays 0,
// so the reader sees a clean end of data.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Read(std::uint8_t* out, std::size_t size) override
    {
        // position_ never passes bytes_.size(), so this subtraction cannot wrap.
        const std::size_t n = std::min(size, bytes_.size() - position_);
        if (n > 0) std::memcpy(out, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    int Error() const override { return 0; }
    std::optional<std::uint64_t> Size() const override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// "Loading %d" at thousand-session steps, no more often than a few times a second.
class LoadingProgress {
public:
    // progress_ refers to the caller's function, which must outlive this object. The first post
    // also starts the gap timer, so "Loading 1" appears only once at least 250 ms have passed
    // since the start.
    explicit LoadingProgress(const ViewingProgress& progress) : progress_(progress)
    {
        Post("Loading");
    }
    // Runs on every exit from the read, including an exception unwinding out of it, so the
    // viewer's text is always cleared.
    ~LoadingProgress() { Post(""); }
    LoadingProgress(const LoadingProgress&) = delete;
    LoadingProgress& operator=(const LoadingProgress&) = delete;

    // Example: at count 3000, "Loading 3" is posted if 250 ms have passed since the last post. A
    // count skipped for coming too soon is not tried again, so the next chance is at 4000.
    void OnSessionsRead(std::size_t count)
    {
        if (!progress_ || count == 0 || count % kProgressEvery != 0) return;
        if (std::chrono::steady_clock::now() - lastPost_ < kProgressGap) return;
        char text[32];
        std::snprintf(text, sizeof text, "Loading %zu", count / kProgressEvery);
        Post(text);
    }

private:
    void Post(const std::string& text)
    {
        // With no function set, the timer is not updated either.
        if (!progress_) return;
        lastPost_ = std::chrono::steady_clock::now();
        progress_(text);
    }

    const ViewingProgress& progress_;
    std::chrono::steady_clock::time_point lastPost_{};
};

// Names and texts of a file may carry control bytes; messages show them escaped.
std::string FormatError(std::string_view name)
{
    return "Data format error in " + NeutraliseControls(name) + " - open cancelled";
}

// Shows the magic as read from the file, escaped, next to the current magic.
std::string VersionError(std::string_view name, const std::string& magic)
{
    return "Data format error: QMR file (" + NeutraliseControls(name) + ") is version " + NeutraliseControls(magic) +
           " which is not compatible with current version " + kRecordMagicCurrent + " - open cancelled";
}

std::string OpenError(const std::filesystem::path& path, int errorNumber)
{
    return "Error opening file " + NeutraliseControls(path.string()) + ".\nError number: " +
           std::to_string(errorNumber) + ", Error message: " + std::strerror(errorNumber);
}

std::string TooLargeError(std::string_view name, std::uint64_t sessions)
{
    return FormatError(name) + " (it would hold " + std::to_string(sessions) +
           " sessions, more than any real poll: at most " + std::to_string(kLargestSessionTable) + ")";
}

// Sessions of recordSize in a file of fileSize bytes; a short last record counts.
std::uint64_t SessionsInFile(std::uint64_t fileSize, std::size_t recordSize)
{
    // Rounds up so that a short last record counts. Example: a 6028-byte file with 216-byte
    // records has 658 bytes after the header, and (658 + 215) / 216 gives 4 sessions. A file no
    // larger than the header holds none. recordSize must not be zero; the caller checks it against
    // the version's layout first.
    return fileSize <= kHeaderSize ? 0 : (fileSize - kHeaderSize + recordSize - 1) / recordSize;
}

void NeutraliseHeaderTexts(RecordHeader& header)
{
    // Only texts that contain control bytes are rewritten; the others stay exactly as decoded.
    for (std::string* text : {&header.build, &header.firmware, &header.model, &header.serial,
                              &header.configuredAddress, &header.hostName, &header.downloadFilter,
                              &header.monitorAddress})
        if (HasControlCharacters(*text)) *text = NeutraliseControls(*text);
}

const char* ErrorTextOf(int errorNumber)
{
    // A read at end of file sets no errno, so 0 is written out as "end of file" in the log.
    return errorNumber == 0 ? "end of file" : std::strerror(errorNumber);
}

// ok stays false, and header and sessions keep their defaults.
RecordFileContents Refused(RecordReadStatus status, std::string message)
{
    RecordFileContents contents;
    contents.status = status;
    contents.message = std::move(message);
    return contents;
}

// Validates and reads the header, then every session to the end of the data.
RecordFileContents ReadContentsUnguarded(ByteSource& source, std::string_view name, const RecordReadOptions& options)
{
    // Declared first so that every return, refusals included, ends with the "" post.
    LoadingProgress progress(options.viewingProgress);
    std::array<std::uint8_t, kHeaderSize> headerBytes{};
    // A short count means the file ended or a read failed inside the header; source.Error() tells
    // which.
    const std::size_t headerRead = source.Read(headerBytes.data(), kHeaderSize);
    if (headerRead == 0) {
        WriteDebug(LOG_GENERAL, "File read error QMR version %d %s", source.Error(), ErrorTextOf(source.Error()));
        return Refused(RecordReadStatus::FormatError, FormatError(name));
    }
    const auto magic = std::span<const std::uint8_t>(headerBytes).first(std::min(headerRead, kMagicSize));
    // Fewer than 10 bytes cannot hold a whole magic, so this is a format error rather than a
    // version mismatch.
    if (headerRead < kMagicSize) {
        WriteDebug(LOG_GENERAL, "File read error QMR version %d %s", source.Error(), ErrorTextOf(source.Error()));
        return Refused(RecordReadStatus::FormatError, FormatError(name));
    }
    const int version = RecordVersionOf(magic);
    // Checked before the header's length, so a short file with a foreign or unsupported magic is
    // reported as a version mismatch, with its magic text in the message.
    if (!IsRecordMagic(magic) || !IsSupportedRecordVersion(version)) {
        RecordFileContents refused =
            Refused(RecordReadStatus::VersionMismatch, VersionError(name, RecordMagicText(magic)));
        WriteDebug(LOG_GENERAL, "%s", refused.message.c_str());
        return refused;
    }
    // The version is known at this point, so the log can name the field of that version's layout
    // where the header stops.
    if (headerRead < kHeaderSize) {
        WriteDebug(LOG_GENERAL, CutHeaderFieldLog(version, headerRead), source.Error(), ErrorTextOf(source.Error()));
        return Refused(RecordReadStatus::FormatError, FormatError(name));
    }
    std::optional<RecordHeader> header = DecodeRecordHeader(headerBytes);
    if (!header) return Refused(RecordReadStatus::FormatError, FormatError(name));
    const std::size_t recordSize = header->recordSize;
    // A record shorter than its version's layout would cut fields in half.
    if (recordSize < SessionImageSize(version) || recordSize > kMaxRecordSize) {
        WriteDebug(LOG_GENERAL, "File read error firewall Session Record Size %u out of range in %s",
                   header->recordSize, std::string(name).c_str());
        return Refused(RecordReadStatus::FormatError, FormatError(name));
    }
    // Known for regular files and for memory; a pipe or a device gives none and is bounded while
    // it is read.
    const std::optional<std::uint64_t> size = source.Size();
    const std::uint64_t sessionsInFile = size ? SessionsInFile(*size, recordSize) : 0;
    // Checked before the reserve below, so a file that would hold more sessions than the largest
    // table never makes the vector allocate for them.
    if (sessionsInFile > kLargestSessionTable) {
        RecordFileContents refused = Refused(RecordReadStatus::FormatError, TooLargeError(name, sessionsInFile));
        WriteDebug(LOG_GENERAL, "%s", refused.message.c_str());
        return refused;
    }

    RecordFileContents contents;
    contents.ok = true;
    contents.header = std::move(*header);
    // Escapes only the header texts; session fields are left as DecodeSessionRecord returns them.
    NeutraliseHeaderTexts(contents.header);
    if (options.headerOnly) {
        // Derived from the size, so a source of unknown size reports 0 here.
        contents.sessionCount = sessionsInFile;
        return contents;
    }
    // Whole records per chunk, so a record never straddles two reads; no larger than the
    // file needs, so a small file does not cost a large buffer.
    std::size_t chunkRecords = std::max<std::size_t>(1, kReadChunkBytes / recordSize);
    // With a known size the vector is reserved once and the chunk is clamped to the session count.
    // A 10-session file of 216-byte records is read in a 2160-byte chunk, and an empty file still
    // gets a one-record chunk so that the loop can see the end.
    if (size) {
        contents.sessions.reserve(static_cast<std::size_t>(sessionsInFile));
        chunkRecords = static_cast<std::size_t>(std::clamp<std::uint64_t>(sessionsInFile, 1, chunkRecords));
    }
    std::vector<std::uint8_t> chunk(chunkRecords * recordSize);
    // Address texts that are no address (older programs kept names and cut IPv6 texts
    // there): told once per file.
    std::size_t unreadableAddresses = 0;
    for (;;) {
        // A full chunk means more data may follow; a short one ends the loop once its records are
        // decoded.
        const std::size_t got = source.Read(chunk.data(), chunk.size());
        for (std::size_t at = 0; at < got; at += recordSize) {
            // Only the final read can return less than whole records. Example: got 500 with
            // 216-byte records decodes whole records at 0 and 216, and a 68-byte one at 432.
            const std::size_t length = std::min(recordSize, got - at);  // a short last record reads as zeros
            contents.sessions.emplace_back(
                DecodeSessionRecord(std::span(chunk.data() + at, length), version, &unreadableAddresses));
            progress.OnSessionsRead(contents.sessions.size());
        }
        // A source of unknown size (a pipe, a device) is bounded as it is read.
        if (contents.sessions.size() > kLargestSessionTable) {
            // Checked once per chunk, so the vector can pass kLargestSessionTable by up to one
            // chunk before it is refused.
            RecordFileContents refused =
                Refused(RecordReadStatus::FormatError, TooLargeError(name, contents.sessions.size()));
            WriteDebug(LOG_GENERAL, "%s", refused.message.c_str());
            return refused;
        }
        if (got < chunk.size()) break;
    }
    contents.sessionCount = contents.sessions.size();
    if (unreadableAddresses > 0)
        WriteDebug(LOG_GENERAL, "Record file %s: %zu address texts that are no IPv4 address read as no address",
                   NeutraliseControls(name).c_str(), unreadableAddresses);
    // A read error after the header still returns ok, with status Read and the sessions read so
    // far, flagged as cut short.
    if (source.Error() != 0) {
        contents.sessionsCutShort = true;
        WriteDebug(LOG_GENERAL, "File read error session data %d %s", source.Error(), ErrorTextOf(source.Error()));
    }
    if (contents.sessions.empty()) WriteDebug(LOG_GENERAL, "No session data, could be normal.");
    return contents;
}

// The same; a failure to allocate (or any other exception) refuses the file instead of
// ending the program.
RecordFileContents ReadContents(ByteSource& source, std::string_view name, const RecordReadOptions& options)
{
    // Only std::exception is caught. By the time it is handled, unwinding has already cleared the
    // progress text.
    try {
        return ReadContentsUnguarded(source, name, options);
    } catch (const std::exception& error) {
        RecordFileContents refused =
            Refused(RecordReadStatus::FormatError, FormatError(name) + " (" + error.what() + ")");
        WriteDebug(LOG_GENERAL, "%s", refused.message.c_str());
        return refused;
    }
}

// fd is -1 and error holds errno when the open failed.
struct OpenResult {
    int fd = -1;
    int error = 0;
};

OpenResult OpenForReading(const std::filesystem::path& path)
{
    OpenResult opened;
    // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
    opened.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened.fd < 0) opened.error = errno;
    return opened;
}

}  // namespace

RecordFileContents ReadRecordFile(const std::filesystem::path& path, const RecordReadOptions& options)
{
    const OpenResult opened = OpenForReading(path);
    FileDescriptor file(opened.fd);
    int openError = opened.error;
    struct stat info {};
    // Opening a directory read-only succeeds, so a directory is caught here and refused as
    // OpenFailed with EISDIR, rather than being read as a damaged record.
    if (file.Valid()) {
        if (::fstat(file.Get(), &info) != 0)
            openError = errno;
        else if (S_ISDIR(info.st_mode))
            openError = EISDIR;
    }
    if (openError != 0) {
        WriteDebug(LOG_GENERAL, "File open read error:%s %d %s", path.c_str(), openError, std::strerror(openError));
        RecordFileContents refused = Refused(RecordReadStatus::OpenFailed, OpenError(path, openError));
        // errorNumber is filled only on this refusal.
        refused.errorNumber = openError;
        return refused;
    }
    // The size is taken only for a regular file; for a FIFO or a device st_size does not give the
    // data's length, so it is left unknown.
    const std::optional<std::uint64_t> size =
        S_ISREG(info.st_mode) ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(info.st_size)) : std::nullopt;
    FileSource source(file.Get(), size);
    return ReadContents(source, path.native(), options);
}

RecordFileContents ReadRecordBytes(std::span<const std::uint8_t> bytes, std::string_view name,
                                   const RecordReadOptions& options)
{
    MemorySource source(bytes);
    return ReadContents(source, name, options);
}

RecordLoadResult LoadRecordSnapshot(const std::filesystem::path& path, AddressNameResolver* names,
                                    const RecordLoadOptions& options)
{
    // Only the progress is passed on; headerOnly stays false, so every session is read.
    RecordReadOptions readOptions;
    readOptions.viewingProgress = options.viewingProgress;
    RecordFileContents contents = ReadRecordFile(path, readOptions);

    RecordLoadResult result;
    // Only ok, status and message are copied. A read cut short by an error still yields a snapshot
    // of the sessions read, and sessionsCutShort is not passed on.
    result.ok = contents.ok;
    result.status = contents.status;
    result.message = std::move(contents.message);
    if (!contents.ok) return result;

    if (names != nullptr) {
        try {
            // Registration runs before the sessions are moved into the snapshot below.
            names->AddRecordAddresses(contents.sessions);
        } catch (const std::exception& error) {
            // The names are a help, not the record: the file is shown without them.
            WriteDebug(LOG_GENERAL, "RecordedDataFEAccess() address names not registered: %s", error.what());
        }
    }
    // The header and sessions are moved rather than copied; from here on the snapshot is shared
    // only as const.
    auto snapshot = std::make_shared<RecordSnapshot>();
    snapshot->file = path;
    snapshot->header = std::move(contents.header);
    snapshot->sessions = std::move(contents.sessions);
    result.snapshot = std::move(snapshot);
    return result;
}

}  // namespace qm
