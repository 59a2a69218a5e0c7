#include "support/HarrowUtils.h"

#include "support/ControlCharacters.h"
#include "support/LogSecrets.h"
#include "support/LogTime.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <system_error>
#include <vector>

namespace qm {

namespace {

std::string FormatMessage(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return {};
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

bool WriteAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// A message as it may be written: the secrets of the connections in use hidden, control
// bytes of firewall output escaped (line breaks kept).
std::string CleanMessage(std::string message)
{
    return NeutraliseControls(RedactLogSecrets(std::move(message)), LineBreaks::Keep);
}

// prefix, message and the line feed, with the message cut to keep within kMaxLogLineBytes.
std::string BoundedLine(const std::string& prefix, std::string message)
{
    const std::size_t room = kMaxLogLineBytes - 1 - prefix.size();
    if (message.size() > room) {
        // Room for the mark with the largest count it can show.
        const std::size_t markRoom = std::string(" [... 18446744073709551615 bytes cut]").size();
        std::size_t keep = room > markRoom ? room - markRoom : 0;
        // Never half a UTF-8 character or half an escape.
        while (keep > 0 && (static_cast<unsigned char>(message[keep]) & 0xC0u) == 0x80u) --keep;
        if (const std::size_t escape = message.rfind("\\x", keep); escape != std::string::npos && escape + 4 > keep)
            keep = escape;
        const std::size_t cut = message.size() - keep;
        message.resize(keep);
        message += " [... " + std::to_string(cut) + " bytes cut]";
    }
    return prefix + message + "\n";
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the log for one line, moving a full file aside first. The desktop program and the
// command-line tool may write the same log at once: each holds an exclusive lock on the file
// it opened until its line is written, and only the holder of the lock on the file still
// under the log's name moves it aside. A writer that waited on a file moved aside meanwhile
// opens the new one, so a fresh file is never taken for a full one and the ".1" is never lost.
// The descriptor returned holds the lock until it is closed; -1 when the file cannot be opened.
int OpenLockedForAppend(const std::filesystem::path& path, std::uint64_t limit, std::size_t incoming)
{
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) return fd;  // no locking here (some network file systems): write unlocked
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0) return fd;
        if (::stat(path.c_str(), &named) != 0 || !SameFile(opened, named)) {
            ::close(fd);  // moved aside while this writer waited
            continue;
        }
        if (opened.st_size == 0 || static_cast<std::uint64_t>(opened.st_size) + incoming <= limit) return fd;
        std::filesystem::path old = path;
        old += ".1";
        std::error_code ignored;
        std::filesystem::rename(path, old, ignored);
        ::close(fd);
    }
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

CHarrowUtils& CHarrowUtils::Instance()
{
    static CHarrowUtils instance;
    return instance;
}

void CHarrowUtils::OpenChannel(Channel& channel, const std::filesystem::path& path, const std::string& tag,
                               bool enabled, int mask)
{
    {
        std::lock_guard lock(settingsMutex_);
        tag_ = tag;
        enabled_ = enabled;
        mask_ = mask;
    }
    {
        std::lock_guard lock(channel.mutex);
        channel.path = path;
    }
    std::error_code ignored;  // a folder that cannot be made shows up as lines that cannot be written
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
}

void CHarrowUtils::OpenDebugChannel(const std::filesystem::path& path, const std::string& tag, bool enabled,
                                    int mask)
{
    OpenChannel(debug_, path, tag, enabled, mask);
}

void CHarrowUtils::OpenAlertChannel(const std::filesystem::path& path, const std::string& tag, bool enabled,
                                    int mask)
{
    OpenChannel(alert_, path, tag, enabled, mask);
}

void CHarrowUtils::SetLevelMask(int mask)
{
    std::lock_guard lock(settingsMutex_);
    mask_ = mask;
}

int CHarrowUtils::LevelMask() const
{
    std::lock_guard lock(settingsMutex_);
    return mask_;
}

void CHarrowUtils::SetFileSizeLimit(std::uint64_t bytes)
{
    std::lock_guard lock(settingsMutex_);
    fileLimit_ = bytes;
}

std::filesystem::path CHarrowUtils::DebugLogPath() const
{
    std::lock_guard lock(debug_.mutex);
    return debug_.path;
}

std::filesystem::path CHarrowUtils::AlertLogPath() const
{
    std::lock_guard lock(alert_.mutex);
    return alert_.path;
}

void CHarrowUtils::Reset()
{
    {
        std::lock_guard lock(settingsMutex_);
        tag_.clear();
        enabled_ = false;
        mask_ = 0;
        fileLimit_ = kDefaultLogFileLimit;
    }
    for (Channel* channel : {&debug_, &alert_}) {
        std::lock_guard lock(channel->mutex);
        channel->path.clear();
        channel->counter = 0;
    }
}

int CHarrowUtils::WriteLine(Channel& channel, int level, const char* format, va_list args)
{
    std::string tag;
    std::uint64_t limit = 0;
    {
        std::lock_guard lock(settingsMutex_);
        if (!enabled_ || (level & mask_) == 0) return 1;
        tag = tag_;
        limit = fileLimit_;
    }
    const std::string message = CleanMessage(FormatMessage(format, args));
    const std::string stamp = FormatLogTime(std::time(nullptr));

    std::lock_guard lock(channel.mutex);
    if (channel.path.empty()) return 1;
    const std::uint32_t number = channel.counter;
    const std::string line = BoundedLine("[" + stamp + "] [" + tag + ":" + std::to_string(number) + "] ", message);
    const int fd = OpenLockedForAppend(channel.path, limit, line.size());
    if (fd < 0) return 1;  // the line is lost and the counter stays
    ++channel.counter;
    const bool ok = WriteAll(fd, line);
    ::close(fd);
    return ok ? 0 : 1;
}

int CHarrowUtils::VWriteDebug(int level, const char* format, va_list args)
{
    return WriteLine(debug_, level, format, args);
}

int CHarrowUtils::VWriteAlert(int level, const char* format, va_list args)
{
    return WriteLine(alert_, level, format, args);
}

int CHarrowUtils::WriteDebug(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = VWriteDebug(level, format, args);
    va_end(args);
    return result;
}

int CHarrowUtils::WriteAlert(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = VWriteAlert(level, format, args);
    va_end(args);
    return result;
}

int WriteDebug(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = CHarrowUtils::Instance().VWriteDebug(level, format, args);
    va_end(args);
    return result;
}

int WriteAlert(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = CHarrowUtils::Instance().VWriteAlert(level, format, args);
    va_end(args);
    return result;
}

}  // namespace qm
