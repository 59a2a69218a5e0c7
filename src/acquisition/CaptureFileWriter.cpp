/*
 * Writes firewall command output into capture files under a location, one open file at a time,
 * with each file capped by the configured limit or by the free disk space less a reserve. Open
 * first moves a session listing to its "last" name, then truncates or creates the file. Write
 * counts bytes against the cap. Passing the cap stores an overflow message, deletes the partial
 * file and sets a flag that makes every later Open fail until ResetOverflow. A mutex serialises
 * access to the file, its path, the counters and the overflow text. Free functions remove one
 * firewall kind's capture files, and files whose name starts with the id of a process that has
 * ended.
 */
#include "acquisition/CaptureFileWriter.h"

#include "session/FirewallPoll.h"
#include "support/HarrowUtils.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace qm {

namespace {

// Only these three listings are rotated, so the previous poll's listing survives as the "last"
// file.
bool IsSessionFile(std::string_view baseName)
{
    return baseName == kUnitSessionFile || baseName == kUnitSession6File || baseName == kPixConnectionFile;
}

// Expects a session file name; any other name maps to the connection listing's last name.
std::string_view LastName(std::string_view baseName)
{
    if (baseName == kUnitSessionFile) return kUnitSessionLastFile;
    if (baseName == kUnitSession6File) return kUnitSession6LastFile;
    return kPixConnectionLastFile;
}

// Bytes a new file in folder may take: the free space less the reserve, 0 when there is
// less; the limit alone when the free space cannot be read.
std::uint64_t RoomFor(const std::filesystem::path& folder, const CaptureLimits& limits)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return limits.maxBytes;
    // Blocks available to an unprivileged writer times the fragment size. With 10 GiB free, a 1
    // GiB reserve and a 4 GiB limit, the room is 4 GiB; with 1.5 GiB free it is 0.5 GiB.
    const std::uint64_t free = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return std::min(limits.maxBytes, free > limits.diskReserve ? free - limits.diskReserve : 0);
}

std::string SizeText(std::uint64_t bytes)
{
    char text[32];
    // Whole GiB only when exact: 2 GiB prints "2 GiB", 1.5 GiB prints "1536 MiB", 500 prints "500
    // bytes".
    if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0)
        std::snprintf(text, sizeof text, "%llu GiB", static_cast<unsigned long long>(bytes >> 30));
    else if (bytes >= (1ull << 20))
        std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes >> 20));
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

}  // namespace

CaptureFileWriter::CaptureFileWriter(CaptureLocation location, CaptureLimits limits)
    : location_(std::move(location)), limits_(limits)
{
}

CaptureFileWriter::~CaptureFileWriter() = default;

void CaptureFileWriter::Rotate(std::string_view baseName)
{
    const std::filesystem::path current = location_.PathOf(baseName);
    std::error_code error;
    // With no current file, the previous last file is kept as it is.
    if (!std::filesystem::exists(current, error)) return;
    const std::filesystem::path last = location_.PathOf(LastName(baseName));
    std::filesystem::remove(last, error);
    std::filesystem::rename(current, last, error);
    if (error) WriteDebug(LOG_GENERAL, "Capture rotation of %s failed: %s", current.c_str(), error.message().c_str());
}

bool CaptureFileWriter::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

bool CaptureFileWriter::Open(std::string_view baseName)
{
    std::lock_guard lock(mutex_);
    // Any open file is closed first, even when this open then fails.
    file_.reset();
    if (overflowed_.load()) return false;  // the exchange is being given up
    if (IsSessionFile(baseName)) Rotate(baseName);
    const std::filesystem::path path = location_.PathOf(baseName);
    // Command output may name the firewall's users and addresses: readable by its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (file == nullptr) {
        const int error = errno;
        // fdopen failed after open succeeded, so the descriptor is closed here to avoid leaking
        // it.
        if (fd >= 0) ::close(fd);
        if (IsSessionFile(baseName))
            WriteDebug(LOG_GENERAL, "Error creating file for writing %s %d %s", path.c_str(), error,
                       std::strerror(error));
        else
            WriteDebug(LOG_GENERAL, "File open error:%s", path.c_str());
        return false;
    }
    // An existing file keeps its mode through O_TRUNC; make it private too.
    ::fchmod(fd, 0600);
    file_.reset(file);
    path_ = path;
    written_ = 0;
    // The cap is fixed when the file opens; free space is not read again while writing.
    fileLimit_ = RoomFor(location_.folder, limits_);
    return true;
}

bool CaptureFileWriter::Close()
{
    std::lock_guard lock(mutex_);
    if (!file_) return false;
    file_.reset();
    return true;
}

void CaptureFileWriter::Write(std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    if (!file_) return;
    // written_ never exceeds fileLimit_, so the subtraction cannot wrap. A cap of 0 makes any
    // non-empty write overflow, while an empty write always passes.
    if (bytes.size() > fileLimit_ - written_) {
        overflowText_ = "The firewall's output passed the capture limit of " + SizeText(fileLimit_) +
                        (fileLimit_ < limits_.maxBytes ? " (the free disk space less a reserve)" : "") +
                        "; the capture " + path_.filename().string() + " was abandoned.";
        WriteDebug(LOG_GENERAL, "%s", overflowText_.c_str());
        AbandonLocked();
        overflowed_.store(true);
        return;
    }
    // NUL bytes count toward the cap even though they are not written.
    written_ += bytes.size();
    // A NUL in the output is dropped, not taken as the end of the text.
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t nul = bytes.find('\0', start);
        const std::size_t end = nul == std::string_view::npos ? bytes.size() : nul;
        if (end > start) std::fwrite(bytes.data() + start, 1, end - start, file_.get());
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
}

void CaptureFileWriter::Abandon()
{
    std::lock_guard lock(mutex_);
    AbandonLocked();
}

void CaptureFileWriter::AbandonLocked()
{
    // The file is closed before removal; the path is left in path_ so OverflowText can still name
    // it.
    if (!file_) return;
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string CaptureFileWriter::OverflowText() const
{
    std::lock_guard lock(mutex_);
    return overflowText_;
}

void CaptureFileWriter::ResetOverflow()
{
    std::lock_guard lock(mutex_);
    overflowed_.store(false);
    overflowText_.clear();
}

std::string CaptureFileWriter::NextBlockProgress()
{
    char text[64];
    if (previousBlockCount_ != 0) {
        // With 40 blocks last time, block 10 shows " Downloading: 25%". Once a download runs
        // longer than the previous one, each block above 100% returns empty text.
        const float percent = static_cast<float>(blockCount_) * (100.0f / static_cast<float>(previousBlockCount_));
        ++blockCount_;
        if (percent > 100.0f) return {};
        std::snprintf(text, sizeof text, " Downloading: %d%%", static_cast<int>(percent));
        return text;
    }
    // With no earlier count, the block number is shown instead; the counter advances on every call
    // in both branches.
    std::snprintf(text, sizeof text, " Dnl Blk: %2d", blockCount_);
    ++blockCount_;
    return text;
}

void RemoveCaptureFiles(const CaptureLocation& location, FirewallKind kind)
{
    static constexpr const char* kFortiGateFiles[] = {kUnitSystemFile,      kUnitTtlFile,      kUnitSessionFile,
                                                      kUnitSessionLastFile, kUnitSession6File, kUnitSession6LastFile,
                                                      kUnitInterfaceFile};
    static constexpr const char* kCiscoFiles[] = {kPixConfigFile, kPixVersionFile, kPixConnectionFile,
                                                  kPixConnectionLastFile};
    // One error code is shared and never checked, so a file that cannot be removed does not stop
    // the others.
    std::error_code error;
    if (kind == FirewallKind::FortiGate)
        for (const char* name : kFortiGateFiles) std::filesystem::remove(location.PathOf(name), error);
    else
        for (const char* name : kCiscoFiles) std::filesystem::remove(location.PathOf(name), error);
}

}  // namespace qm

namespace qm {

namespace {

// The process id a capture file's name starts with, when the rest is a capture base name.
std::optional<pid_t> CaptureOwner(const std::string& name)
{
    static constexpr const char* kBaseNames[] = {kUnitInterfaceFile,    kUnitSystemFile,   kUnitTtlFile,
                                                 kUnitSessionFile,      kUnitSessionLastFile, kUnitSession6File,
                                                 kUnitSession6LastFile, kPixVersionFile,   kPixConfigFile,
                                                 kPixConnectionFile,    kPixConnectionLastFile};
    // At most nine digits, so the id always fits in a long and in pid_t. For example, "1234"
    // followed by a base name gives 1234, while a bare base name with no digits gives nothing.
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9) return std::nullopt;
    const std::string_view rest = std::string_view(name).substr(digits);
    if (std::none_of(std::begin(kBaseNames), std::end(kBaseNames), [&](const char* base) { return rest == base; }))
        return std::nullopt;
    return static_cast<pid_t>(std::stol(name.substr(0, digits)));
}

bool ProcessRunning(pid_t pid)
{
    // Signal 0 only probes for the process. EPERM means it exists under another user, so its files
    // are kept. The current process always counts as running, and errno is read only after kill
    // has failed.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

int RemoveOrphanedCaptureFiles(const std::filesystem::path& folder)
{
    int removed = 0;
    std::error_code error;
    // The walk stops at the first iteration error; a missing or unreadable folder removes nothing
    // and returns 0.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto owner = CaptureOwner(it->path().filename().string());
        if (!owner || ProcessRunning(*owner)) continue;
        std::error_code ignored;
        // Anything that is not a regular file, or cannot be removed, is skipped and not counted.
        if (!it->is_regular_file(ignored) || !std::filesystem::remove(it->path(), ignored)) continue;
        WriteDebug(LOG_GENERAL, "Capture file %s of ended process %d removed", it->path().c_str(),
                   static_cast<int>(*owner));
        ++removed;
    }
    return removed;
}

}  // namespace qm
