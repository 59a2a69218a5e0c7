#pragma once
// The one capture file that receives command output at a time: created private to the user
// (mode 0600), session files rotated to "...Last.txt" first, NUL bytes of the output dropped.
// Also counts the blocks of a session download for the progress text.

#include "session/CaptureFiles.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qm {

enum class FirewallKind;

class CaptureFileWriter {
public:
    explicit CaptureFileWriter(CaptureLocation location);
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
    // Writes the bytes up to, but without, any NUL byte among them.
    void Write(std::string_view bytes);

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

    CaptureLocation location_;
    // The notification thread writes; a disconnect may close from another thread.
    mutable std::mutex mutex_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::int32_t blockCount_ = 0;
    std::int32_t previousBlockCount_ = 0;
};

// The capture files of one firewall type, for removal at process end.
void RemoveCaptureFiles(const CaptureLocation& location, FirewallKind kind);

}  // namespace qm
