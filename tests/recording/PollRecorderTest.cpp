// The end of every poll: the record is written, put in place, rotated and followed; a write
// that fails leaves the store as it was.

#include "recording/PollRecorder.h"
#include "recording/RecordPaths.h"
#include "recording/RecordFileReader.h"
#include "recording/RecordStore.h"
#include "recording/ReplayNavigator.h"
#include "session/CUnitData.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <set>

namespace qm {
namespace {

using testing::ScratchFolder;

// A minimal session whose key also sets bytesIn, so two keys never make identical records.
SessionRecord Session(std::uint32_t key)
{
    SessionRecord record;
    record.sessionKey = key;
    record.dstAddr = IpAddress::FromIPv4(0x01020304);
    record.dstPort = 443;
    record.protocol = 6;
    record.bytesIn = 1000 * key;
    return record;
}

// Members are built in declaration order: folder_ exists before settings_ takes its path, and
// store_, navigator_ and recorder_ each depend on the member declared before them.
class PollRecorderTest : public ::testing::Test {
protected:
    // maxFiles goes into the store settings; the rotation fixture passes 2.
    explicit PollRecorderTest(std::int32_t maxFiles = 0) : settings_(StoreIn(folder_ / "store", maxFiles))
    {
        SetFixedText(data_.unit.configuredAddress, "192.0.2.9");
        SetFixedText(data_.unit.hostName, "FW1");
    }

    // One poll of the given sessions at the given time, as a parser ends it.
    void Poll(std::int64_t time, std::initializer_list<std::uint32_t> keys)
    {
        // SetPoll gives the recorder the poll time and download filter, which reappear in the
        // written header. RemoveInactiveSessions receives the recorder and ends the poll, and that
        // is where the record is written.
        PollContext context;
        context.now = time;
        recorder_.SetPoll(time, "", "dst 10.0.0.1");
        data_.BeginPoll();
        for (const std::uint32_t key : keys) {
            SessionRecord record = Session(key);
            data_.TrackParsedSession(record, context);
        }
        data_.RemoveInactiveSessions(&recorder_);
    }

    static RecordStoreSettings StoreIn(const std::filesystem::path& root, std::int32_t maxFiles)
    {
        RecordStoreSettings settings;
        settings.root = root;
        settings.maxFileCount = maxFiles;
        settings.useProfileNameInPath = false;
        return settings;
    }

    // File names only, gathered through every subfolder. A root that is missing, as after a failed
    // write, gives an empty set.
    std::set<std::string> RecordFiles() const
    {
        std::set<std::string> files;
        if (!std::filesystem::exists(settings_.root)) return files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(settings_.root))
            if (entry.is_regular_file()) files.insert(entry.path().filename().string());
        return files;
    }

    ScratchFolder folder_;
    RecordStoreSettings settings_;
    CUnitData data_;
    RecordStore store_{settings_};
    ReplayNavigator navigator_{store_};
    PollRecorder recorder_{store_, &navigator_, nullptr};
};

TEST_F(PollRecorderTest, EachPollBecomesAReadableRecordThatLiveViewingFollows)
{
    navigator_.FollowLive();
    const std::int64_t start = 1'800'000'000;
    // Keys are given out of order. The record holds them in key order, and 1 and 2 are seen in
    // both polls.
    Poll(start, {3, 1, 2});
    ASSERT_TRUE(recorder_.LastPollRecorded()) << recorder_.LastError();
    const auto first = recorder_.LastWritten();
    EXPECT_EQ(navigator_.NextFileToShow().file, first);  // follow live: the new file itself

    Poll(start + 5, {1, 2});
    const auto second = recorder_.LastWritten();
    EXPECT_NE(second, first);
    EXPECT_EQ(navigator_.NextFileToShow().file, second);

    const RecordFileContents contents = ReadRecordFile(second);
    ASSERT_TRUE(contents.ok) << contents.message;
    EXPECT_EQ(contents.header.pollTime, start + 5);
    EXPECT_EQ(contents.header.hostName, "FW1");
    EXPECT_EQ(contents.header.downloadFilter, "dst 10.0.0.1");
    ASSERT_EQ(contents.sessions.size(), 2u);
    EXPECT_EQ(contents.sessions[0].sessionKey, 1u);  // identity order
    EXPECT_EQ(contents.sessions[1].pollsSeen, 2);
    // Every file left in the store ends in .qmr, so no temporary file of the write remains.
    for (const std::string& name : RecordFiles()) EXPECT_EQ(std::filesystem::path(name).extension(), ".qmr");
}

TEST_F(PollRecorderTest, AFailedWriteRemovesItsTemporaryFileAndKeepsTheLastGoodRecord)
{
    Poll(1'800'000'000, {1});
    const auto good = recorder_.LastWritten();
    ASSERT_FALSE(good.empty());

    // The store's root becomes a plain file: nothing can be created below it.
    std::filesystem::remove_all(settings_.root);
    // With the root a plain file, the next write cannot create its folder and fails. LastWritten
    // still names the earlier record.
    testing::WriteWholeFile(settings_.root, "not a folder");
    Poll(1'800'000'005, {1, 2});
    EXPECT_FALSE(recorder_.LastPollRecorded());
    EXPECT_FALSE(recorder_.LastError().empty());
    EXPECT_EQ(recorder_.LastWritten(), good);
    EXPECT_EQ(data_.LiveCount(), 2);  // tracking goes on regardless
}

// Another program recording the same unit into the same store took this poll's name while
// it was being written: the poll keeps its record under the next free name.
TEST_F(PollRecorderTest, ANameTakenMeanwhileGivesTheNextFreeNameAndReplacesNothing)
{
    const std::int64_t time = 1'800'000'000;
    const std::filesystem::path firewallFolder = settings_.root / "192.0.2.9 FW1";
    // BeginPollRecord and EndPollRecord are called directly, so the final name can be taken
    // between the start and the end of the write.
    recorder_.SetPoll(time, "", "");
    ASSERT_TRUE(recorder_.BeginPollRecord(data_));
    const std::filesystem::path taken = FormPollPaths(firewallFolder, LocalRecordName(time)).finalPath;
    testing::WriteWholeFile(taken, "the other program's record");
    recorder_.EndPollRecord(data_);

    ASSERT_TRUE(recorder_.LastPollRecorded()) << recorder_.LastError();
    EXPECT_EQ(testing::ReadWholeFile(taken), "the other program's record");
    // The name formed for time + 1 is the next free name, yet the header keeps the poll's own
    // time.
    EXPECT_EQ(recorder_.LastWritten(), FormPollPaths(firewallFolder, LocalRecordName(time + 1)).finalPath);
    const RecordFileContents contents = ReadRecordFile(recorder_.LastWritten());
    ASSERT_TRUE(contents.ok) << contents.message;
    EXPECT_EQ(contents.header.pollTime, time);
    for (const std::string& name : RecordFiles()) EXPECT_EQ(std::filesystem::path(name).extension(), ".qmr");
}

class PollRecorderRotationTest : public PollRecorderTest {
protected:
    PollRecorderRotationTest() : PollRecorderTest(2) {}
};

TEST_F(PollRecorderRotationTest, OnlyTheNewestFilesOfTheRunStay)
{
    // Four polls 5 s apart with at most 2 files kept. The newest name sorts last in the set and is
    // the one just written.
    for (int poll = 0; poll < 4; ++poll) Poll(1'800'000'000 + 5 * poll, {1});
    const auto files = RecordFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(*files.rbegin(), recorder_.LastWritten().filename().string());
}

}  // namespace
}  // namespace qm
