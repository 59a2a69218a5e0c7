// Forming the paths of a poll: folder and file names, safe names, name clashes and the
// leftovers of a crash.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "recording/RecordPaths.h"
#include "recording/RecordStore.h"
#include "recording/ReplayNavigator.h"
#include "RecordStoreTestSupport.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::LocalMoment;
using testing::RelativeText;
using testing::ScratchFolder;
using testing::TimeZoneGuard;
using testing::TouchFile;

// Tests how RecordStore::PreparePollPaths turns an address, a name, an optional profile name and a
// poll time into a PollPaths with final, temporary and CSV paths under
// root/label/yy-mm-dd/hh-hour/, making those folders on the way. The fixture sets the TZ rule UTC0
// so LocalMoment gives predictable names, and makes a fresh store per test or case; several stores
// over one root show that clashing names are resolved against the files on disk and not only
// against a store's own memory. Free functions from RecordPaths make unsafe name parts safe, and
// tests switch to a summer time zone to check names within a repeated hour. The last test covers
// removal of temporary files left by writers that are gone.
class RecordStorePathsTest : public ::testing::Test {
protected:
    // With useProfileNameInPath on, a non-empty profile name takes the place of the second name in
    // the folder label, as the label test shows.
    RecordStore MakeStore(bool useProfileName = true)
    {
        RecordStoreSettings settings;
        settings.root = root_.Path();
        settings.useProfileNameInPath = useProfileName;
        return RecordStore(settings);
    }

    std::string Relative(const fs::path& path) const { return RelativeText(path, root_.Path()); }

    TimeZoneGuard zone_{"UTC0"};
    ScratchFolder root_;
};

TEST_F(RecordStorePathsTest, PollTimeGivesDatedFolderAndThreeFileNames)
{
    RecordStore store = MakeStore();
    // 9 December 2026, 14:03:05 local gives the date folder 26-12-09, the hour folder 14-hour and
    // the file stem 261209-140305.
    const PollPaths paths = store.PreparePollPaths("192.168.1.99", "FW1", "", LocalMoment(2026, 12, 9, 14, 3, 5));

    EXPECT_EQ(Relative(paths.finalPath), "192.168.1.99 FW1/26-12-09/14-hour/261209-140305.qmr");
    // The temporary name is this process's own.
    EXPECT_EQ(Relative(paths.temporaryPath),
              "192.168.1.99 FW1/26-12-09/14-hour/261209-140305." + std::to_string(::getpid()) + ".tmp");
    EXPECT_EQ(Relative(paths.csvPath), "192.168.1.99 FW1/26-12-09/14-hour/261209-140305.csv");
    // The folders exist before the record is written, private to the user.
    EXPECT_TRUE(fs::is_directory(paths.finalPath.parent_path()));
    // Mode 0700: only the owner may read, write or enter the hour folder and the firewall folder.
    EXPECT_EQ(testing::FileMode(paths.finalPath.parent_path()), 0700);
    EXPECT_EQ(testing::FileMode(root_ / "192.168.1.99 FW1"), 0700);
}

TEST_F(RecordStorePathsTest, NamesArePaddedSoTheySortByTime)
{
    RecordStore store = MakeStore();
    // 2001-02-03 04:05:06 becomes 01-02-03/04-hour/010203-040506; every field has two digits, so
    // comparing names as text orders them by time.
    const PollPaths paths = store.PreparePollPaths("10.0.0.1", "FW", "", LocalMoment(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(Relative(paths.finalPath), "10.0.0.1 FW/01-02-03/04-hour/010203-040506.qmr");
}

TEST_F(RecordStorePathsTest, LabelIsProfileNameOnlyWhenSwitchedOnAndKnown)
{
    struct Case {
        bool useProfileName;
        const char* profileName;
        const char* expectedFolder;
    };
    const Case cases[] = {
        {true, "Head Office", "192.168.1.99 Head Office"},
        {true, "", "192.168.1.99 FW1"},
        {false, "Head Office", "192.168.1.99 FW1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedFolder);
        RecordStore store = MakeStore(c.useProfileName);
        const PollPaths paths =
            store.PreparePollPaths("192.168.1.99", "FW1", c.profileName, LocalMoment(2026, 12, 9, 14, 3, 5));
        // Three steps up from the file pass the hour and date folders and reach the firewall
        // folder.
        EXPECT_EQ(Relative(paths.finalPath.parent_path().parent_path().parent_path()), c.expectedFolder);
    }
}

TEST_F(RecordStorePathsTest, SameProfileWithAnotherAddressGetsItsOwnFolder)
{
    RecordStore store = MakeStore();
    const std::time_t poll = LocalMoment(2026, 12, 9, 14, 3, 5);
    const fs::path first = store.PreparePollPaths("10.0.0.1", "FW-A", "Branch", poll).finalPath;
    // Polls 10 and 20 seconds apart keep the file names apart; only the folders are compared.
    const fs::path second = store.PreparePollPaths("10.0.0.2", "FW-B", "Branch", poll + 10).finalPath;
    const fs::path third = store.PreparePollPaths("10.0.0.1", "FW-C", "Branch", poll + 20).finalPath;
    EXPECT_NE(first.parent_path().parent_path().parent_path(), second.parent_path().parent_path().parent_path());
    // The first and third poll share address and profile name but not FW-A and FW-C, and land in
    // one folder; the address alone splits off the second.
    EXPECT_EQ(first.parent_path().parent_path().parent_path(), third.parent_path().parent_path().parent_path());
}

TEST(RecordPathsTest, UnsafeNamePartsAreMadeSafe)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // As the cases show: every "/", "\\" and control character becomes "_", a dot becomes "_" at
    // the start or in a run of two or more, and a single dot between other characters stays. So
    // "../../etc" gives six underscores then "etc".
    const Case cases[] = {
        {"192.168.1.99", "192.168.1.99"},
        {"fw-01.example.com", "fw-01.example.com"},
        {"../../etc", "______etc"},
        {"..", "__"},
        {"a/b\\c", "a_b_c"},
        {".hidden", "_hidden"},
        {"tab\there\nnew\x7f", "tab_here_new_"},
        {"one..two...three", "one__two___three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SafeFolderNamePart(c.text), c.expected);
    }
    // A name of any length still makes a folder name the file system accepts.
    EXPECT_LE(FirewallFolderName(std::string(300, 'a'), std::string(300, 'b'), "", false).size(), 255u);
}

TEST_F(RecordStorePathsTest, UnsafeHostNameStaysInsideTheStore)
{
    RecordStore store = MakeStore(false);
    const PollPaths paths = store.PreparePollPaths("../..", "../../../tmp/x", "", LocalMoment(2026, 12, 9, 14, 3, 5));
    // "../.." becomes five underscores and "../../../tmp/x" becomes "_________tmp_x", joined by a
    // space into one folder name.
    EXPECT_EQ(Relative(paths.finalPath), "_____ _________tmp_x/26-12-09/14-hour/261209-140305.qmr");
    // Four steps up from the file reach the root exactly, so no part of the name climbed out of
    // the store.
    EXPECT_EQ(paths.finalPath.parent_path().parent_path().parent_path().parent_path(), root_.Path());
}

// ---------------------------------------------------------------------------------------
// Name clashes: a poll never overwrites another one, and names only move forward.

TEST_F(RecordStorePathsTest, SecondPollInTheSameSecondTakesTheNextSecond)
{
    RecordStore store = MakeStore();
    const std::time_t poll = LocalMoment(2026, 12, 9, 14, 3, 5);
    const PollPaths first = store.PreparePollPaths("192.168.1.99", "FW1", "", poll);
    TouchFile(first.finalPath, "first");
    // Same second while 140305 exists on disk: the second poll moves on to 140306.
    const PollPaths second = store.PreparePollPaths("192.168.1.99", "FW1", "", poll);
    TouchFile(second.finalPath, "second");
    // A third poll one second later cannot take its own name either.
    const PollPaths third = store.PreparePollPaths("192.168.1.99", "FW1", "", poll + 1);

    EXPECT_EQ(second.finalPath.filename(), "261209-140306.qmr");
    EXPECT_EQ(third.finalPath.filename(), "261209-140307.qmr");
    EXPECT_EQ(testing::ReadWholeFile(first.finalPath), "first");
    // The clicked second still finds the first poll of that second.
    EXPECT_EQ(PathForTimePoint(second.finalPath, poll, 0).file, first.finalPath);
}

TEST_F(RecordStorePathsTest, FileOfAnEarlierRunIsNeverOverwritten)
{
    const std::time_t poll = LocalMoment(2026, 12, 9, 14, 3, 5);
    // A short-lived store leaves a file on disk; the next store has no memory of it.
    const fs::path earlier = MakeStore().PreparePollPaths("192.168.1.99", "FW1", "", poll).finalPath;
    TouchFile(earlier, "earlier run");

    RecordStore store = MakeStore();
    const PollPaths paths = store.PreparePollPaths("192.168.1.99", "FW1", "", poll);
    // The new store still sees the file of 14:03:05 and shifts to the next second.
    EXPECT_EQ(paths.finalPath.filename(), "261209-140306.qmr");
    EXPECT_EQ(testing::ReadWholeFile(earlier), "earlier run");
}

TEST_F(RecordStorePathsTest, RepeatedHourIsNamedApartAndTheWalkKeepsTimeOrder)
{
    TimeZoneGuard summerTime(testing::kZoneWithSummerTime);
    RecordStore store = MakeStore();
    // 02:59:55 summer time; five seconds later the clock reads 02:00:00 again.
    const std::time_t start = testing::UtcMoment(2026, 10, 25, 0, 59, 55);
    // Five real seconds move the civil clock back 3595 seconds: 5 minus the lost hour.
    ASSERT_EQ(LocalCivilSeconds(start + 5) - LocalCivilSeconds(start), 5 - 3600);

    std::vector<fs::path> written;
    for (int poll = 0; poll < 4; ++poll) {
        // Polls at local 02:59:55, then 02:00:00, 02:00:05 and 02:00:10 in standard time.
        const std::time_t pollTime = start + 5 * poll;
        const PollPaths paths = store.PreparePollPaths("192.168.1.99", "FW1", "", pollTime);
        TouchFile(paths.finalPath, "poll " + std::to_string(poll));
        written.push_back(paths.finalPath);
        // The name is the poll's own time, so the clicked second finds its file, and the
        // name gives the time back.
        EXPECT_EQ(PathForTimePoint(written.front(), pollTime, 0).file, paths.finalPath);
        // The name maps back to the UTC poll time, so a repeated-hour name is read as the second
        // pass.
        EXPECT_EQ(RecordFileTime(paths.finalPath), std::optional<std::time_t>(pollTime));
    }
    // The hour 01:00 UTC is 02:00 to 03:00 standard time: its second pass through 02-hour.
    const PollPaths after = store.PreparePollPaths("192.168.1.99", "FW1", "", testing::UtcMoment(2026, 10, 25, 2, 0, 0));
    TouchFile(after.finalPath, "poll 4");
    written.push_back(after.finalPath);
    std::vector<std::string> names;
    for (const fs::path& file : written) names.push_back(Relative(file));
    // Names in the repeated hour use "_" in place of "-"; in ASCII "_" sorts after "-", so
    // 261025_020000 follows 261025-025955 within the same 02-hour folder.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "192.168.1.99 FW1/26-10-25/02-hour/261025-025955.qmr",
                         "192.168.1.99 FW1/26-10-25/02-hour/261025_020000.qmr",
                         "192.168.1.99 FW1/26-10-25/02-hour/261025_020005.qmr",
                         "192.168.1.99 FW1/26-10-25/02-hour/261025_020010.qmr",
                         "192.168.1.99 FW1/26-10-25/03-hour/261025-030000.qmr",
                     }));

    // A viewer on the first file steps through every later one, in the order written.
    fs::path shown = written.front();
    for (std::size_t i = 1; i < written.size(); ++i) {
        // Passing the newest file as lastWritten, the walk gives the files in the order they were
        // written, not in the order of their clock times.
        shown = store.NextRecordFile(shown, false, written.back());
        EXPECT_EQ(shown, written[i]);
    }
    EXPECT_TRUE(store.NextRecordFile(shown, false, written.back()).empty());
}

TEST_F(RecordStorePathsTest, NamesCatchUpWithTheClockAfterItWentBack)
{
    TimeZoneGuard summerTime(testing::kZoneWithSummerTime);
    RecordStore store = MakeStore();
    const std::time_t start = testing::UtcMoment(2026, 10, 25, 0, 59, 55);
    // The first poll at 02:59:55 summer time, just before the clock goes back.
    store.PreparePollPaths("192.168.1.99", "FW1", "", start);
    // Two hours of polls every 10 seconds: all names differ, every one sorts after the one
    // before, and by the end the names are the clock's own again.
    std::string previous;
    std::set<std::string> seen;
    fs::path last;
    // 720 polls 10 seconds apart span 7200 seconds, through the repeated hour and an hour beyond
    // it.
    for (int poll = 1; poll <= 720; ++poll) {
        last = store.PreparePollPaths("192.168.1.99", "FW1", "", start + 10 * poll).finalPath;
        const std::string name = Relative(last);
        // Whole relative paths are compared, so folders count too; the empty starting text is
        // below any name.
        EXPECT_GT(name, previous);
        EXPECT_TRUE(seen.insert(name).second);
        previous = name;
    }
    // start plus 7200 seconds is 02:59:55 UTC, 03:59:55 standard time: the name matches the clock
    // again.
    EXPECT_EQ(last.filename(), "261025-035955.qmr");
}

// ---------------------------------------------------------------------------------------

TEST_F(RecordStorePathsTest, UnfinishedFileOfAGoneWriterIsRemovedWhenTheFolderIsNextWritten)
{
    const auto aMinuteAgo = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    const fs::path hourFolder = root_ / "192.168.1.99 FW1/26-12-09/14-hour";
    TouchFile(hourFolder / "261209-140000.4711.tmp", "torn");
    // Dated a minute back and not locked: the left-behind case.
    fs::last_write_time(hourFolder / "261209-140000.4711.tmp", aMinuteAgo);
    TouchFile(hourFolder / "261209-140000.qmr");
    // Another program's file being written: held locked, or just made.
    TouchFile(hourFolder / "261209-140001.4712.tmp", "being written");
    fs::last_write_time(hourFolder / "261209-140001.4712.tmp", aMinuteAgo);
    const int writing = ::open((hourFolder / "261209-140001.4712.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writing, 0);
    // An exclusive flock held during the store's call marks this file as still being written
    // despite its age.
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);
    // Made just now, so too young to count as left behind.
    TouchFile(hourFolder / "261209-140002.4713.tmp", "just made");
    const fs::path otherHour = root_ / "192.168.1.99 FW1/26-12-09/13-hour";
    // Left in a folder the poll does not write to.
    TouchFile(otherHour / "261209-135959.tmp", "torn");

    RecordStore store = MakeStore();
    // Preparing paths in 14-hour is what clears that folder of left-behind temporary files.
    store.PreparePollPaths("192.168.1.99", "FW1", "", LocalMoment(2026, 12, 9, 14, 3, 5));
    ::close(writing);

    EXPECT_FALSE(fs::exists(hourFolder / "261209-140000.4711.tmp"));
    EXPECT_TRUE(fs::exists(hourFolder / "261209-140001.4712.tmp"));
    EXPECT_TRUE(fs::exists(hourFolder / "261209-140002.4713.tmp"));
    EXPECT_TRUE(fs::exists(hourFolder / "261209-140000.qmr"));
    // Elsewhere it stays, and the walk never shows it.
    EXPECT_TRUE(fs::exists(otherHour / "261209-135959.tmp"));
    // The shown 135958 does not exist; the walk passes over the .tmp in 13-hour and reaches the
    // record in 14-hour.
    EXPECT_EQ(store.NextRecordFile(otherHour / "261209-135958.qmr", false, {}), hourFolder / "261209-140000.qmr");
}

}  // namespace
}  // namespace qm
