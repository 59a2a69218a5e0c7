/*
 * Writes a record file in one pass. Open resets the writer's state, creates the file and encodes
 * the header at the start of a buffer. Each Add encodes one session after it, first writing the
 * buffer out whenever the next record would not fit. Close writes what remains, syncs and closes
 * the file. The first failure is sticky: Fail keeps its text, later Add calls do nothing, and
 * Close reports it.
 */
#include "recording/RecordFileWriter.h"

#include "support/HarrowUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

namespace qm {

namespace {

constexpr auto kProgressGap = std::chrono::milliseconds(250);
// The clock is read only on every 256th record, so most records skip the time check.
constexpr std::int32_t kProgressClockEvery = 256;  // records between looks at the clock

}  // namespace

// version keeps its default of 211; choosing 212 is left to the caller.
RecordHeader LiveRecordHeader(const UnitInfo& unit, std::int64_t pollTime, std::string_view downloadFilter)
{
    RecordHeader header;
    header.build = FixedText(unit.liveBuild);
    header.firmware = FixedText(unit.liveFirmware);
    header.model = FixedText(unit.liveModel);
    header.serial = FixedText(unit.liveSerial);
    header.configuredAddress = FixedText(unit.configuredAddress);
    header.hostName = FixedText(unit.hostName);
    header.pollTime = pollTime;
    header.downloadFilter = std::string(downloadFilter);
    header.monitorAddress = FixedText(unit.monitorAddress);
    header.monitorPort = unit.monitorPort;
    return header;
}

RecordFileWriter::~RecordFileWriter()
{
    CloseDescriptor();
}

bool RecordFileWriter::Open(const std::filesystem::path& path, const RecordHeader& header,
                            const RecordWriteOptions& options)
{
    // Reopening discards anything still buffered for an earlier file, and every counter starts
    // again.
    CloseDescriptor();
    path_ = path;
    failed_ = false;
    errorText_.clear();
    recordCount_ = 0;
    fileSize_ = 0;
    used_ = 0;
    observer_ = options.observer;
    previousRecordCount_ = options.previousRecordCount;
    progressPosted_ = false;

    // With createNew, open fails if the file already exists; otherwise an existing file is
    // truncated.
    const int creation = options.createNew ? O_EXCL : O_TRUNC;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | creation | O_CLOEXEC, static_cast<mode_t>(options.fileMode));
    if (fd_ < 0) {
        const int error = errno;
        WriteDebug(LOG_GENERAL, "File open write error:%s %d %s", path.c_str(), error, std::strerror(error));
        Fail("Cannot create", error);
        return false;
    }
    ::flock(fd_, LOCK_EX | LOCK_NB);  // advisory; a file system without locks only loses the hint
    // Holds at least a header and a version 212 record, so the header fits and, after a flush, any
    // record fits in the empty buffer.
    buffer_.assign(std::max({options.bufferSize, kHeaderSize, kSessionRecordSize212}), 0);

    RecordHeader current = header;
    // Only 212 and 211 are written; a header asking for 210 or 2 gets 211.
    current.version = header.version == kRecordVersion212 ? kRecordVersion212 : kRecordVersion211;
    version_ = current.version;
    recordSize_ = SessionImageSize(version_);
    current.recordSize = static_cast<std::uint32_t>(recordSize_);
    // The header is only buffered here and reaches the file at the first flush.
    EncodeRecordHeader(current, std::span<std::uint8_t, kHeaderSize>(buffer_.data(), kHeaderSize));
    used_ = kHeaderSize;
    fileSize_ = kHeaderSize;
    return true;
}

void RecordFileWriter::Add(const SessionRecord& session)
{
    if (fd_ < 0 || failed_) return;
    // Called before the count goes up, so the first post shows the count before this record (0 or
    // 0%).
    PostProgress();
    ++recordCount_;
    // Example: with a 5370-byte buffer and 216-byte records, the header fills the buffer, so the
    // first Add writes the header out and encodes its record at offset 0. recordCount_ has already
    // counted a record that a failed flush leaves out.
    if (buffer_.size() - used_ < recordSize_ && !Flush()) return;
    EncodeSessionRecord(session, version_, std::span(buffer_.data() + used_, recordSize_));
    used_ += recordSize_;
    fileSize_ += recordSize_;
}

bool RecordFileWriter::Close()
{
    if (fd_ < 0) {
        if (!failed_) {
            failed_ = true;
            errorText_ = "No record file is open";
        }
        return false;
    }
    // After a failure nothing more is written or synced, but the descriptor is still closed below.
    if (!failed_ && Flush()) {
        if (::fsync(fd_) != 0) {
            const int error = errno;
            WriteDebug(LOG_GENERAL, "RecordedDataBEAccess() fsync error:%s %d %s", path_.c_str(), error,
                       std::strerror(error));
            Fail("Cannot sync", error);
        }
    }
    // fd_ is cleared before close, so the destructor never closes this descriptor a second time.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && !failed_) {
        const int error = errno;
        WriteDebug(LOG_GENERAL, "RecordedDataBEAccess() close file error:%s", path_.c_str());
        Fail("Cannot close", error);
    }
    return !failed_;
}

void RecordFileWriter::PostProgress()
{
    if (observer_ == nullptr) return;
    const std::int32_t written = recordCount_;
    // The first post is immediate; later ones need a multiple of 256 records and 250 ms since the
    // previous post.
    if (progressPosted_) {
        if (written % kProgressClockEvery != 0) return;
        if (std::chrono::steady_clock::now() - lastProgress_ < kProgressGap) return;
    }
    char text[48];
    if (previousRecordCount_ > 0) {
        // Example: with 2000 previous records and 512 written, 25.6 gives " QMR write: 25%". Once
        // past the previous count the value would exceed 100, so posting stops and the last text
        // stays.
        const double percent = 100.0 / previousRecordCount_ * written;
        if (percent > 100.0) return;  // the previous text stays
        std::snprintf(text, sizeof text, " QMR write: %d%%", static_cast<int>(percent));
    } else {
        std::snprintf(text, sizeof text, " QMR write: %2d", written);
    }
    lastProgress_ = std::chrono::steady_clock::now();
    progressPosted_ = true;
    observer_->SetPane1Text(text);
}

bool RecordFileWriter::Flush()
{
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero bytes is treated as ENOSPC, so the loop cannot spin on it.
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            WriteDebug(LOG_GENERAL, "RecordedDataAccess write error2: %s %d", path_.c_str(), error);
            Fail("Cannot write", error);
            // Buffered bytes are dropped, and failed_ stops any later Add from buffering more.
            used_ = 0;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return true;
}

void RecordFileWriter::Fail(const char* operation, int errorNumber)
{
    if (failed_) return;  // the first failure is the one that explains the others
    failed_ = true;
    errorText_ = std::string(operation) + " " + path_.string() + ": " + std::strerror(errorNumber);
}

// Closes without writing the buffer, so the destructor discards whatever is still buffered; only
// Close writes it out.
void RecordFileWriter::CloseDescriptor()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace qm
