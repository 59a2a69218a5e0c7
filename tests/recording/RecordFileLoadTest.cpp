// Loading a record file as an immutable snapshot for viewing.

#include "recording/RecordFileReader.h"

#include "recording/RecordFileWriter.h"
#include "session/AddressNameResolver.h"
#include "support/HarrowUtils.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

using testing::LogCapture;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// Answers every reverse lookup with an empty name, so the resolver's address registry is tested
// without looking anything up.
class NoReverseLookup : public ReverseLookup {
public:
    std::string HostByAddr(const IpAddress&) override { return {}; }
    std::string NameInfo(const IpAddress&) override { return {}; }
};

SessionRecord Session(const char* src, const char* dst, std::uint32_t key)
{
    SessionRecord s{};
    // An address that does not parse becomes a default IpAddress.
    s.srcAddr = ParseIpAddress(src).value_or(IpAddress{});
    s.dstAddr = ParseIpAddress(dst).value_or(IpAddress{});
    s.sessionKey = key;
    s.seenThisPoll = 1;
    return s;
}

class RecordFileLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        header_.build = "0123";
        header_.firmware = "v6.4.9";
        header_.model = "FGT60E";
        header_.serial = "FGT60E0000001";
        // A configured address over 100 characters long, expected back whole in the snapshot.
        header_.configuredAddress = std::string("recorded-firewall.") + std::string(100, 'x') + ".example.net";
        header_.hostName = "recorded-fw";
        header_.pollTime = 1765500123;
        header_.downloadFilter = "diagnose sys session filter src 10.0.0.1";
        header_.monitorAddress = "192.0.2.1";
        header_.monitorPort = 22;
    }
    std::string Log() const { return log_.DebugText(); }

    std::filesystem::path WriteRecord(const std::vector<SessionRecord>& sessions, const char* name = "poll.qmr")
    {
        const auto path = folder_ / name;
        RecordFileWriter writer;
        EXPECT_TRUE(writer.Open(path, header_));
        for (const auto& session : sessions) writer.Add(session);
        EXPECT_TRUE(writer.Close()) << writer.ErrorText();
        return path;
    }

    ScratchFolder folder_;
    // Declared after folder_, so the log capture's folder already exists when it is built.
    LogCapture log_{folder_.Path()};
    RecordHeader header_;
};

TEST_F(RecordFileLoadTest, MakesASnapshotOfTheRecordAsRecorded)
{
    const auto path = WriteRecord({Session("10.0.0.1", "192.0.2.80", 1), Session("10.0.0.2", "192.0.2.80", 2),
                                   Session("10.0.0.1", "198.51.100.5", 3)});
    AddressNameResolver names(std::make_unique<NoReverseLookup>());
    // The resolver is handed to the load so it can register the snapshot's addresses.
    const RecordLoadResult result = LoadRecordSnapshot(path, &names);

    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_NE(result.snapshot, nullptr);
    const RecordSnapshot& snapshot = *result.snapshot;
    EXPECT_EQ(snapshot.file, path);
    // FocusTime gives the header's poll time.
    EXPECT_EQ(snapshot.FocusTime(), 1765500123);
    ASSERT_EQ(snapshot.sessions.size(), 3u);
    // Sessions keep their order in the file.
    EXPECT_EQ(snapshot.sessions[0].sessionKey, 1u);
    EXPECT_EQ(snapshot.sessions[2].sessionKey, 3u);

    // The firewall as recorded, the long address whole.
    EXPECT_EQ(snapshot.header.model, "FGT60E");
    EXPECT_EQ(snapshot.header.firmware, "v6.4.9");
    EXPECT_EQ(snapshot.header.build, "0123");
    EXPECT_EQ(snapshot.header.serial, "FGT60E0000001");
    EXPECT_EQ(snapshot.header.hostName, "recorded-fw");
    EXPECT_EQ(snapshot.header.configuredAddress, header_.configuredAddress);
    // The recording's own values are there to be shown.
    EXPECT_EQ(snapshot.header.monitorAddress, "192.0.2.1");
    EXPECT_EQ(snapshot.header.monitorPort, 22);
    EXPECT_EQ(snapshot.header.downloadFilter, "diagnose sys session filter src 10.0.0.1");

    EXPECT_EQ(names.AddressCount(), 4u) << "every distinct source and destination address is registered";
}

TEST_F(RecordFileLoadTest, ARefusedFileMakesNoSnapshot)
{
    const auto path = folder_ / "future.qmr";
    // The 6000 zero bytes after the magic give a file longer than a whole header, so the refusal
    // comes from the version alone.
    WriteWholeFile(path, std::string("QMR:00300") + std::string(6000, '\0'));
    // A null resolver is accepted; these loads register no names.
    const RecordLoadResult result = LoadRecordSnapshot(path, nullptr);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, RecordReadStatus::VersionMismatch);
    EXPECT_NE(result.message.find("is version QMR:00300"), std::string::npos) << result.message;
    EXPECT_EQ(result.snapshot, nullptr);
}

TEST_F(RecordFileLoadTest, AnEmptyRecordIsAnEmptySnapshot)
{
    const RecordLoadResult result = LoadRecordSnapshot(WriteRecord({}), nullptr);
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_NE(result.snapshot, nullptr);
    EXPECT_TRUE(result.snapshot->sessions.empty());
    EXPECT_EQ(result.snapshot->header.hostName, "recorded-fw");
}

// A snapshot is never changed once made: one held by a reader (a table build, the window)
// stays as it was while the next records load, on another thread as here.
TEST_F(RecordFileLoadTest, ASnapshotHeldStaysWholeWhileTheNextRecordsLoad)
{
    const auto first = WriteRecord({Session("10.0.0.1", "192.0.2.80", 1), Session("10.0.0.2", "192.0.2.80", 2)});
    const auto second = WriteRecord({Session("10.0.0.3", "192.0.2.81", 7)}, "next.qmr");
    // The snapshot held here is read again and again on this thread while the loader thread loads
    // both files 20 times, alternating between them.
    const RecordLoadResult held = LoadRecordSnapshot(first, nullptr);
    ASSERT_TRUE(held.ok) << held.message;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int k = 0; k < 20; ++k) EXPECT_TRUE(LoadRecordSnapshot(k % 2 ? first : second, nullptr).ok);
        done = true;
    });
    std::size_t reads = 0;
    do {
        // The held snapshot must keep its two sessions and their order however many loads happen
        // meanwhile.
        ASSERT_EQ(held.snapshot->sessions.size(), 2u);
        EXPECT_EQ(held.snapshot->sessions[1].sessionKey, 2u);
        ++reads;
    } while (!done.load());
    loader.join();
    EXPECT_GT(reads, 0u);
    // The log must hold no line containing "clash" after the concurrent loads.
    EXPECT_EQ(Log().find("clash"), std::string::npos) << Log();
}

}  // namespace
}  // namespace qm
