/*
 * Moves a finished temporary record file to its final name without ever replacing a file already
 * there. It tries an atomic no-replace rename first, then a hard link, then a check followed by a
 * plain rename; each step is tried only when the one before is unsupported.
 * IsAbandonedTemporaryFile judges a leftover temporary file by whether its lock can be taken and
 * how long it has been unchanged.
 */
#include "recording/StoreFiles.h"

#include "recording/FileDescriptor.h"
#include "recording/RecordPaths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace qm {

namespace {

// Longer than a writer takes from creating its file to locking it, by far.
constexpr auto kQuietBeforeAbandoned = std::chrono::seconds(10);

// These errors mean the call is unavailable here, so the next method is tried instead of failing.
bool NotSupportedHere(int code)
{
    return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP || code == EPERM;
}

MoveOutcome Failure(int code, std::error_code& error)
{
    error = std::error_code(code, std::system_category());
    return MoveOutcome::Failed;
}

}  // namespace

std::filesystem::path TemporaryRecordPath(const std::filesystem::path& stem)
{
    return stem.native() + "." + std::to_string(::getpid()) + kTemporaryExtension;
}

MoveOutcome MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::error_code& error)
{
    error.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return MoveOutcome::Moved;
    int code = errno;
    if (code == EEXIST) return MoveOutcome::NameTaken;
    if (!NotSupportedHere(code)) return Failure(code, error);

    // A hard link is made only where no file is.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        // The unlink result is ignored, because the file already has its final name.
        return MoveOutcome::Moved;
    }
    code = errno;
    if (code == EEXIST) return MoveOutcome::NameTaken;
    if (!NotSupportedHere(code)) return Failure(code, error);

    struct stat info {};
    // lstat is used so that a symlink at to counts as taken even when it dangles.
    if (::lstat(to.c_str(), &info) == 0) return MoveOutcome::NameTaken;
    if (::rename(from.c_str(), to.c_str()) == 0) return MoveOutcome::Moved;
    return Failure(errno, error);
}

bool IsAbandonedTemporaryFile(const std::filesystem::path& file)
{
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return false;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // A writer holds its file locked until it has closed it.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    // For example, a file last changed 12 seconds ago counts as abandoned, while one changed 9
    // seconds ago does not.
    const auto changed = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return std::chrono::system_clock::now() - changed >= kQuietBeforeAbandoned;
}

}  // namespace qm
