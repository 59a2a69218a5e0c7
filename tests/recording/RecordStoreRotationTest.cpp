// The run's file list: rotation to the maximum file count, CSV exports going with their
// records, emptied folders removed, and the deletion at process end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recording/RecordStore.h"
#include "RecordStoreTestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::LocalMoment;
using testing::ScratchFolder;
using testing::TimeZoneGuard;
using testing::TouchFile;

// Tests the store's list of files written in this run. Poll repeats one writer cycle: prepare
// paths, write the record and optionally its CSV, then ApplyRotation, which deletes the oldest
// listed records beyond maxFileCount along with hour and date folders they leave empty. The export
// settings decide whether a deleted record's CSV goes too. SetMaxFileCount changes the limit
// between polls, and DeleteRunFiles deletes the listed files at process end unless the count has
// been set to 0. The fixture uses UTC0 so the five polls fall into known folders on both sides of
// midnight.
class RecordStoreRotationTest : public ::testing::Test {
protected:
    void MakeStore(std::int32_t maxFileCount, bool autoExport = false, bool autoExportDelete = false)
    {
        RecordStoreSettings settings;
        settings.root = root_.Path();
        settings.maxFileCount = maxFileCount;
        settings.autoExport = autoExport;
        settings.autoExportDelete = autoExportDelete;
        // Replaces any earlier store, so a case loop starts each case with an empty run list.
        store_ = std::make_unique<RecordStore>(settings);
    }

    // One poll as the writer does it: paths, the record (and its CSV), rotation.
    PollPaths Poll(std::time_t when, bool withCsv = false)
    {
        const PollPaths paths = store_->PreparePollPaths("192.168.1.99", "FW1", "", when);
        TouchFile(paths.finalPath);
        if (withCsv) TouchFile(paths.csvPath, "csv");
        store_->ApplyRotation(paths.finalPath);
        return paths;
    }

    // The five polls of the tests: two before midnight, two after, one an hour later.
    std::vector<PollPaths> FivePolls(bool withCsv = false)
    {
        // 23:59:54 and 23:59:59 on 26-12-09, 00:00:04 and 00:00:09 in 26-12-10/00-hour, then
        // 01:00:00 in 01-hour.
        const std::time_t times[] = {
            LocalMoment(2026, 12, 9, 23, 59, 54), LocalMoment(2026, 12, 9, 23, 59, 59),
            LocalMoment(2026, 12, 10, 0, 0, 4),   LocalMoment(2026, 12, 10, 0, 0, 9),
            LocalMoment(2026, 12, 10, 1, 0, 0),
        };
        std::vector<PollPaths> polls;
        for (std::time_t when : times) polls.push_back(Poll(when, withCsv));
        return polls;
    }

    fs::path Firewall() const { return root_ / "192.168.1.99 FW1"; }

    TimeZoneGuard zone_{"UTC0"};
    ScratchFolder root_;
    std::unique_ptr<RecordStore> store_;
};

TEST_F(RecordStoreRotationTest, OnlyTheNewestFilesRemainAndEmptiedFoldersGo)
{
    MakeStore(3);
    const std::vector<PollPaths> polls = FivePolls();

    // With a limit of 3 only polls 2 to 4 survive, and the list holds exactly those in poll order.
    for (std::size_t i = 0; i < polls.size(); ++i) EXPECT_EQ(fs::exists(polls[i].finalPath), i >= 2) << i;
    EXPECT_EQ(store_->RunFiles(), (std::vector<fs::path>{polls[2].finalPath, polls[3].finalPath, polls[4].finalPath}));
    // The day before midnight held only rotated files: its hour and date folders are gone.
    EXPECT_FALSE(fs::exists(Firewall() / "26-12-09"));
    EXPECT_TRUE(fs::is_directory(Firewall() / "26-12-10" / "00-hour"));
}

TEST_F(RecordStoreRotationTest, FoldersHoldingOtherFilesStay)
{
    MakeStore(1);
    // A file the store did not write keeps its folder from being removed.
    TouchFile(Firewall() / "26-12-09" / "23-hour" / "notes.txt");
    FivePolls();
    EXPECT_TRUE(fs::exists(Firewall() / "26-12-09" / "23-hour" / "notes.txt"));
    // With a limit of 1 only the 01-hour poll remains, and 00-hour, left empty, goes.
    EXPECT_FALSE(fs::exists(Firewall() / "26-12-10" / "00-hour"));
    EXPECT_EQ(store_->RunFileCount(), 1u);
}

TEST_F(RecordStoreRotationTest, CsvExportGoesOnlyWhenAutomaticExportDeletesIt)
{
    struct Case {
        bool autoExport;
        bool autoExportDelete;
        bool csvDeleted;
    };
    // Only when both automatic export and its delete option are on does the rotated record's CSV
    // go; the newest CSV stays in every case.
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.autoExport) + std::to_string(c.autoExportDelete));
        // All cases share one root, so the tree and store are reset before each.
        fs::remove_all(Firewall());
        MakeStore(1, c.autoExport, c.autoExportDelete);
        const PollPaths first = Poll(LocalMoment(2026, 12, 9, 14, 3, 5), true);
        const PollPaths second = Poll(LocalMoment(2026, 12, 9, 14, 3, 10), true);
        EXPECT_FALSE(fs::exists(first.finalPath));
        EXPECT_EQ(fs::exists(first.csvPath), !c.csvDeleted);
        EXPECT_TRUE(fs::exists(second.csvPath));
    }
}

TEST_F(RecordStoreRotationTest, LoweringTheCountTrimsAtTheNextPoll)
{
    MakeStore(10);
    const std::vector<PollPaths> polls = FivePolls();
    store_->SetMaxFileCount(2);
    // The sixth poll rotates four files at once, down to the new limit of 2.
    const PollPaths sixth = Poll(LocalMoment(2026, 12, 10, 1, 0, 5));

    EXPECT_EQ(store_->RunFiles(), (std::vector<fs::path>{polls[4].finalPath, sixth.finalPath}));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(fs::exists(polls[i].finalPath)) << i;
    EXPECT_FALSE(fs::exists(Firewall() / "26-12-10" / "00-hour"));
}

TEST_F(RecordStoreRotationTest, CountZeroKeepsEverythingAndListsNothing)
{
    MakeStore(0);
    const std::vector<PollPaths> polls = FivePolls();
    // With 0 no file is listed, so DeleteRunFiles has nothing to delete and every poll's file
    // stays.
    EXPECT_EQ(store_->RunFileCount(), 0u);
    store_->DeleteRunFiles();
    for (const PollPaths& poll : polls) EXPECT_TRUE(fs::exists(poll.finalPath));
}

TEST_F(RecordStoreRotationTest, ProcessEndDeletesTheRunsFilesUnlessTheUserKeepsThem)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "deleted");
        fs::remove_all(Firewall());
        // Written before this store existed, so never in its list and never deleted.
        TouchFile(Firewall() / "26-12-01" / "10-hour" / "261201-100000.qmr");  // an earlier run's
        MakeStore(250);
        const std::vector<PollPaths> polls = FivePolls();
        // Setting the count to 0 makes DeleteRunFiles leave the files in place.
        if (keep) store_->SetMaxFileCount(0);  // the exit question's Yes
        store_->DeleteRunFiles();

        for (const PollPaths& poll : polls) EXPECT_EQ(fs::exists(poll.finalPath), keep);
        // Deleting the run's files also takes the date folder they emptied.
        EXPECT_EQ(fs::exists(Firewall() / "26-12-10"), keep);
        EXPECT_TRUE(fs::exists(Firewall() / "26-12-01" / "10-hour" / "261201-100000.qmr"));
    }
}

TEST_F(RecordStoreRotationTest, FileAlreadyGoneStillLeavesTheList)
{
    MakeStore(2);
    const std::vector<PollPaths> polls = FivePolls();
    // The limit of 2 leaves polls 3 and 4 listed; poll 3's file is removed by hand.
    fs::remove(polls[3].finalPath);
    store_->DeleteOldestRecordFile();
    // The missing file's entry is dropped anyway, leaving only poll 4.
    EXPECT_EQ(store_->RunFiles(), (std::vector<fs::path>{polls[4].finalPath}));
    store_->DeleteOldestRecordFile();
    store_->DeleteOldestRecordFile();  // an empty list is no error
    EXPECT_EQ(store_->RunFileCount(), 0u);
    // Deleting the last listed file leaves no files below the firewall folder, and its emptied
    // folders go up to and including that folder.
    EXPECT_FALSE(fs::exists(Firewall()));
}

TEST(RecordStoreFileSizeTest, EmptyLastFileReadsAsTheMarkerSize)
{
    RecordStore store(RecordStoreSettings{});
    // Before any size is noted, and again after a size of 0 is noted, the store reports
    // kEmptyRecordFileSize.
    EXPECT_EQ(store.LastFileSize(), kEmptyRecordFileSize);
    store.NoteLastFileSize(5370);
    EXPECT_EQ(store.LastFileSize(), 5370u);
    store.NoteLastFileSize(0);
    EXPECT_EQ(store.LastFileSize(), kEmptyRecordFileSize);
}

}  // namespace
}  // namespace qm
