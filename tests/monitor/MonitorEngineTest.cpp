#include "MonitorTestSupport.h"

#include "alerts/HttpTestServer.h"
#include "model/CaptureGenerator.h"
#include "recording/RecordFileReader.h"
#include "recording/RecordFileWriter.h"
#include "recording/ReplayNavigator.h"
#include "testsupport/TimeMoments.h"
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
        // Listed without its counters at first (the unit leaves out a statistic line now and
        // then): its first counts are a first sighting, with no rate yet.
        if (found->second.bytesIn == 0 && found->second.bytesOut == 0) continue;
        ++compared;
        EXPECT_EQ(s.rateIn, rate(s.bytesIn, found->second.bytesIn))
            << FormatAddress(s.srcAddr).View() << " -> " << FormatAddress(s.dstAddr).View();
        EXPECT_EQ(s.rateOut, rate(s.bytesOut, found->second.bytesOut))
            << FormatAddress(s.srcAddr).View() << " -> " << FormatAddress(s.dstAddr).View();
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
    MonitorEngineSettings settings = LabSettings(folder.Path(), port);
    // The product's clear-down waits: a reconnect must not sit them out for a connection
    // that a lost poll left in the middle of its exchange.
    settings.waitStep = std::chrono::milliseconds(500);
    settings.waitChecks = 50;
    StartEngine(std::move(settings));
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
    const auto attempt = std::chrono::steady_clock::now();
    engine->TimerTick();  // counter 1: the first attempt
    EXPECT_LT(std::chrono::steady_clock::now() - attempt, std::chrono::seconds(5)) << "the attempt sat out a wait";
    EXPECT_EQ(engine->ReconnectCounter(), 0);
    EXPECT_TRUE(engine->Connected());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1; }));
    EXPECT_EQ(RecordFiles(), 1u);
    engine->Exit(true);
}

INSTANTIATE_TEST_SUITE_P(Faults, MonitorEngineLostPollTest,
                         ::testing::Values("drop-after-bytes=3000", "silent-after-command=23"));

// A record that cannot be written (here a file stands where the record folder must go, as a
// full disk or a removed mount would fail it) is told for that poll; the countdown goes on,
// every poll made counts, and recording resumes as soon as the folder can be made.
TEST_F(MonitorEngineTest, ARecordThatCannotBeWrittenNeverStopsThePolls)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    const auto blocker = folder.Path() / "store";
    WriteWholeFile(blocker, "not a folder");
    MonitorEngineSettings settings = LabSettings(folder.Path(), unit.Port());
    settings.recordRoot = blocker / "RecordedData";
    StartEngine(std::move(settings));
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1; }));
    TickUntilNextPoll();
    EXPECT_EQ(engine->RecordFailures(), 2);
    EXPECT_EQ(observer.Failures().size(), 2u);
    EXPECT_EQ(observer.Failures().back().second, 2);
    EXPECT_NE(observer.Failures().back().first.find("store"), std::string::npos) << observer.Failures().back().first;
    const auto pane2 = observer.Pane2();
    EXPECT_NE(std::find(pane2.begin(), pane2.end(), " Recording failed"), pane2.end());

    std::filesystem::remove(blocker);
    TickUntilNextPoll();
    TickUntilNextPoll();
    EXPECT_EQ(engine->PollsCompleted(), 4);
    EXPECT_EQ(engine->RecordFailures(), 2);
    // The view follows the records written again.
    ASSERT_TRUE(WaitFor([&] {
        const auto shown = observer.Displayed();
        return !shown.empty() && shown.back().recordFile == engine->Navigator().LastWrittenRecordFile();
    }));
    std::size_t records = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(blocker / "RecordedData"))
        if (entry.path().extension() == ".qmr") ++records;
    EXPECT_EQ(records, 2u);
    engine->Exit(true);
}

// Without a window a session filter match cannot pause the view for good: the match is told,
// polls go on being shown, and the filter-match alert mails once per run of matching polls.
TEST_F(MonitorEngineTest, HeadlessFilterMatchMailsOncePerEpisodeAndTheViewGoesOn)
{
    struct KeptMail : MailSink {
        bool Submit(MailMessage message) override
        {
            std::lock_guard lock(mutex);
            subjects.push_back(message.subject);
            return true;
        }
        std::size_t Count()
        {
            std::lock_guard lock(mutex);
            return subjects.size();
        }
        std::mutex mutex;
        std::vector<std::string> subjects;
    } mail;
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    MonitorEngineSettings settings = LabSettings(folder.Path(), unit.Port());
    settings.headless = true;
    SessionFilterRecord matchAll;
    matchAll.alertOnFilterMatchEnabled = true;
    matchAll.pauseOnMatch = true;
    matchAll.viewMode = kViewAdvanced;  // every session, with traffic or not
    settings.filter = matchAll;
    engine = std::make_unique<MonitorEngine>(std::move(settings), observer, clock, &mail);
    engine->SetFilter(matchAll);
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return mail.Count() == 1; }));
    const std::size_t shownAtMatch = observer.DisplayedCount();
    TickUntilNextPoll();
    TickUntilNextPoll();
    ASSERT_TRUE(WaitFor([&] { return observer.DisplayedCount() >= shownAtMatch + 2; }));
    EXPECT_FALSE(engine->Navigator().Paused());
    EXPECT_EQ(mail.Count(), 1u);
    const auto messages = observer.Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& text) { return text.rfind("Session filter matched: ", 0) == 0; }),
              1);

    // A poll without a match ends the episode; the next match mails again.
    SessionFilterRecord matchNone = matchAll;
    matchNone.dstSvcFlt = "1";
    engine->SetFilter(matchNone);
    TickUntilNextPoll();
    ASSERT_TRUE(WaitFor([&] { return engine->DisplayRequest() == 0; }));
    engine->SetFilter(matchAll);
    TickUntilNextPoll();
    ASSERT_TRUE(WaitFor([&] { return mail.Count() == 2; }));
    engine->Exit(true);
}

// A load lets go of the sessions of the record shown before it reads the next one. When the
// next one cannot be read, the record shown stays shown, and a filter change afterwards
// builds its table again from all its sessions; with and without a window.
TEST_F(MonitorEngineTest, AFailedLoadKeepsTheRecordShownForTheNextBuild)
{
    const auto session = [](const char* src, std::int32_t dstPort) {
        SessionRecord record{};
        record.srcAddr = ParseIpAddress(src).value_or(IpAddress{});
        record.dstAddr = ParseIpAddress("192.0.2.80").value_or(IpAddress{});
        record.dstPort = dstPort;
        record.protocol = 6;
        record.seenThisPoll = 1;
        return record;
    };
    const auto shown = folder.Path() / "shown.qmr";
    {
        RecordHeader header;
        header.hostName = "recorded-fw";
        header.pollTime = 1765500123;
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(shown, header));
        for (const SessionRecord& record : {session("10.0.0.1", 443), session("10.0.0.2", 80), session("10.0.0.3", 443)})
            writer.Add(record);
        ASSERT_TRUE(writer.Close()) << writer.ErrorText();
    }
    // Out of the way of the replay's walk from the record opened.
    std::filesystem::create_directories(folder.Path() / "elsewhere");
    const auto damaged = folder.Path() / "elsewhere" / "damaged.qmr";
    WriteWholeFile(damaged, std::string("QMR:00300") + std::string(6000, '\0'));

    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "with a window");
        RecordingObserver seen;
        SessionFilterRecord everySession;
        everySession.viewMode = kViewAdvanced;
        MonitorEngineSettings settings = LabSettings(folder.Path(), 0);
        settings.headless = headless;
        settings.filter = everySession;
        engine = std::make_unique<MonitorEngine>(std::move(settings), seen, clock);
        engine->SetFilter(everySession);
        engine->OpenRecordFile(shown);
        ASSERT_TRUE(WaitFor([&] { return seen.DisplayedCount() > 0 && seen.Displayed().back().viewTotal == 3; }));
        EXPECT_EQ(seen.Displayed().back().sessionsShown, 3);

        EXPECT_FALSE(engine->ShowRecordOnce(damaged));
        ASSERT_TRUE(WaitFor([&] { return engine->DisplayRequest() == 0; }));
        const std::size_t before = seen.DisplayedCount();
        SessionFilterRecord https = everySession;
        https.dstSvcFlt = "443";
        engine->SetFilter(https);
        ASSERT_TRUE(WaitFor([&] { return seen.DisplayedCount() > before; }));
        const DisplayedPoll rebuilt = seen.Displayed().back();
        EXPECT_EQ(rebuilt.viewTotal, 3);
        EXPECT_EQ(rebuilt.sessionsShown, 2);
        EXPECT_EQ(rebuilt.sessionsText, "2/3");
        EXPECT_EQ(rebuilt.focusTime, 1765500123);
        engine->Exit(true);
        engine.reset();
    }
}

// A stop request (a signal) ends a login that hangs on a silent server at once, and no
// connection is attempted after it.
TEST_F(MonitorEngineTest, AStopRequestEndsAHangingLoginAndStartsNoConnection)
{
    SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    MonitorEngineSettings settings = LabSettings(folder.Path(), silent.Port());
    settings.profile.socketTimeout = 40;  // the login would wait 80 s for the server's greeting
    settings.waitStep = std::chrono::milliseconds(500);
    settings.waitChecks = 50;
    StartEngine(std::move(settings));
    std::jthread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        engine->RequestStop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine->Connect());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(engine->StopRequested());
    EXPECT_TRUE(observer.Messages().empty()) << observer.Messages().front();  // a stop is no failure
    EXPECT_FALSE(engine->Connect());
    const auto exitStart = std::chrono::steady_clock::now();
    engine->Exit(true);
    EXPECT_LT(std::chrono::steady_clock::now() - exitStart, std::chrono::seconds(3));
}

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

// The clocks go back from 03:00 to 02:00 summer time while the monitor records: every poll's
// file is named after the poll's own time (the repeated hour apart from the first pass), so
// a click on a graph point finds the very file of that second, and replay walks the polls
// in the order they were taken.
TEST_F(MonitorEngineTest, RepeatedHourOfAClockChangeKeepsNamesTimesAndReplayInStep)
{
    TimeZoneGuard summerTime("CET-1CEST,M3.5.0,M10.5.0/3");
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    clock.Set(UtcMoment(2026, 10, 25, 0, 59, 54));  // 02:59:54 summer time
    StartEngine(LabSettings(folder.Path(), unit.Port()));
    ASSERT_TRUE(engine->Connect());
    ASSERT_TRUE(WaitFor([&] { return engine->PollsCompleted() == 1; }));
    for (int k = 0; k < 5; ++k) TickUntilNextPoll();  // on into the second 02:00
    clock.Set(UtcMoment(2026, 10, 25, 1, 59, 56));     // 02:59:56 standard time
    for (int k = 0; k < 3; ++k) TickUntilNextPoll();  // on into 03:00
    ASSERT_TRUE(WaitFor([&] {
        const auto shown = observer.Displayed();
        return !shown.empty() && shown.back().recordFile == engine->Navigator().LastWrittenRecordFile();
    }));
    engine->Exit(true);

    // Replay from the first file: every poll, oldest first, each named after its own time.
    const auto shown = observer.Displayed();
    const auto firstShown = std::find_if(shown.begin(), shown.end(), [](const auto& poll) { return !poll.recordFile.empty(); });
    ASSERT_NE(firstShown, shown.end());
    const std::filesystem::path first = firstShown->recordFile;
    std::vector<std::string> names;
    std::int64_t previousTime = 0;
    for (std::filesystem::path file = first; !file.empty(); file = engine->Store().NextRecordFile(file, false, {})) {
        const RecordFileContents contents = ReadRecordFile(file);
        ASSERT_TRUE(contents.ok) << contents.message;
        EXPECT_GT(contents.header.pollTime, previousTime);
        previousTime = contents.header.pollTime;
        EXPECT_EQ(PathForTimePoint(first, contents.header.pollTime, 0).file, file);
        names.push_back(file.parent_path().filename().string() + "/" + file.filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"02-hour/261025-025954.qmr", "02-hour/261025-025956.qmr",
                                               "02-hour/261025-025958.qmr", "02-hour/261025_020000.qmr",
                                               "02-hour/261025_020002.qmr", "02-hour/261025_020004.qmr",
                                               "02-hour/261025_025958.qmr", "03-hour/261025-030000.qmr",
                                               "03-hour/261025-030002.qmr"}));
    // What the window was shown is what a click on its time finds.
    for (const DisplayedPoll& poll : shown)
        if (!poll.recordFile.empty()) EXPECT_EQ(PathForTimePoint(first, poll.focusTime, 0).file, poll.recordFile);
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
