#include "MonitorTestSupport.h"

#include "alerts/HttpTestServer.h"
#include "model/CaptureGenerator.h"
#include "recording/RecordFileReader.h"
#include "session/DisplayBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace qm::testing {
namespace {

class MonitorEngineTest : public ::testing::Test {
protected:
    void StartEngine(MonitorEngineSettings settings)
    {
        engine = std::make_unique<MonitorEngine>(std::move(settings), observer, clock);
    }
    // One more poll through the refresh countdown (record interval 1: the second tick).
    void TickUntilNextPoll()
    {
        const std::int64_t before = engine->PollsCompleted();
        ASSERT_TRUE(WaitFor([&] { return engine->LastPollSucceeded(); }));
        for (int k = 0; k < 2; ++k) {
            clock.Advance(1);
            engine->TimerTick();
        }
        ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() > before; }));
    }
    std::size_t RecordFiles() const
    {
        std::size_t count = 0;
        const auto root = folder.Path() / "RecordedData";
        if (!std::filesystem::exists(root)) return 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().extension() == ".qmr") ++count;
        return count;
    }

    ScratchFolder folder;
    FakeEngineClock clock;
    RecordingObserver observer;
    std::unique_ptr<MonitorEngine> engine;
};

TEST_F(MonitorEngineTest, PollsAreRecordedAndFollowedLive)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    StartEngine(LabSettings(folder.Path(), unit.Port()));
    ASSERT_TRUE(engine->Connect()) << (observer.Messages().empty() ? "" : observer.Messages().back());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1; }));
    constexpr int kPolls = 4;
    for (int k = 1; k < kPolls; ++k) TickUntilNextPoll();
    ASSERT_TRUE(WaitFor([&] {
        const auto shown = observer.Displayed();
        return !shown.empty() && shown.back().recordFile == engine->Navigator().LastWrittenRecordFile();
    }));
    EXPECT_EQ(RecordFiles(), static_cast<std::size_t>(kPolls));
    const auto shown = observer.Displayed();
    EXPECT_GT(shown.back().viewTotal, 0);
    EXPECT_NE(shown.back().sessionsText.find('/'), std::string::npos);
    // The first record shown after Connect starts the graphs afresh.
    ASSERT_FALSE(observer.GraphClears().empty());
    EXPECT_TRUE(observer.GraphClears().front());
    const auto pane1 = observer.Pane1();
    EXPECT_NE(std::find(pane1.begin(), pane1.end(), " Refresh in: 0 secs"), pane1.end());
    engine->Exit(true);
    EXPECT_EQ(RecordFiles(), static_cast<std::size_t>(kPolls));
}

// The unit's traffic moves with the engine's monotonic clock, so each rate is exact: the
// growth between two polls over the two seconds between them, though the calendar clock
// stepped an hour ahead in between.
TEST_F(MonitorEngineTest, RatesCoverTheMonotonicTimeBetweenPollsNotACalendarStep)
{
    SimulatedFortiGate unit(0, {}, {}, [this] { return static_cast<double>(clock.Monotonic().count()) / 1000.0; });
    ASSERT_TRUE(unit.Started()) << unit.Error();
    StartEngine(LabSettings(folder.Path(), unit.Port()));
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1; }));
    clock.Set(clock.Now() + 3600);
    TickUntilNextPoll();
    engine->Exit(true);

    std::vector<std::filesystem::path> records;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path() / "RecordedData"))
        if (entry.path().extension() == ".qmr") records.push_back(entry.path());
    std::sort(records.begin(), records.end());
    ASSERT_EQ(records.size(), 2u);
    const RecordFileContents first = ReadRecordFile(records[0]);
    const RecordFileContents second = ReadRecordFile(records[1]);
    ASSERT_TRUE(first.ok && second.ok);
    std::map<SessionIdentity, SessionRecord> before;
    for (const SessionRecord& s : first.sessions) before[IdentityOf(s)] = s;
    int compared = 0;
    int moving = 0;
    const auto rate = [](std::uint64_t now, std::uint64_t then) { return now >= then ? (now - then) / 2 : 0; };
    for (const SessionRecord& s : second.sessions) {
        const auto found = before.find(IdentityOf(s));
        if (found == before.end()) continue;
        ++compared;
        EXPECT_EQ(s.rateIn, rate(s.bytesIn, found->second.bytesIn)) << s.srcAddrText << " -> " << s.dstAddrText;
        EXPECT_EQ(s.rateOut, rate(s.bytesOut, found->second.bytesOut)) << s.srcAddrText << " -> " << s.dstAddrText;
        if (s.rateIn + s.rateOut > 0) ++moving;
    }
    EXPECT_GT(compared, 20);
    EXPECT_GT(moving, 0);
}

TEST_F(MonitorEngineTest, PausePlayAndResetThroughTheNavigator)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    StartEngine(LabSettings(folder.Path(), unit.Port()));
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1 && observer.DisplayedCount() >= 1; }));
    engine->Pause();
    const std::size_t shownAtPause = observer.DisplayedCount();
    TickUntilNextPoll();
    TickUntilNextPoll();
    ASSERT_TRUE(WaitFor([&] { return engine->DisplayRequest() == 0; }));
    // At most a load already under way when PAUSE came.
    EXPECT_LE(observer.DisplayedCount(), shownAtPause + 1);
    EXPECT_EQ(RecordFiles(), 3u) << engine->PollsCompleted();

    engine->Play();
    ASSERT_TRUE(WaitFor([&] {
        const auto shown = observer.Displayed();
        return shown.back().recordFile == engine->Navigator().LastWrittenRecordFile();
    }));

    const std::size_t clearsBefore = observer.GraphClears().size();
    ASSERT_TRUE(engine->Reset());
    ASSERT_TRUE(WaitFor([&] { return observer.GraphClears().size() > clearsBefore; }));
    EXPECT_TRUE(observer.GraphClears().back());
    EXPECT_EQ(engine->Navigator().CurrentRecordFile(), engine->Navigator().LastWrittenRecordFile());
    engine->Exit(true);
}

TEST_F(MonitorEngineTest, OfflineDataPollsTheCaptureFilesOncePerConnect)
{
    fwsim::GenerateOptions options;
    options.personality = fwsim::Personality::FortiGate;
    options.sessions = 25;
    options.outFolder = folder.Path() / "captures";
    std::string error;
    ASSERT_TRUE(fwsim::GenerateCaptures(options, {}, error)) << error;
    MonitorEngineSettings settings = LabSettings(options.outFolder / fwsim::PollFolderName(1), 1);
    settings.recordRoot = folder.Path() / "RecordedData";
    settings.profile.switches.offlineData = true;
    settings.processIdText.clear();
    StartEngine(std::move(settings));
    ASSERT_TRUE(engine->Connect());
    // Connect first rebuilds the emptied table; wait for the display of the poll itself.
    ASSERT_TRUE(WaitFor([&] {
        return observer.DisplayedCount() >= 1 && observer.Displayed().back().viewTotal > 0;
    }));
    for (int k = 0; k < 5; ++k) {
        clock.Advance(1);
        engine->TimerTick();
    }
    EXPECT_EQ(engine->PollsCompleted(), 1);
    EXPECT_EQ(observer.Displayed().back().sessionsText, kOfflineSessionsText);
    EXPECT_GT(observer.Displayed().back().viewTotal, 0);
    // A second Connect polls the same files once more.
    clock.Advance(1);
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 2; }));
    engine->Exit(true);
    EXPECT_EQ(RecordFiles(), 2u);
    // Offline capture files are never deleted.
    EXPECT_TRUE(std::filesystem::exists(options.outFolder / fwsim::PollFolderName(1) / "UnitSession.txt"));
}

TEST_F(MonitorEngineTest, FailedConnectLeavesTheEngineUsable)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    const int livePort = unit.Port();
    MonitorEngineSettings settings = LabSettings(folder.Path(), 1);  // nothing listens on port 1
    StartEngine(std::move(settings));
    EXPECT_FALSE(engine->Connect());
    EXPECT_FALSE(engine->Stopped());
    EXPECT_FALSE(observer.Messages().empty());
    ConnectionProfile profile = LabSettings(folder.Path(), livePort).profile;
    engine->SetProfile(profile);
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1; }));
    engine->Exit(true);
}

TEST_F(MonitorEngineTest, LostFirewallIsReconnectedOnTheScheduleKeepingItsSessions)
{
    const auto hostKey = folder.Path() / "sim_host_key";
    auto unit = std::make_unique<SimulatedFortiGate>(0, hostKey);
    ASSERT_TRUE(unit->Started()) << unit->Error();
    const int port = unit->Port();
    StartEngine(LabSettings(folder.Path(), port));
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return engine->LastPollSucceeded(); }));

    unit.reset();  // the firewall goes away
    // The countdown asks for the next poll within two ticks; the lost poll starts the
    // schedule, which only the next tick moves on.
    for (int k = 0; k < 2 && engine->ReconnectCounter() == 0; ++k) {
        clock.Advance(1);
        engine->TimerTick();
        ASSERT_TRUE(WaitFor([&] { return !engine->PollPending(); }));
    }
    ASSERT_EQ(engine->ReconnectCounter(), 1);
    EXPECT_FALSE(engine->Connected());
    const std::size_t recordsAfterLoss = RecordFiles();
    EXPECT_EQ(recordsAfterLoss, 1u);  // the lost poll left no record

    clock.Advance(1);
    engine->TimerTick();  // counter 1: the first attempt, which fails
    EXPECT_EQ(observer.Pane1().back(), " Delayed reconnect");
    clock.Advance(1);
    engine->TimerTick();  // counter 2
    EXPECT_EQ(observer.Pane2().back(), " Reconnect in: 28 secs");
    EXPECT_EQ(engine->ReconnectCounter(), 3);

    unit = std::make_unique<SimulatedFortiGate>(port, hostKey);
    if (!unit->Started()) GTEST_SKIP() << "port " << port << " not free again: " << unit->Error();
    while (engine->ReconnectCounter() != 30) {
        clock.Advance(1);
        engine->TimerTick();
        ASSERT_NE(engine->ReconnectCounter(), 0) << "attempt before the schedule's point";
    }
    clock.Advance(1);
    engine->TimerTick();  // counter 30: the second attempt
    EXPECT_EQ(engine->ReconnectCounter(), 0);
    EXPECT_TRUE(engine->Connected());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 2; }));
    EXPECT_EQ(RecordFiles(), 2u);
    // The tracked sessions survived the reconnect: the same unit's sessions are seen a
    // second time rather than starting over.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path() / "RecordedData"))
        if (entry.path().extension() == ".qmr") files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end());
    const RecordFileContents second = ReadRecordFile(files.back());
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_TRUE(std::any_of(second.sessions.begin(), second.sessions.end(),
                            [](const SessionRecord& session) { return session.pollsSeen >= 2; }));
    engine->Exit(true);
}

// A firewall that cuts the listing off or falls silent in the middle of it: the poll is lost
// within the exchange limits, leaves no record, and the schedule's first attempt reaches the
// unit once it is back.
class MonitorEngineLostPollTest : public MonitorEngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MonitorEngineLostPollTest, LostListingLeavesNoRecordAndTheUnitIsReconnected)
{
    const auto hostKey = folder.Path() / "sim_host_key";
    auto unit = std::make_unique<SimulatedFortiGate>(0, hostKey, GetParam());
    ASSERT_TRUE(unit->Started()) << unit->Error();
    const int port = unit->Port();
    StartEngine(LabSettings(folder.Path(), port));
    ASSERT_TRUE(engine->Connect());  // the login is untouched; the first poll is requested at once
    ASSERT_TRUE(WaitFor([&] { return engine->ReconnectCounter() == 1; }));
    EXPECT_FALSE(engine->Connected());
    EXPECT_EQ(engine->PollsCompleted(), 0);
    EXPECT_EQ(RecordFiles(), 0u);
    EXPECT_EQ(observer.Pane2().back(), " Connection lost");

    unit.reset();
    unit = std::make_unique<SimulatedFortiGate>(port, hostKey);
    if (!unit->Started()) GTEST_SKIP() << "port " << port << " not free again: " << unit->Error();
    clock.Advance(1);
    engine->TimerTick();  // counter 1: the first attempt
    EXPECT_EQ(engine->ReconnectCounter(), 0);
    EXPECT_TRUE(engine->Connected());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1; }));
    EXPECT_EQ(RecordFiles(), 1u);
    engine->Exit(true);
}

INSTANTIATE_TEST_SUITE_P(Faults, MonitorEngineLostPollTest,
                         ::testing::Values("drop-after-bytes=3000", "silent-after-command=23"));

// The engine's event sender delivers the run's reports (the update check queued at start,
// the exit report) to the product web site named in the settings.
TEST_F(MonitorEngineTest, EventReportsOfTheRunReachTheProductWebSite)
{
    HttpTestServer site(folder.Path() / "site");
    ASSERT_EQ(site.Error(), "");
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    MonitorEngineSettings settings = LabSettings(folder.Path(), unit.Port());
    settings.global.productWebSite = site.Site();
    settings.global.autoUpdateCheck = true;
    settings.eventSender.idlePoll = std::chrono::milliseconds(20);
    StartEngine(std::move(settings));
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1; }));
    engine->Exit(true);  // drains the queue within its limit
    const std::vector<std::string> requests = site.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& path) {
        return path.find("/live/PID4242/Exit=") != std::string::npos;
    })) << ::testing::PrintToString(requests);
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& path) {
        return path.find("VersionCheck") != std::string::npos;
    })) << ::testing::PrintToString(requests);
}

// The window changes the profile and the record interval while the engine runs: the
// profile takes effect at the next Connect, the interval at the countdown's next second.
TEST_F(MonitorEngineTest, ProfileAppliesAtConnectAndIntervalAtOnce)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    MonitorEngineSettings settings = LabSettings(folder.Path(), unit.Port());
    ConnectionProfile right = settings.profile;
    settings.profile.port = 1;  // nothing listens there
    StartEngine(std::move(settings));
    engine->SetProfile(right);
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1 && engine->LastPollSucceeded(); }));

    engine->SetRecordInterval(5);
    for (int second = 1; second <= 3; ++second) {
        clock.Advance(1);
        engine->TimerTick();
    }
    EXPECT_FALSE(engine->PollPending()) << "a 1-second interval would have asked by now";
    int ticks = 3;
    while (!engine->PollPending() && ticks < 10) {
        clock.Advance(1);
        engine->TimerTick();
        ++ticks;
    }
    EXPECT_GE(ticks, 5);
    EXPECT_LE(ticks, 6);
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 2; }));
    engine->Exit(true);
}

TEST_F(MonitorEngineTest, DiskUsageCheckComesTwoMinutesAfterTheFirstConnect)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    StartEngine(LabSettings(folder.Path(), unit.Port()));
    ASSERT_TRUE(engine->Connect());
    for (int second = 1; second <= 119; ++second) {
        clock.Advance(1);
        engine->TimerTick();
    }
    EXPECT_EQ(observer.DiskChecks(), 0);
    clock.Advance(1);
    engine->TimerTick();
    EXPECT_EQ(observer.DiskChecks(), 1);
    engine->Exit(true);
}

TEST_F(MonitorEngineTest, ExitKeepsOrDeletesTheRunsFiles)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    for (const bool keep : {true, false}) {
        ScratchFolder runFolder;
        MonitorEngineSettings settings = LabSettings(runFolder.Path(), unit.Port());
        settings.global.maxFileCount = 250;
        MonitorEngine run(std::move(settings), observer, clock);
        ASSERT_TRUE(run.Connect());
        ASSERT_TRUE(WaitFor([&] { return run.PollsCompleted() == 1; }));
        EXPECT_TRUE(run.KeepFilesQuestionNeeded());
        EXPECT_EQ(run.KeepFilesQuestion(),
                  "You have new data collected for lab, would you like to keep the recorded files?");
        const auto files = run.Store().RunFiles();
        ASSERT_EQ(files.size(), 1u);
        run.Exit(keep);
        EXPECT_EQ(std::filesystem::exists(files.front()), keep);
        // The capture files of the run go with LogLevel 1.
        EXPECT_FALSE(std::filesystem::exists(runFolder.Path() / "4242UnitSession.txt"));
    }
}

TEST_F(MonitorEngineTest, ExitWithAPollInFlightEnds)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    StartEngine(LabSettings(folder.Path(), unit.Port()));
    ASSERT_TRUE(engine->Connect());  // the first poll is requested at once
    engine->Exit(true);
    EXPECT_FALSE(engine->Connected());
    EXPECT_FALSE(engine->Connect());  // nothing runs after exit
}

}  // namespace
}  // namespace qm::testing
