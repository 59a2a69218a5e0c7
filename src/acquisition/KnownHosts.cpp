/*
 * Keeps a text file of accepted SSH host keys, one "host:port key-type fingerprint" line per host.
 * Reading goes through Load, which opens the file without blocking and checks its type and size,
 * then through ParseLines, which stops at the first bad or duplicate line and records the problem.
 * Check compares an offered key with the entry under the normalized name. Remember and Forget both
 * go through Rewrite, which holds an exclusive lock on a sibling ".lock" file while it reloads the
 * file, drops the host's line, appends any new one and replaces the file with a rename.
 */
#include "acquisition/KnownHosts.h"

#include "support/AppFolders.h"
#include "support/HarrowUtils.h"
#include "support/Numbers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace qm {

namespace {

// A known-hosts file is a few lines per firewall; anything larger is not ours.
constexpr std::size_t kLargestFile = 1u << 20;
// Written as the first line only when Rewrite creates the file.
constexpr const char* kFileComment = "# SSH host keys accepted by Quillmarten: host:port key-type fingerprint";

// Owns one file descriptor, closes it on destruction and cannot be copied; a negative value, from
// a failed open, is never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The file as read: its entries, and every line with the entry name it holds (empty for
// comments and blank lines), so a rewrite keeps what it does not change.
struct LoadedFile {
    KnownHostsContents contents;
    // True as soon as the open succeeds, even if a later check fails; Rewrite adds the header
    // comment only when it is false.
    bool exists = false;
    std::vector<std::string> lines;
    // Rewrite walks lines and lineNames index by index, skipping the lines whose name matches.
    std::vector<std::string> lineNames;
};

std::string ErrorText(int error)
{
    return std::strerror(error);
}

void ParseLines(const std::string& text, LoadedFile& loaded)
{
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A trailing carriage return is removed, so files with CRLF line ends read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string name;
        std::string extra;
        KnownHostEntry entry;
        loaded.lines.push_back(line);
        if (!(fields >> name) || name.front() == '#') {
            loaded.lineNames.emplace_back();
            continue;
        }
        const auto hostAndPort = KnownHosts::ParseEntryName(name);
        // Exactly three fields: a fourth makes the line bad, and so does a fingerprint that is
        // just "SHA256:" with nothing after it.
        const bool complete = fields >> entry.key.type >> entry.key.fingerprint && !(fields >> extra);
        if (!hostAndPort || !complete || entry.key.fingerprint.rfind("SHA256:", 0) != 0 ||
            entry.key.fingerprint.size() <= 7) {
            loaded.contents.problem = "line " + std::to_string(number) + " is not \"host:port key-type fingerprint\"";
            return;
        }
        // The name is normalized again, so "FW1:22" is stored as "fw1:22", and a second line
        // spelled "fw1:22" counts as a duplicate.
        entry.hostAndPort = KnownHosts::EntryName(hostAndPort->host, hostAndPort->port);
        for (const KnownHostEntry& earlier : loaded.contents.entries) {
            if (earlier.hostAndPort != entry.hostAndPort) continue;
            loaded.contents.problem =
                "line " + std::to_string(number) + " records " + entry.hostAndPort + " a second time";
            return;
        }
        loaded.lineNames.push_back(entry.hostAndPort);
        loaded.contents.entries.push_back(std::move(entry));
    }
}

LoadedFile Load(const std::filesystem::path& file)
{
    LoadedFile loaded;
    // Non-blocking, so a FIFO put in the file's place cannot hold the login up.
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        // A missing file is not a problem: it reads as empty, with exists false.
        if (errno != ENOENT) loaded.contents.problem = ErrorText(errno);
        return loaded;
    }
    loaded.exists = true;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        loaded.contents.problem = ErrorText(errno);
        return loaded;
    }
    if (S_ISDIR(info.st_mode)) {
        loaded.contents.problem = "it is a folder, not a file";
        return loaded;
    }
    if (!S_ISREG(info.st_mode)) {
        loaded.contents.problem = "it is not a regular file";
        return loaded;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kLargestFile) {
        loaded.contents.problem = "it is larger than 1 MiB";
        return loaded;
    }
    // The buffer is sized from fstat. If the file turns out shorter, the read stops at end of
    // file, and the text is cut to what came.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            loaded.contents.problem = ErrorText(errno);
            return loaded;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    ParseLines(text, loaded);
    return loaded;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces file with text: a private temporary file put on disk, then renamed over it, so
// a crash or a second process never sees half a file. The error text on failure.
std::string ReplaceFile(const std::filesystem::path& file, const std::string& text)
{
    // The temporary file sits beside the target, so the rename stays within one filesystem. Adding
    // the pid keeps two processes from sharing a temporary name.
    const std::filesystem::path temporary = file.string() + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return "cannot create " + temporary.string() + ": " + ErrorText(errno);
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // errno is saved before close can change it. When the writes succeeded but close failed, the
    // error from close is reported instead.
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        return "cannot write " + temporary.string() + ": " + ErrorText(written ? errno : writeError);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return "cannot replace " + file.string() + ": " + ErrorText(renameError);
    }
    // An empty string means success.
    return {};
}

// Held around a read-change-write, so two programs recording keys at once keep both.
class RewriteLock {
public:
    // The lock is on a separate ".lock" file, since the known-hosts file itself is replaced by
    // rename. If the lock file cannot be opened, the rewrite proceeds without the lock.
    explicit RewriteLock(const std::filesystem::path& file)
        : fd_(::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (fd_.Get() >= 0) ::flock(fd_.Get(), LOCK_EX);
    }
    ~RewriteLock()
    {
        if (fd_.Get() >= 0) ::flock(fd_.Get(), LOCK_UN);
    }

private:
    Descriptor fd_;
};

}  // namespace

KnownHosts::KnownHosts(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path KnownHosts::DefaultFile() { return DefaultDataFolder() / kKnownHostsFileName; }

// Host names are lowercased, and a host holding a colon is put in brackets unless it already
// starts with one: host "A:B" with port 22 gives "[a:b]:22".
std::string KnownHosts::EntryName(const std::string& host, std::int32_t port)
{
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.find(':') != std::string::npos && name.front() != '[') name = "[" + name + "]";
    return name + ":" + std::to_string(port);
}

// Splits at the last colon and accepts ports 1 to 65535 only. Brackets are removed from the host,
// so EntryName puts them back and a name reads and writes the same.
std::optional<KnownHosts::HostAndPort> KnownHosts::ParseEntryName(std::string_view text)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto port = ParseInt64(text.substr(colon + 1), 1, 65535);
    if (!port) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt;  // an IPv6 address must be in brackets
    }
    return HostAndPort{std::string(host), static_cast<std::int32_t>(*port)};
}

KnownHostsContents KnownHosts::Read() const
{
    return Load(file_).contents;
}

std::vector<KnownHostEntry> KnownHosts::Entries() const
{
    KnownHostsContents contents = Read();
    // An unreadable file gives an empty list, the same as an empty file; Read still shows the
    // problem.
    if (!contents.Readable()) return {};
    return std::move(contents.entries);
}

HostKeyCheck KnownHosts::Check(const std::string& host, std::int32_t port, const HostKey& offered) const
{
    KnownHostsContents contents = Read();
    if (!contents.Readable()) {
        HostKeyCheck check;
        check.verdict = HostKeyVerdict::Unreadable;
        check.problem = std::move(contents.problem);
        return check;
    }
    const std::string name = EntryName(host, port);
    for (auto& entry : contents.entries) {
        if (entry.hostAndPort != name) continue;
        const bool same = entry.key.type == offered.type && entry.key.fingerprint == offered.fingerprint;
        // The stored key is returned with either verdict, so the caller can show it next to the
        // offered one.
        return {same ? HostKeyVerdict::Match : HostKeyVerdict::Changed, std::move(entry.key), {}};
    }
    // A host with no entry gets a default-constructed HostKeyCheck.
    return {};
}

KnownHostsChange KnownHosts::Remember(const std::string& host, std::int32_t port, const HostKey& key)
{
    return Rewrite(EntryName(host, port), &key);
}

KnownHostsChange KnownHosts::Forget(const std::string& host, std::int32_t port)
{
    return Rewrite(EntryName(host, port), nullptr);
}

KnownHostsChange KnownHosts::Rewrite(const std::string& name, const HostKey* key)
{
    KnownHostsChange change;
    change.status = KnownHostsChange::Status::Failed;
    if (file_.has_parent_path() && !EnsurePrivateFolder(file_.parent_path())) {
        change.error = "cannot create the folder " + file_.parent_path().string() + ": " + ErrorText(errno);
        return change;
    }
    // The file is loaded under the lock, so an entry written meanwhile by another process is kept.
    const RewriteLock lock(file_);
    const LoadedFile loaded = Load(file_);
    if (!loaded.contents.Readable()) {
        // Rewriting a file that could not be read would drop every pin it holds.
        change.error = KnownHostsUnreadableText(file_, loaded.contents.problem);
        return change;
    }
    std::string text = loaded.exists ? std::string() : std::string(kFileComment) + "\n";
    bool found = false;
    for (std::size_t i = 0; i < loaded.lines.size(); ++i) {
        if (loaded.lineNames[i] == name) {
            found = true;
            continue;
        }
        text += loaded.lines[i] + "\n";
    }
    // Forgetting a host that is not recorded writes nothing and reports NotRecorded.
    if (key == nullptr && !found) {
        change.status = KnownHostsChange::Status::NotRecorded;
        change.error = "No SSH host key is recorded for " + name + " in " + file_.string() + ".";
        return change;
    }
    // The new line always goes at the end, so a host whose key is remembered again moves to the
    // last line.
    if (key != nullptr) text += name + " " + key->type + " " + key->fingerprint + "\n";
    change.error = ReplaceFile(file_, text);
    if (!change.error.empty()) {
        WriteDebug(LOG_GENERAL, "KnownHosts: %s", change.error.c_str());
        return change;
    }
    change.status = KnownHostsChange::Status::Done;
    return change;
}

std::string KnownHostsUnreadableText(const std::filesystem::path& file, const std::string& problem)
{
    return "The SSH known-hosts file " + file.string() + " cannot be read (" + problem +
           "), so no SSH host key can be checked: every SSH login is refused until it is mended. Make it a readable "
           "file of this user again, or move it aside to start afresh (every host's key is then recorded anew).";
}

}  // namespace qm
