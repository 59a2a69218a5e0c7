/*
 * Reads and writes the settings file with two guarantees: no change is lost when two processes
 * edit at once, and a crash never leaves a half-written file. Edit takes an exclusive flock on a
 * separate ".lock" file, reloads the file through Load, passes the data to the caller's edit, and
 * hands the serialised result to WriteAtomically. WriteAtomically writes a temporary file beside
 * the target, flushes it, renames it over the target, then flushes the folder. Load needs no lock,
 * because the rename means a reader sees either the old file or the new one, never a mix.
 */
#include "config/SettingsStore.h"

#include "support/AppFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace qm {

namespace {

// An open descriptor that closes itself.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Call this right after the failing call, before anything else that may change errno; the callers
// build their result before unlink for this reason.
std::string SystemError(const std::string& what, const std::filesystem::path& path)
{
    return what + " " + path.string() + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // write may store only part of the text, so the loop keeps going from done until every
        // byte is written; a call interrupted by a signal is simply retried.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

SettingsSaveResult WriteAtomically(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::path temporary = file;
    // The process id in the name keeps two processes from writing the same temporary file. For
    // example, settings.ini becomes settings.ini.tmp.4242.
    temporary += ".tmp." + std::to_string(::getpid());
    FileHandle out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.Valid()) return {false, SystemError("cannot create", temporary)};
    if (!WriteAll(out.Get(), content) || ::fsync(out.Get()) != 0) {
        SettingsSaveResult failed{false, SystemError("cannot write", temporary)};
        ::unlink(temporary.c_str());
        return failed;
    }
    // Release gives up the descriptor first, so the destructor does not close it a second time. A
    // failure here is still a write failure, because an error can show up only when the file is
    // closed.
    if (::close(out.Release()) != 0) {
        SettingsSaveResult failed{false, SystemError("cannot write", temporary)};
        ::unlink(temporary.c_str());
        return failed;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        SettingsSaveResult failed{false, SystemError("cannot replace", file)};
        ::unlink(temporary.c_str());
        return failed;
    }
    // Make the rename itself durable.
    FileHandle folder(::open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) ::fsync(folder.Get());
    return {true, {}};
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

SettingsLoad SettingsStore::Load() const
{
    SettingsLoad result;
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        std::error_code ignored;
        // A missing file is not an error: it leaves empty settings. The error_code overload keeps
        // exists from throwing, for example on a folder that cannot be searched.
        if (std::filesystem::exists(file_, ignored)) result.error = SystemError("cannot read", file_);
        return result;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::string error;
    result.data = SettingsData::Parse(content.str(), &error);
    if (!error.empty()) result.error = file_.string() + " " + error;
    return result;
}

SettingsSaveResult SettingsStore::Edit(const std::function<bool(SettingsData&)>& edit)
{
    if (file_.has_parent_path() && !EnsurePrivateFolder(file_.parent_path()))
        return {false, SystemError("cannot create folder", file_.parent_path())};

    // The lock is on a separate file, because the settings file itself is replaced by rename. A
    // lock on it would stay on the old inode, and the next writer would not wait for it. The lock
    // is released when lock closes on return.
    std::filesystem::path lockPath = file_;
    lockPath += ".lock";
    FileHandle lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.Valid()) return {false, SystemError("cannot open", lockPath)};
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) return {false, SystemError("cannot lock", lockPath)};
    }

    // The file is read only once the lock is held, so the edit applies to whatever the last writer
    // saved. A damaged file stops the save here, so the part that could not be read is not thrown
    // away.
    SettingsLoad current = Load();
    if (!current.error.empty()) return {false, current.error + " (not overwritten)"};
    if (!edit(current.data)) return {false, {}};
    return WriteAtomically(file_, current.data.Serialise());
}

}  // namespace qm
