#include "acquisition/CaptureFileWriter.h"

#include "session/FirewallPoll.h"
#include "support/HarrowUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qm {

namespace {

bool IsSessionFile(std::string_view baseName)
{
    return baseName == kUnitSessionFile || baseName == kPixConnectionFile;
}

std::string_view LastName(std::string_view baseName)
{
    return baseName == kUnitSessionFile ? kUnitSessionLastFile : kPixConnectionLastFile;
}

}  // namespace

CaptureFileWriter::CaptureFileWriter(CaptureLocation location) : location_(std::move(location)) {}

CaptureFileWriter::~CaptureFileWriter() = default;

void CaptureFileWriter::Rotate(std::string_view baseName)
{
    const std::filesystem::path current = location_.PathOf(baseName);
    std::error_code error;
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
    file_.reset();
    if (IsSessionFile(baseName)) Rotate(baseName);
    const std::filesystem::path path = location_.PathOf(baseName);
    // Command output may name the firewall's users and addresses: readable by its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (file == nullptr) {
        const int error = errno;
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

std::string CaptureFileWriter::NextBlockProgress()
{
    char text[64];
    if (previousBlockCount_ != 0) {
        const float percent = static_cast<float>(blockCount_) * (100.0f / static_cast<float>(previousBlockCount_));
        ++blockCount_;
        if (percent > 100.0f) return {};
        std::snprintf(text, sizeof text, " Downloading: %d%%", static_cast<int>(percent));
        return text;
    }
    std::snprintf(text, sizeof text, " Dnl Blk: %2d", blockCount_);
    ++blockCount_;
    return text;
}

void RemoveCaptureFiles(const CaptureLocation& location, FirewallKind kind)
{
    static constexpr const char* kFortiGateFiles[] = {kUnitSystemFile, kUnitTtlFile, kUnitSessionFile,
                                                      kUnitSessionLastFile, kUnitInterfaceFile};
    static constexpr const char* kCiscoFiles[] = {kPixConfigFile, kPixVersionFile, kPixConnectionFile,
                                                  kPixConnectionLastFile};
    std::error_code error;
    if (kind == FirewallKind::FortiGate)
        for (const char* name : kFortiGateFiles) std::filesystem::remove(location.PathOf(name), error);
    else
        for (const char* name : kCiscoFiles) std::filesystem::remove(location.PathOf(name), error);
}

}  // namespace qm
