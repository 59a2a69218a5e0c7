#pragma once
// The one capture file that receives command output at a time: created private to the user
// (mode 0600), session files rotated to "...Last.txt" first, NUL bytes of the output dropped.
// Also counts the blocks of a session download for the progress text.
//
// A firewall is not trusted to end its output: a file that grows past the capture limit (or
// past the free disk space less a reserve) is abandoned and removed, and the writer stays
// overflowed (dropping output, opening nothing) until the next exchange resets it.

#include "session/CaptureFiles.h"
#include "session/SessionRecord.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qm {

enum class FirewallKind;

// Bytes of listing one session takes at most (a FortiGate's detailed entry is the longest).
inline constexpr std::uint64_t kCaptureBytesPerSession = 2048;
// Enough for the largest table the program supports: 8 GiB.
inline constexpr std::uint64_t kDefaultCaptureLimitBytes = kLargestSessionTable * kCaptureBytesPerSession;
// Free disk space a capture always leaves, so the records and logs can still be written.
inline constexpr std::uint64_t kCaptureDiskReserveBytes = 256ull << 20;

struct CaptureLimits {
    std::uint64_t maxBytes = kDefaultCaptureLimitBytes;  // one capture file at most
    std::uint64_t diskReserve = kCaptureDiskReserveBytes;
};

class CaptureFileWriter {
public:
    explicit CaptureFileWriter(CaptureLocation location, CaptureLimits limits = {});
    ~CaptureFileWriter();
    CaptureFileWriter(const CaptureFileWriter&) = delete;
    CaptureFileWriter& operator=(const CaptureFileWriter&) = delete;

    const CaptureLocation& Location() const { return location_; }

    // Closes any open file and opens baseName, emptied. Session files are rotated first.
    // A failed open is logged; output is then dropped until the next Open.
    bool Open(std::string_view baseName);
    // True when a file was open.
    bool Close();
    bool IsOpen() const;
    // Writes the bytes up to, but without, any NUL byte among them. A write that would pass
    // the file's limit abandons the capture instead.
    void Write(std::string_view bytes);
    // Closes and removes the open file: its output is incomplete and must not be parsed.
    void Abandon();

    // A capture passed its limit since the last ResetOverflow; OverflowText says so in words.
    bool Overflowed() const { return overflowed_.load(); }
    std::string OverflowText() const;
    void ResetOverflow();

    // Download progress: the session download's blocks against the previous download's.
    void StartDownload() { blockCount_ = 0; }
    void FinishDownload() { previousBlockCount_ = blockCount_; }
    void ResetProgress() { previousBlockCount_ = 0; }
    // The pane 1 text for one more block: " Dnl Blk: %2d" on a first download, else
    // " Downloading: %d%%" while at most 100%; empty when nothing is to be shown.
    std::string NextBlockProgress();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // Moves an existing session file to its "Last" name, replacing an older one.
    void Rotate(std::string_view baseName);

    // Closes and removes the open file; lock held.
    void AbandonLocked();

    CaptureLocation location_;
    const CaptureLimits limits_;
    // The notification thread writes; a disconnect may close from another thread.
    mutable std::mutex mutex_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::filesystem::path path_;     // of the open file
    std::uint64_t written_ = 0;      // bytes in the open file
    std::uint64_t fileLimit_ = 0;    // bytes the open file may hold
    std::atomic<bool> overflowed_{false};
    std::string overflowText_;
    std::int32_t blockCount_ = 0;
    std::int32_t previousBlockCount_ = 0;
};

// The capture files of one firewall type, for removal at process end.
void RemoveCaptureFiles(const CaptureLocation& location, FirewallKind kind);

// Removes the capture files in folder whose name starts with the id of a process that no
// longer runs (left by a killed program); returns how many. Files without an id prefix
// (offline data) and those of running processes stay.
int RemoveOrphanedCaptureFiles(const std::filesystem::path& folder);

}  // namespace qm
