#pragma once
// Sends the process-wide logs to files in a folder of the test's own for the life of the
// object, and reads back what reached them. The logs are process-wide, so every test that
// looks at them starts and ends with them reset.

#include "support/HarrowUtils.h"
#include "testsupport/ScratchFolder.h"

#include <filesystem>
#include <string>

namespace qm::testing {

inline constexpr int kAllLogLevels = LOG_GENERAL | LOG_PROGRESS | LOG_DETAIL;

struct LogCaptureOptions {
    std::string tag = "QMT";
    int mask = LOG_GENERAL;
    bool withAlerts = false;  // also open the alert log in the same folder
};

class LogCapture {
public:
    explicit LogCapture(std::filesystem::path folder, const LogCaptureOptions& options = {})
        : folder_(std::move(folder))
    {
        CHarrowUtils& log = CHarrowUtils::Instance();
        log.Reset();
        log.OpenDebugChannel(DebugFile(), options.tag, true, options.mask);
        if (options.withAlerts) log.OpenAlertChannel(AlertFile(), options.tag, true, options.mask);
    }
    ~LogCapture() { CHarrowUtils::Instance().Reset(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::filesystem::path DebugFile() const { return folder_ / kDebugLogFileName; }
    std::filesystem::path AlertFile() const { return folder_ / kAlertLogFileName; }
    std::string DebugText() const { return ReadWholeFile(DebugFile()); }
    std::string AlertText() const { return ReadWholeFile(AlertFile()); }

private:
    std::filesystem::path folder_;
};

}  // namespace qm::testing
