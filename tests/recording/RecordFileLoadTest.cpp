// Loading a record file into the session table as the record shown.

#include "recording/RecordFileReader.h"

#include "recording/RecordFileWriter.h"
#include "session/AddressNameResolver.h"
#include "session/CUnitData.h"
#include "support/HarrowUtils.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

class NoReverseLookup : public ReverseLookup {
public:
    std::string HostByAddr(const IpAddress&) override { return {}; }
    std::string NameInfo(const IpAddress&) override { return {}; }
};

SessionRecord Session(const char* src, const char* dst, std::uint32_t key)
{
    SessionRecord s{};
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
        // The live side of the unit, as a connection would have left it.
        SetFixedText(data_.unit.liveModel, "FGT100F");
        SetFixedText(data_.unit.hostName, "live-fw");
        SetFixedText(data_.unit.configuredAddress, "live.example.net");
        SetFixedText(data_.unit.monitorAddress, "10.9.8.7");
        data_.unit.monitorPort = 2222;
        data_.snapshotList = {Session("10.0.0.99", "10.0.0.98", 99)};

        header_.build = "0123";
        header_.firmware = "v6.4.9";
        header_.model = "FGT60E";
        header_.serial = "FGT60E0000001";
        header_.configuredAddress = std::string("recorded-firewall.") + std::string(100, 'x') + ".example.net";
        header_.hostName = "recorded-fw";
        header_.pollTime = 1765500123;
        header_.downloadFilter = "diagnose sys session filter src 10.0.0.1";
        header_.monitorAddress = "192.0.2.1";
        header_.monitorPort = 22;
    }
    std::string Log() const { return log_.DebugText(); }

    std::filesystem::path WriteRecord(const std::vector<SessionRecord>& sessions)
    {
        const auto path = folder_ / "poll.qmr";
        RecordFileWriter writer;
        EXPECT_TRUE(writer.Open(path, header_));
        for (const auto& session : sessions) writer.Add(session);
        EXPECT_TRUE(writer.Close()) << writer.ErrorText();
        return path;
    }

    ScratchFolder folder_;
    LogCapture log_{folder_.Path()};
    CUnitData data_;
    RecordHeader header_;
};

TEST_F(RecordFileLoadTest, ReplacesTheSnapshotAndTheShownIdentityOnly)
{
    const auto path = WriteRecord({Session("10.0.0.1", "192.0.2.80", 1), Session("10.0.0.2", "192.0.2.80", 2),
                                   Session("10.0.0.1", "198.51.100.5", 3)});
    AddressNameResolver names(std::make_unique<NoReverseLookup>());
    const RecordLoadResult result = RecordedDataFEAccess(data_, path, &names);

    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.focusTime, 1765500123);
    EXPECT_EQ(result.sessionCount, 3u);
    ASSERT_EQ(data_.snapshotList.size(), 3u);
    EXPECT_EQ(data_.snapshotList[0].sessionKey, 1u);
    EXPECT_EQ(data_.snapshotList[2].sessionKey, 3u);
    EXPECT_EQ(data_.displayState.load(), kDisplayStateIdle);

    EXPECT_EQ(FixedText(data_.unit.shownModel), "FGT60E");
    EXPECT_EQ(FixedText(data_.unit.shownFirmware), "v6.4.9");
    EXPECT_EQ(FixedText(data_.unit.shownBuild), "0123");
    EXPECT_EQ(FixedText(data_.unit.shownSerial), "FGT60E0000001");
    EXPECT_EQ(FixedText(data_.unit.shownName), "recorded-fw");
    EXPECT_EQ(FixedText(data_.unit.shownAddress), header_.configuredAddress) << "the long address, not 16 bytes";

    // The live connection's identity, monitor address and port stay as they were.
    EXPECT_EQ(FixedText(data_.unit.liveModel), "FGT100F");
    EXPECT_EQ(FixedText(data_.unit.hostName), "live-fw");
    EXPECT_EQ(FixedText(data_.unit.configuredAddress), "live.example.net");
    EXPECT_EQ(FixedText(data_.unit.monitorAddress), "10.9.8.7");
    EXPECT_EQ(data_.unit.monitorPort, 2222);
    // The recording's own values are there to be shown.
    EXPECT_EQ(result.header.monitorAddress, "192.0.2.1");
    EXPECT_EQ(result.header.monitorPort, 22);
    EXPECT_EQ(result.header.downloadFilter, "diagnose sys session filter src 10.0.0.1");

    EXPECT_EQ(names.AddressCount(), 4u) << "every distinct source and destination address is registered";
    EXPECT_TRUE(data_.recordMutex.try_lock()) << "the record lock is not left held";
    data_.recordMutex.unlock();
}

TEST_F(RecordFileLoadTest, ARefusedFileChangesNothing)
{
    const auto path = folder_ / "future.qmr";
    WriteWholeFile(path, std::string("QMR:00300") + std::string(6000, '\0'));
    SetFixedText(data_.unit.shownModel, "before");
    const RecordLoadResult result = RecordedDataFEAccess(data_, path, nullptr);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, RecordReadStatus::VersionMismatch);
    EXPECT_NE(result.message.find("is version QMR:00300"), std::string::npos) << result.message;
    ASSERT_EQ(data_.snapshotList.size(), 1u);
    EXPECT_EQ(data_.snapshotList[0].sessionKey, 99u);
    EXPECT_EQ(FixedText(data_.unit.shownModel), "before");
    EXPECT_EQ(data_.displayState.load(), kDisplayStateIdle);
}

TEST_F(RecordFileLoadTest, AnEmptyRecordEmptiesTheSnapshot)
{
    const RecordLoadResult result = RecordedDataFEAccess(data_, WriteRecord({}), nullptr);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(data_.snapshotList.empty());
    EXPECT_EQ(FixedText(data_.unit.shownName), "recorded-fw");
}

TEST_F(RecordFileLoadTest, WaitsForARunningTableBuildToFinish)
{
    const auto path = WriteRecord({Session("10.0.0.1", "192.0.2.80", 1)});
    data_.displayState = kDisplayStateBuilding;
    std::thread build([this] {
        std::this_thread::sleep_for(20ms);
        data_.displayState = kDisplayStateIdle;
    });
    RecordLoadOptions options;
    options.displayWaitStep = 1ms;
    options.displayWaitChecks = 60000;
    const RecordLoadResult result = RecordedDataFEAccess(data_, path, nullptr, options);
    build.join();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(data_.snapshotList.size(), 1u);
    EXPECT_EQ(data_.displayState.load(), kDisplayStateIdle);
    EXPECT_EQ(Log().find("Session table update clash"), std::string::npos) << Log();
}

TEST_F(RecordFileLoadTest, AClashWithAStuckTableBuildIsLoggedAndTheLoadGoesOn)
{
    const auto path = WriteRecord({Session("10.0.0.1", "192.0.2.80", 1)});
    data_.displayState = kDisplayStateBuilding;
    RecordLoadOptions options;
    options.displayWaitStep = 1ms;
    options.displayWaitChecks = 3;
    const RecordLoadResult result = RecordedDataFEAccess(data_, path, nullptr, options);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(data_.snapshotList.size(), 1u);
    EXPECT_EQ(data_.displayState.load(), kDisplayStateIdle);
    EXPECT_NE(Log().find("Session table update clash - program may become unstable - RecordedDataFEAccess()"),
              std::string::npos)
        << Log();
}

TEST_F(RecordFileLoadTest, AHeldRecordLockIsLoggedAndTheOpenGoesOn)
{
    const auto path = WriteRecord({Session("10.0.0.1", "192.0.2.80", 1)});
    std::promise<void> locked;
    std::promise<void> release;
    std::thread writer([&] {
        std::lock_guard<std::timed_mutex> hold(data_.recordMutex);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    RecordLoadOptions options;
    options.lockWait = 10ms;
    const RecordLoadResult result = RecordedDataFEAccess(data_, path, nullptr, options);
    release.set_value();
    writer.join();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_NE(Log().find("RecordedDataFEAccess() wanting to _sopen() timeout"), std::string::npos) << Log();
}

}  // namespace
}  // namespace qm
