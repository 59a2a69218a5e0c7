#pragma once
// The disk-usage figures and warning texts shown a minute or two after recording starts:
// either how much disk the kept files take (a maximum file count is set) or how much is
// added every day (every file is kept).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

inline constexpr const char* kMaxFileCountDlgTitle = "Warning: Quillmarten Recorded Data Maximum File Count ";
inline constexpr const char* kSpaceDlgTitle = "Warning: Quillmarten Recorded Data Disk Space Estimate";
inline constexpr const char* kSpaceDlgKeepAllText =
    "Quillmarten currently has File -> Global Settings -> Recording -> Maximum file count set to 0, which means "
    "that Quillmarten is keeping all recorded data. Please ensure you monitor the disk space usage regularly to "
    "prevent 'disk full' problems.";
inline constexpr const char* kSpaceDlgEstimateText =
    "Based on the last 1-2 minutes of recording, Quillmarten will be storing the following amount of data every "
    "24 hours:";
inline constexpr const char* kDoNotShowAgainText = "Do not show this message again.";
// Values of the section "QM-DoNotShow" that suppress the two warnings.
inline constexpr const char* kDoNotShowMaxCountValue = "QMR-MaxCount";
inline constexpr const char* kDoNotShowSpaceValue = "QMR-Space";

enum class DiskUsageWarning { None, MaxFileCount, Space };

// Which warning the disk-usage check shows: the file-count one while a maximum is set, the
// daily estimate while every file is kept, nothing when that one was suppressed.
DiskUsageWarning ChooseDiskUsageWarning(std::int32_t maxFileCount, bool doNotShowMaxCount, bool doNotShowSpace);

// "%.2fB", or KB, MB, GB after dividing by 1024 while the value is above 1024.
std::string FormatDiskSize(double bytes);

// The daily volume, (86400 / seconds between polls) * last file size, as "%uB", or KB, MB,
// GB shifted right by 10, 20, 30 above 1024, 1049599 and 1074790399 bytes.
std::string DailyVolumeText(std::int64_t secondsBetweenPolls, std::uint64_t lastFileSize);

struct MaxFileCountTexts {
    std::string countText;     // how many files are kept and where that is set
    std::string estimateText;  // their disk space and history, and the counts for 1 and 24 hours
};

// The two texts of the file-count warning for the maximum count, the seconds between polls
// and the size of the last file (a count of 0 and seconds below 1 count as 1).
MaxFileCountTexts MaxFileCountWarningTexts(std::int32_t maxFileCount, std::int64_t secondsBetweenPolls,
                                           std::uint64_t lastFileSize);

// The warning the disk-usage check gives: its title, its paragraphs and the "QM-DoNotShow"
// value that suppresses it.
struct DiskUsageNotice {
    DiskUsageWarning kind = DiskUsageWarning::None;
    std::string title;
    std::vector<std::string> paragraphs;
    std::string doNotShowName;
};

// The notice for the record store's maximum file count, the seconds between polls and the
// size of the last file; no value when the warning due was suppressed.
std::optional<DiskUsageNotice> DiskUsageNoticeFor(std::int32_t maxFileCount, std::int64_t secondsBetweenPolls,
                                                  std::uint64_t lastFileSize, bool doNotShowMaxCount,
                                                  bool doNotShowSpace);

}  // namespace qm
