// Replay navigation: following live, pause and play, reset to the newest record, opening a
// file, and the file of a clicked time point.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recording/RecordStore.h"
#include "recording/ReplayNavigator.h"
#include "RecordStoreTestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::LocalMoment;
using testing::ScratchFolder;
using testing::TimeZoneGuard;
using testing::TouchFile;

class ReplayNavigatorTest : public ::testing::Test {
protected:
    ReplayNavigatorTest() : store_(Settings()), navigator_(store_) {}

    RecordStoreSettings Settings() const
    {
        RecordStoreSettings settings;
        settings.root = root_.Path();
        return settings;
    }

    // One poll as the poll thread does it: the record in place, then reported.
    fs::path Record(int second)
    {
        const PollPaths paths = store_.PreparePollPaths("10.0.0.1", "FW1", "", LocalMoment(2026, 12, 9, 10, 0, second));
        TouchFile(paths.finalPath);
        store_.ApplyRotation(paths.finalPath);
        navigator_.OnRecordWritten(paths.finalPath);
        return paths.finalPath;
    }

    // The files the record/replay thread would read, until it has to wait.
    std::vector<fs::path> ShowAll()
    {
        std::vector<fs::path> shown;
        for (NextFile next = navigator_.NextFileToShow(); !next.file.empty(); next = navigator_.NextFileToShow())
            shown.push_back(next.file);
        return shown;
    }

    TimeZoneGuard zone_{"UTC0"};
    ScratchFolder root_;
    RecordStore store_;
    ReplayNavigator navigator_;
};

TEST_F(ReplayNavigatorTest, NothingToShowBeforeAnythingIsRecorded)
{
    EXPECT_FALSE(navigator_.Reset());
    EXPECT_FALSE(navigator_.GraphResetPending());
    EXPECT_TRUE(navigator_.CurrentRecordFile().empty());
    const NextFile next = navigator_.NextFileToShow();
    EXPECT_TRUE(next.file.empty());
    EXPECT_FALSE(next.clearGraphs);
}

TEST_F(ReplayNavigatorTest, ConnectFollowsTheFirstRecordThenWalksOn)
{
    const fs::path earlier = Record(0);  // before Connect: not followed
    EXPECT_TRUE(navigator_.CurrentRecordFile().empty());

    navigator_.FollowLive();
    const fs::path first = Record(5);
    EXPECT_EQ(navigator_.CurrentRecordFile(), first);
    EXPECT_FALSE(navigator_.FollowingLive());

    NextFile next = navigator_.NextFileToShow();
    EXPECT_EQ(next.file, first);  // the start file itself, on cleared graphs
    EXPECT_TRUE(next.clearGraphs);
    EXPECT_TRUE(navigator_.NextFileToShow().file.empty());  // waiting for the next poll

    const fs::path second = Record(10);
    EXPECT_EQ(navigator_.CurrentRecordFile(), first);  // the walk, not the writer, moves on
    next = navigator_.NextFileToShow();
    EXPECT_EQ(next.file, second);
    EXPECT_FALSE(next.clearGraphs);
    EXPECT_EQ(navigator_.CurrentRecordFile(), second);
    EXPECT_EQ(navigator_.LastWrittenRecordFile(), second);
    EXPECT_NE(earlier, second);
}

TEST_F(ReplayNavigatorTest, PauseHoldsTheViewAndPlayCatchesUpFileByFile)
{
    navigator_.FollowLive();
    Record(0);
    ShowAll();
    navigator_.Pause();
    std::vector<fs::path> written;
    for (int second : {5, 10, 15}) written.push_back(Record(second));
    EXPECT_TRUE(navigator_.NextFileToShow().file.empty());

    navigator_.Play();
    EXPECT_EQ(ShowAll(), written);
}

TEST_F(ReplayNavigatorTest, OpenFileReplaysFromItSlowlyAndStaysThere)
{
    std::vector<fs::path> written;
    for (int second : {0, 5, 10}) written.push_back(Record(second));
    navigator_.FollowLive();  // Connect, then the user opens a file before the first poll
    navigator_.Pause();
    navigator_.OpenFile(written[0]);

    EXPECT_FALSE(navigator_.Paused());
    EXPECT_EQ(navigator_.PlayInterval(), 2);
    EXPECT_EQ(navigator_.CurrentRecordFile(), written[0]);
    const fs::path live = Record(15);
    EXPECT_EQ(navigator_.CurrentRecordFile(), written[0]);

    const NextFile first = navigator_.NextFileToShow();
    EXPECT_EQ(first.file, written[0]);
    EXPECT_TRUE(first.clearGraphs);
    EXPECT_EQ(ShowAll(), (std::vector<fs::path>{written[1], written[2], live}));
}

TEST_F(ReplayNavigatorTest, ResetReturnsToTheNewestRecordOnClearedGraphs)
{
    std::vector<fs::path> written;
    for (int second : {0, 5, 10}) written.push_back(Record(second));
    navigator_.OpenFile(written[0]);
    navigator_.NextFileToShow();
    navigator_.NextFileToShow();
    navigator_.Pause();

    EXPECT_TRUE(navigator_.Reset());
    EXPECT_FALSE(navigator_.Paused());
    const NextFile next = navigator_.NextFileToShow();
    EXPECT_EQ(next.file, written[2]);
    EXPECT_TRUE(next.clearGraphs);
}

TEST_F(ReplayNavigatorTest, UnreadableFileStopsTheViewUntilANewStart)
{
    const fs::path first = Record(0);
    navigator_.OpenFile(first);
    navigator_.OnRecordReadFailed(root_ / "another.qmr");  // not the current file: no effect
    EXPECT_EQ(navigator_.CurrentRecordFile(), first);

    navigator_.OnRecordReadFailed(first);
    EXPECT_TRUE(navigator_.CurrentRecordFile().empty());
    Record(5);
    EXPECT_TRUE(navigator_.NextFileToShow().file.empty());
    EXPECT_TRUE(navigator_.Reset());
    EXPECT_FALSE(navigator_.NextFileToShow().file.empty());
}

TEST_F(ReplayNavigatorTest, PlayIntervalStaysWithinTheList)
{
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 0}};
    for (const auto& c : cases) {
        navigator_.SetPlayInterval(c[0]);
        EXPECT_EQ(navigator_.PlayInterval(), c[1]) << c[0];
    }
}

// ---------------------------------------------------------------------------------------

TEST(ReplayTimePointTest, ClickedTimeGivesTheFileOfThatSecondPlusTheOffset)
{
    TimeZoneGuard zone("UTC0");
    const fs::path current = "/data/RecordedData/192.168.1.99 FW1/26-12-09/14-hour/261209-140305.qmr";
    struct Case {
        int offsetHours;
        const char* expected;
    };
    const Case cases[] = {
        {0, "/data/RecordedData/192.168.1.99 FW1/26-12-09/14-hour/261209-141000.qmr"},
        {1, "/data/RecordedData/192.168.1.99 FW1/26-12-09/15-hour/261209-151000.qmr"},
        {10, "/data/RecordedData/192.168.1.99 FW1/26-12-10/00-hour/261210-001000.qmr"},
    };
    for (const Case& c : cases) {
        const TimePointFile found = PathForTimePoint(current, LocalMoment(2026, 12, 9, 14, 10, 0), c.offsetHours);
        EXPECT_TRUE(found.Ok()) << c.offsetHours;
        EXPECT_EQ(found.file, c.expected);
    }
}

TEST(ReplayTimePointTest, CurrentFileOutsideTheDatedTreeIsRefused)
{
    const char* paths[] = {
        "",
        "261209-140305.qmr",
        "/data/export/261209-140305.qmr",
        "/data/26-12-09/misc/261209-140305.qmr",
        "/data/26-12-0x/14-hour/261209-140305.qmr",
        "26-12-09/14-hour/261209-140305.qmr",  // nothing above the date folder
    };
    for (const char* path : paths) {
        const TimePointFile found = PathForTimePoint(path, 1000000, 0);
        EXPECT_FALSE(found.Ok()) << path;
        EXPECT_EQ(found.error, "Recorded data path format invalid, must be in ...\\yy-mm-dd\\hh-hour\\ format.");
        EXPECT_TRUE(found.file.empty());
    }
}

}  // namespace
}  // namespace qm
