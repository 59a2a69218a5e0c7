// The walk that finds the record file after the one shown: within its hour folder, on into
// the following hour and date folders, never out of its firewall folder.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "recording/RecordStore.h"
#include "RecordStoreTestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::RelativeText;
using testing::ScratchFolder;
using testing::TouchFile;

// Parameterized cases and fixture tests check RecordStore::NextRecordFile, which takes the shown
// file, a reset flag and the last written file and returns the record file that follows, or an
// empty path when there is none. Each WalkCase lays out files and empty folders in a scratch
// folder, builds a store over it with the case's maximum file count, and compares the answer, as
// text relative to the root, with the expected path. The fixture tests change the tree and folder
// modification times between calls, so a folder listing the store keeps from an earlier call must
// not hide files added since. The last test walks a whole day file by file.
struct WalkCase {
    const char* name;
    // Files below the store's root; a name ending in "/" is an (empty) folder.
    std::vector<const char*> entries;
    const char* current;
    const char* expected;  // "" when there is no next file
    // Copied into the store's settings; the rotation cases below show that with 250 a vanished
    // shown file jumps to lastWritten, while with 0 the walk goes on from where the shown file
    // would be.
    std::int32_t maxFileCount = 250;
    // Relative to the root like the other paths; an empty text turns into an empty path in the
    // test body.
    const char* lastWritten = "";
};

// Google Test finds this overload by argument lookup and uses it when it prints a parameter, so a
// failure names the case instead of dumping its entry list.
void PrintTo(const WalkCase& walk, std::ostream* out)
{
    *out << walk.name;
}

class RecordStoreNextFileTest : public ::testing::TestWithParam<WalkCase> {
protected:
    // Folders named with a trailing "/" are made empty; files go through TouchFile, which also
    // makes their parent folders, so a file's folders need no separate entry.
    void Build(const std::vector<const char*>& entries)
    {
        // Each entry is copied into a std::string so that ends_with can be called on it.
        for (const std::string entry : entries) {
            if (entry.ends_with('/')) fs::create_directories(root_ / entry);
            else TouchFile(root_ / entry);
        }
    }

    ScratchFolder root_;
};

TEST_P(RecordStoreNextFileTest, FindsTheFollowingFile)
{
    const WalkCase& c = GetParam();
    Build(c.entries);
    RecordStoreSettings settings;
    settings.root = root_.Path();
    settings.maxFileCount = c.maxFileCount;
    RecordStore store(settings);
    // The first character of lastWritten decides: an empty text gives an empty path, which stands
    // for no last written file.
    const fs::path lastWritten = *c.lastWritten ? root_ / c.lastWritten : fs::path();

    // Reset is false here: the fixture test below shows that true returns the given file itself.
    // An empty answer turns into "" through RelativeText, which is what cases with no next file
    // expect.
    const fs::path next = store.NextRecordFile(root_ / c.current, false, lastWritten);
    EXPECT_EQ(RelativeText(next, root_.Path()), c.expected);
}

// Cases worth tracing: in VanishedFile... the shown 140310 file does not exist, and 1403100,
// though it sorts between 140310 and 140315 as text, is passed over for 140315, a name of the
// shown file's length. Folder names of another length or with letters in place of digits are never
// entered. In the three rotation cases the shown file is missing and lastWritten is set: with 250
// the answer is lastWritten, with 0 it is the next file, and a shown file that still exists gets
// its plain successor.
const WalkCase kWalkCases[] = {
    {"NextInTheSameFolder",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/14-hour/261209-140310.qmr",
      "10.0.0.1 FW1/26-12-09/14-hour/261209-140315.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr",
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140310.qmr"},
    {"NewestFileHasNoNextYet",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/14-hour/261209-140310.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140310.qmr",
     ""},
    {"OrderIgnoresCase",
     {"10.0.0.1 FW1/26-12-09/14-hour/A.qmr", "10.0.0.1 FW1/26-12-09/14-hour/b.QMR",
      "10.0.0.1 FW1/26-12-09/14-hour/C.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/A.qmr",
     "10.0.0.1 FW1/26-12-09/14-hour/b.QMR"},
    {"OtherFilesAreNotRecords",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/14-hour/261209-140307.csv",
      "10.0.0.1 FW1/26-12-09/14-hour/261209-140308.tmp", "10.0.0.1 FW1/26-12-09/14-hour/261209-140309.qmr.bak",
      "10.0.0.1 FW1/26-12-09/14-hour/261209-140310.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr",
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140310.qmr"},
    {"VanishedFileContinuesWithTheNextOfItsLength",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/14-hour/261209-1403100.qmr",
      "10.0.0.1 FW1/26-12-09/14-hour/261209-140315.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140310.qmr",
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140315.qmr"},
    {"NextHourFolder",
     {"10.0.0.1 FW1/26-12-09/13-hour/261209-135959.qmr", "10.0.0.1 FW1/26-12-09/14-hour/261209-140004.qmr",
      "10.0.0.1 FW1/26-12-09/14-hour/261209-140009.qmr"},
     "10.0.0.1 FW1/26-12-09/13-hour/261209-135959.qmr",
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140004.qmr"},
    {"EmptyHourFoldersAreSkipped",
     {"10.0.0.1 FW1/26-12-09/13-hour/261209-135959.qmr", "10.0.0.1 FW1/26-12-09/14-hour/",
      "10.0.0.1 FW1/26-12-09/15-hour/261209-150000.tmp", "10.0.0.1 FW1/26-12-09/16-hour/261209-160001.qmr"},
     "10.0.0.1 FW1/26-12-09/13-hour/261209-135959.qmr",
     "10.0.0.1 FW1/26-12-09/16-hour/261209-160001.qmr"},
    {"AcrossMidnight",
     {"10.0.0.1 FW1/26-12-09/23-hour/261209-235959.qmr", "10.0.0.1 FW1/26-12-10/00-hour/261210-000004.qmr",
      "10.0.0.1 FW1/26-12-10/01-hour/261210-010000.qmr"},
     "10.0.0.1 FW1/26-12-09/23-hour/261209-235959.qmr",
     "10.0.0.1 FW1/26-12-10/00-hour/261210-000004.qmr"},
    {"AcrossMidnightSkippingEmptyHoursAndDays",
     {"10.0.0.1 FW1/26-12-09/23-hour/261209-235959.qmr", "10.0.0.1 FW1/26-12-10/00-hour/",
      "10.0.0.1 FW1/26-12-11/00-hour/", "10.0.0.1 FW1/26-12-11/05-hour/261211-050505.qmr"},
     "10.0.0.1 FW1/26-12-09/23-hour/261209-235959.qmr",
     "10.0.0.1 FW1/26-12-11/05-hour/261211-050505.qmr"},
    {"UserFoldersOfAnotherLengthAreIgnored",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/saved-hour/261209-150000.qmr",
      "10.0.0.1 FW1/26-12-09/9-hour/261209-090000.qmr", "10.0.0.1 FW1/archive/14-hour/261209-140400.qmr",
      "10.0.0.1 FW1/26-12-1/00-hour/261210-000000.qmr", "10.0.0.1 FW1/26-12-10/0-hour/261210-010000.qmr",
      "10.0.0.1 FW1/26-12-10/02-hour/261210-020000.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr",
     "10.0.0.1 FW1/26-12-10/02-hour/261210-020000.qmr"},
    {"UserFoldersOfTheSameLengthAreIgnored",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/2a-hour/261209-150000.qmr",
      "10.0.0.1 FW1/26-12-09/my-hour/261209-160000.qmr", "10.0.0.1 FW1/26-12-0a/00-hour/261209-170000.qmr",
      "10.0.0.1 FW1/26-12-10/02-hour/261210-020000.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr",
     "10.0.0.1 FW1/26-12-10/02-hour/261210-020000.qmr"},
    {"AFileNamedLikeAFolderIsNoFolder",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/15-hour",
      "10.0.0.1 FW1/26-12-09/16-hour/261209-160000.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr",
     "10.0.0.1 FW1/26-12-09/16-hour/261209-160000.qmr"},
    {"RotatedAwayFileJumpsToTheNewest",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/16-hour/261209-160000.qmr",
      "10.0.0.1 FW1/26-12-09/16-hour/261209-160005.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140310.qmr",
     "10.0.0.1 FW1/26-12-09/16-hour/261209-160005.qmr",
     250,
     "10.0.0.1 FW1/26-12-09/16-hour/261209-160005.qmr"},
    {"VanishedFileWithoutRotationWalksOn",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/16-hour/261209-160000.qmr",
      "10.0.0.1 FW1/26-12-09/16-hour/261209-160005.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140310.qmr",
     "10.0.0.1 FW1/26-12-09/16-hour/261209-160000.qmr",
     0,
     "10.0.0.1 FW1/26-12-09/16-hour/261209-160005.qmr"},
    {"ShownFileStillThereDoesNotJump",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.1 FW1/26-12-09/16-hour/261209-160000.qmr",
      "10.0.0.1 FW1/26-12-09/16-hour/261209-160005.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr",
     "10.0.0.1 FW1/26-12-09/16-hour/261209-160000.qmr",
     250,
     "10.0.0.1 FW1/26-12-09/16-hour/261209-160005.qmr"},
    {"NeverIntoAnotherUnitsFolder",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.2 FW2/26-12-09/15-hour/261209-150000.qmr",
      "10.0.0.2 FW2/26-12-10/00-hour/261210-000000.qmr"},
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr",
     ""},
    {"RotatedAwayFileOfAnotherUnitDoesNotJumpToThisUnit",
     {"10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr", "10.0.0.2 FW2/26-12-09/15-hour/261209-150000.qmr"},
     "10.0.0.2 FW2/26-12-09/15-hour/261209-150005.qmr",
     "",
     250,
     "10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr"},
    {"FileOutsideTheDatedTreeHasOnlyItsFolder",
     {"exports/a.qmr", "exports/b.qmr", "10.0.0.1 FW1/26-12-09/14-hour/261209-140305.qmr"},
     "exports/b.qmr",
     ""},
};

// The generator returns each case's name, so a test is reported as
// Walk/RecordStoreNextFileTest.FindsTheFollowingFile/NextHourFolder and so on; Google Test needs
// these names to be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Walk, RecordStoreNextFileTest, ::testing::ValuesIn(kWalkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------

class RecordStoreNextFileFixture : public ::testing::Test {
protected:
    // The store is made in the body, where root_ already exists; every other setting keeps its
    // default.
    RecordStoreNextFileFixture()
    {
        RecordStoreSettings settings;
        settings.root = root_.Path();
        store_ = std::make_unique<RecordStore>(settings);
    }

    // Only a path: the folder exists once TouchFile has put a file in it.
    fs::path Hour() const { return root_ / "10.0.0.1 FW1/26-12-09/14-hour"; }

    // Moves the folder's modification time back by the given age, so the folder looks long
    // unchanged when the store lists it, unlike a folder written a moment ago.
    void AgeFolder(const fs::path& folder, std::chrono::seconds age)
    {
        fs::last_write_time(folder, fs::file_time_type::clock::now() - age);
    }

    ScratchFolder root_;
    // Declared after root_, so the store is destroyed before its scratch folder.
    std::unique_ptr<RecordStore> store_;
};

TEST_F(RecordStoreNextFileFixture, ResetGivesTheFileItselfAndNoFileGivesNothing)
{
    // No file was created: with reset the given path comes back without the folder being looked
    // at.
    EXPECT_EQ(store_->NextRecordFile(Hour() / "261209-140305.qmr", true, {}), Hour() / "261209-140305.qmr");
    // An empty shown file gives an empty answer, even though a last written file is passed.
    EXPECT_TRUE(store_->NextRecordFile({}, false, Hour() / "261209-140305.qmr").empty());
}

TEST_F(RecordStoreNextFileFixture, NewFileInAFolderListedLongAgoIsSeen)
{
    TouchFile(Hour() / "261209-140305.qmr");
    // Aged first, so the listing taken by the next call is of a folder that looks settled.
    AgeFolder(Hour(), std::chrono::hours(1));
    EXPECT_TRUE(store_->NextRecordFile(Hour() / "261209-140305.qmr", false, {}).empty());  // cached now

    // Adding a file changes the folder's modification time, so the next call must see that its
    // kept listing is stale and list the folder again.
    TouchFile(Hour() / "261209-140310.qmr");
    EXPECT_EQ(store_->NextRecordFile(Hour() / "261209-140305.qmr", false, {}), Hour() / "261209-140310.qmr");
}

TEST_F(RecordStoreNextFileFixture, NewFileWithinTheSameTimestampTickIsSeen)
{
    // File systems with coarse timestamps give a folder the same time for two changes in
    // one tick: a listing taken right after a change must not be trusted.
    TouchFile(Hour() / "261209-140305.qmr");
    // The folder's time right after the first file went in.
    const fs::file_time_type tick = fs::last_write_time(Hour());
    EXPECT_TRUE(store_->NextRecordFile(Hour() / "261209-140305.qmr", false, {}).empty());

    TouchFile(Hour() / "261209-140310.qmr");
    // Setting the folder back to that time makes the second change look like it happened in the
    // same tick as the first; 140310 can only be found if the listing from the call at the
    // previous step was not taken as current.
    fs::last_write_time(Hour(), tick);
    EXPECT_EQ(store_->NextRecordFile(Hour() / "261209-140305.qmr", false, {}), Hour() / "261209-140310.qmr");
}

TEST_F(RecordStoreNextFileFixture, ShownFileMissingFromACachedListingIsLookedUpAgain)
{
    TouchFile(Hour() / "261209-140300.qmr");
    AgeFolder(Hour(), std::chrono::hours(1));
    // Lists the aged folder while it holds only 140300.
    store_->NextRecordFile(Hour() / "261209-140300.qmr", false, {});
    // Added behind the cache's back with the folder's old time.
    const fs::file_time_type listed = fs::last_write_time(Hour());
    TouchFile(Hour() / "261209-140305.qmr");
    TouchFile(Hour() / "261209-140310.qmr");
    // With the old time restored the kept listing looks valid, yet it lacks both new files.
    fs::last_write_time(Hour(), listed);

    // The shown 140305 is absent from the kept listing, so the expected 140310 can only come from
    // listing the folder again.
    EXPECT_EQ(store_->NextRecordFile(Hour() / "261209-140305.qmr", false, {}), Hour() / "261209-140310.qmr");
}

TEST_F(RecordStoreNextFileFixture, NewHourAndNewDayAreFoundWhileWaitingAtTheNewest)
{
    TouchFile(Hour() / "261209-145959.qmr");
    // Hour, date and firewall folders are all aged, so a new hour or date folder shows up as a
    // change in its parent's modification time.
    AgeFolder(Hour(), std::chrono::hours(1));
    AgeFolder(Hour().parent_path(), std::chrono::hours(1));
    AgeFolder(Hour().parent_path().parent_path(), std::chrono::hours(1));
    const fs::path current = Hour() / "261209-145959.qmr";
    // The shown file is also the last written one and nothing follows it.
    EXPECT_TRUE(store_->NextRecordFile(current, false, current).empty());

    const fs::path nextDay = root_ / "10.0.0.1 FW1/26-12-10/00-hour/261210-000004.qmr";
    TouchFile(nextDay);
    // The new 26-12-10 folder is found by going up to the firewall folder and on into the next
    // date.
    EXPECT_EQ(store_->NextRecordFile(current, false, current), nextDay);
    const fs::path nextHour = root_ / "10.0.0.1 FW1/26-12-09/15-hour/261209-150004.qmr";
    TouchFile(nextHour);
    // Once 15-hour appears on 26-12-09 it comes before the next day, so the same question now gets
    // the new hour's file.
    EXPECT_EQ(store_->NextRecordFile(current, false, current), nextHour);
}

TEST_F(RecordStoreNextFileFixture, WalkThroughADayVisitsEveryFileOnce)
{
    std::vector<fs::path> files;
    for (const char* hour : {"22", "23"})
        for (const char* second : {"00", "20", "40"}) {
            // Six files, 261209-225900.qmr to 261209-235940.qmr, three in each of two hour
            // folders, then one file of the next day: seven in time order.
            files.push_back(root_ / "10.0.0.1 FW1/26-12-09" / (std::string(hour) + "-hour") /
                            ("261209-" + std::string(hour) + "59" + second + ".qmr"));
            TouchFile(files.back());
        }
    files.push_back(root_ / "10.0.0.1 FW1/26-12-10/00-hour/261210-000004.qmr");
    TouchFile(files.back());

    std::vector<fs::path> walked{files.front()};
    // Starting from the first file and passing the newest as lastWritten, each answer becomes the
    // next shown file until the answer is empty.
    for (fs::path next; !(next = store_->NextRecordFile(walked.back(), false, files.back())).empty();)
        walked.push_back(next);
    // Equality of the whole sequence means no file is skipped, repeated or visited out of order,
    // across an hour and a date folder.
    EXPECT_EQ(walked, files);
}

}  // namespace
}  // namespace qm
