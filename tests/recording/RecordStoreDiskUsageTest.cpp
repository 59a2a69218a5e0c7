// The disk-usage warnings: which one is shown, the size texts and the estimates.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recording/DiskUsage.h"

namespace qm {
namespace {

// A nonzero maximum file count means files rotate, so only its own do-not-show flag can hide the
// count warning. A zero count keeps every file, so the space warning shows unless doNotShowSpace
// is set; the count flag has no effect then.
TEST(RecordStoreDiskUsageTest, CountWarningWhileFilesRotateDailyEstimateWhileAllAreKept)
{
    struct Case {
        std::int32_t maxFileCount;
        bool doNotShowMaxCount;
        bool doNotShowSpace;
        DiskUsageWarning expected;
    };
    const Case cases[] = {
        {250, false, false, DiskUsageWarning::MaxFileCount}, {250, true, false, DiskUsageWarning::None},
        {250, false, true, DiskUsageWarning::MaxFileCount},  {0, false, false, DiskUsageWarning::Space},
        {0, false, true, DiskUsageWarning::None},            {0, true, false, DiskUsageWarning::Space},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseDiskUsageWarning(c.maxFileCount, c.doNotShowMaxCount, c.doNotShowSpace), c.expected)
            << c.maxFileCount << c.doNotShowMaxCount << c.doNotShowSpace;
        // The notice every front end shows: title, paragraphs and the value that hides it.
        const auto notice = DiskUsageNoticeFor(c.maxFileCount, 5, 5400, c.doNotShowMaxCount, c.doNotShowSpace);
        ASSERT_EQ(notice.has_value(), c.expected != DiskUsageWarning::None);
        if (!notice) continue;
        EXPECT_EQ(notice->kind, c.expected);
        const bool count = c.expected == DiskUsageWarning::MaxFileCount;
        EXPECT_EQ(notice->title, count ? kMaxFileCountDlgTitle : kSpaceDlgTitle);
        EXPECT_EQ(notice->doNotShowName, count ? kDoNotShowMaxCountValue : kDoNotShowSpaceValue);
        const std::vector<std::string> paragraphs =
            count ? std::vector<std::string>{MaxFileCountWarningTexts(250, 5, 5400).countText,
                                             MaxFileCountWarningTexts(250, 5, 5400).estimateText}
                  : std::vector<std::string>{kSpaceDlgKeepAllText, kSpaceDlgEstimateText, DailyVolumeText(5, 5400)};
        EXPECT_EQ(notice->paragraphs, paragraphs);
    }
}

// The unit changes only above 1024 of the smaller unit: 1024 stays "1024.00B", 1025 gives 1.00KB,
// and 12500000 / 1048576 gives 11.92MB. GB is the largest unit, so 5 TiB shows as 5120.00GB.
TEST(RecordStoreDiskUsageTest, SizeTextChangesUnitAbove1024)
{
    struct Case {
        double bytes;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0.00B"},           {1024, "1024.00B"},          {1025, "1.00KB"},
        {1048576, "1024.00KB"}, {12500000, "11.92MB"},       {864000000, "823.97MB"},
        {2147483648.0, "2.00GB"}, {5497558138880.0, "5120.00GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDiskSize(c.bytes), c.expected) << c.bytes;
}

// The day's volume is 86400 / seconds × the file size, truncated to whole units. At 5 s that is
// 17280 × 50000 = 864,000,000 B, or 823.97MB, shown as 823MB; 1049599 B is 1024.999KB, shown as
// 1024KB.
TEST(RecordStoreDiskUsageTest, DailyVolumeUsesWholeUnits)
{
    struct Case {
        std::int64_t secondsBetweenPolls;
        std::uint64_t lastFileSize;
        const char* expected;
    };
    const Case cases[] = {
        {5, 50000, "823MB"},              // 17280 polls a day
        {86400, 1024, "1024B"},           {86400, 1025, "1KB"},
        {86400, 1049599, "1024KB"},       {86400, 1049600, "1MB"},
        {86400, 1074790399, "1024MB"},    {86400, 1074790400, "1GB"},
        {0, 1, "84KB"},                   // no time between polls counts as one second
        {1, 999999, "80GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DailyVolumeText(c.secondsBetweenPolls, c.lastFileSize), c.expected)
            << c.secondsBetweenPolls << " " << c.lastFileSize;
}

TEST(RecordStoreDiskUsageTest, MaxFileCountTextsGiveHistoryAndAdvice)
{
    // 250 files × 50000 B = 11.92MB, and 250 × 5 s = 1250 s, which is 20 whole minutes; one hour
    // needs 3600 / 5 = 720 files (34.33MB) and a day needs 17280 files (823.97MB).
    const MaxFileCountTexts texts = MaxFileCountWarningTexts(250, 5, 50000);
    EXPECT_EQ(texts.countText,
              "Quillmarten is currently configured to keep the last 250 Quillmarten Record (QMR) files.  This "
              "figure is controlled by 'Maximum file count' in File -> Global Settings -> Recording.");
    EXPECT_EQ(texts.estimateText,
              "Based on averages from the last few minutes these files will occupy 11.92MB of disk space and "
              "provide 20 minutes of historical data.  'Maximum file count' should be adjusted to 720 (34.33MB) "
              "to provide 1 hour of historical data and 17280 (823.97MB) to provide 24 hours.");
}

TEST(RecordStoreDiskUsageTest, MaxFileCountTextsTreatZeroesAsOne)
{
    // A zero file count and zero seconds both count as 1, so one 1000-byte file covers 1 s, which
    // is 0 minutes; an hour is then 3600 files (3.43MB) and a day 86400 files (82.40MB).
    const MaxFileCountTexts texts = MaxFileCountWarningTexts(0, 0, 1000);
    EXPECT_NE(texts.countText.find("keep the last 1 Quillmarten"), std::string::npos);
    EXPECT_EQ(texts.estimateText,
              "Based on averages from the last few minutes these files will occupy 1000.00B of disk space and "
              "provide 0 minutes of historical data.  'Maximum file count' should be adjusted to 3600 (3.43MB) "
              "to provide 1 hour of historical data and 86400 (82.40MB) to provide 24 hours.");
}

}  // namespace
}  // namespace qm
