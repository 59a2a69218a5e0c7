/*
 * Decides which disk-usage warning is due and builds its title, paragraphs and suppression value
 * from the maximum file count, the seconds between polls and the last file size.
 * DiskUsageNoticeFor picks the kind through ChooseDiskUsageWarning. For the file-count kind it
 * uses MaxFileCountWarningTexts, whose sizes come from FormatDiskSize. Otherwise it uses the fixed
 * space texts plus DailyVolumeText.
 */
#include "recording/DiskUsage.h"

#include <charconv>

namespace qm {

namespace {

std::string FixedTwoDecimals(double value)
{
    char text[64];
    // to_chars writes no terminator, so the string spans up to the returned end pointer.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

}  // namespace

DiskUsageWarning ChooseDiskUsageWarning(std::int32_t maxFileCount, bool doNotShowMaxCount, bool doNotShowSpace)
{
    // Any nonzero count, negative ones included, selects the file-count warning. The space warning
    // applies only to a count of 0.
    if (maxFileCount != 0) return doNotShowMaxCount ? DiskUsageWarning::None : DiskUsageWarning::MaxFileCount;
    return doNotShowSpace ? DiskUsageWarning::None : DiskUsageWarning::Space;
}

std::string FormatDiskSize(double bytes)
{
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB"};
    std::size_t unit = 0;
    // The test is strictly above 1024 and stops at GB. So 1536 gives 1.50KB, while exactly 1024
    // stays 1024.00B.
    while (unit + 1 < std::size(kUnits) && bytes > 1024) {
        bytes /= 1024;
        ++unit;
    }
    return FixedTwoDecimals(bytes) + kUnits[unit];
}

std::string DailyVolumeText(std::int64_t secondsBetweenPolls, std::uint64_t lastFileSize)
{
    // Seconds below 1 become 1, so the division never divides by zero.
    const std::uint64_t seconds = secondsBetweenPolls < 1 ? 1 : static_cast<std::uint64_t>(secondsBetweenPolls);
    // Integer division comes first: 7 seconds gives 12342 polls a day, and the fraction is dropped
    // before the multiplication.
    const std::uint64_t volume = (86400 / seconds) * lastFileSize;
    // Each unit is a right shift, so the figure is truncated. A volume of 1049600 bytes prints
    // 1MB, and 2047 bytes prints 1KB.
    if (volume > 1074790399) return std::to_string(volume >> 30) + "GB";
    if (volume > 1049599) return std::to_string(volume >> 20) + "MB";
    if (volume > 1024) return std::to_string(volume >> 10) + "KB";
    return std::to_string(volume) + "B";
}

MaxFileCountTexts MaxFileCountWarningTexts(std::int32_t maxFileCount, std::int64_t secondsBetweenPolls,
                                           std::uint64_t lastFileSize)
{
    const std::int64_t count = maxFileCount == 0 ? 1 : maxFileCount;
    const std::int64_t seconds = secondsBetweenPolls < 1 ? 1 : secondsBetweenPolls;
    const double size = static_cast<double>(lastFileSize);
    // These are the file counts for an hour and for a day of polls. For example, 30 seconds gives
    // 120 and 2880.
    const std::int64_t perHour = 3600 / seconds;
    const std::int64_t perDay = 86400 / seconds;

    MaxFileCountTexts texts;
    texts.countText = "Quillmarten is currently configured to keep the last " + std::to_string(count) +
                      " Quillmarten Record (QMR) files.  This figure is controlled by 'Maximum file count' in "
                      "File -> Global Settings -> Recording.";
    // Minutes of history are count times seconds divided by 60, so 100 files at 30 seconds give
    // 50. Each disk figure multiplies a count by the last file size.
    texts.estimateText = "Based on averages from the last few minutes these files will occupy " +
                         FormatDiskSize(static_cast<double>(count) * size) + " of disk space and provide " +
                         std::to_string(count * seconds / 60) +
                         " minutes of historical data.  'Maximum file count' should be adjusted to " +
                         std::to_string(perHour) + " (" + FormatDiskSize(static_cast<double>(perHour) * size) +
                         ") to provide 1 hour of historical data and " + std::to_string(perDay) + " (" +
                         FormatDiskSize(static_cast<double>(perDay) * size) + ") to provide 24 hours.";
    return texts;
}

std::optional<DiskUsageNotice> DiskUsageNoticeFor(std::int32_t maxFileCount, std::int64_t secondsBetweenPolls,
                                                  std::uint64_t lastFileSize, bool doNotShowMaxCount,
                                                  bool doNotShowSpace)
{
    DiskUsageNotice notice;
    notice.kind = ChooseDiskUsageWarning(maxFileCount, doNotShowMaxCount, doNotShowSpace);
    switch (notice.kind) {
    case DiskUsageWarning::MaxFileCount: {
        MaxFileCountTexts texts = MaxFileCountWarningTexts(maxFileCount, secondsBetweenPolls, lastFileSize);
        notice.title = kMaxFileCountDlgTitle;
        notice.paragraphs = {std::move(texts.countText), std::move(texts.estimateText)};
        notice.doNotShowName = kDoNotShowMaxCountValue;
        return notice;
    }
    case DiskUsageWarning::Space:
        notice.title = kSpaceDlgTitle;
        // The space notice ends with the computed daily volume after the two fixed texts.
        notice.paragraphs = {kSpaceDlgKeepAllText, kSpaceDlgEstimateText,
                             DailyVolumeText(secondsBetweenPolls, lastFileSize)};
        notice.doNotShowName = kDoNotShowSpaceValue;
        return notice;
    case DiskUsageWarning::None:
        break;
    }
    return std::nullopt;
}

}  // namespace qm
