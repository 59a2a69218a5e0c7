// The threshold and filter-match alerts over scripted quantities and a hand-driven clock.

#include "alerts/AlertMonitor.h"
#include "session/GraphFeed.h"
#include "session/SessionFilter.h"

#include "AlertTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Keeps every submitted message in order and always reports success.
struct CollectingSink final : MailSink {
    bool Submit(MailMessage message) override
    {
        messages.push_back(std::move(message));
        return true;
    }
    std::vector<MailMessage> messages;
};

// Keeps every marks change in order and counts pause requests.
struct RecordingObserver final : AlertObserver {
    void AlertMarksChanged(const AlertMarks& m) override { marks.push_back(m); }
    void PauseRequested() override { ++pauses; }
    std::vector<AlertMarks> marks;
    int pauses = 0;
};

class AlertMonitorTest : public testing::AlertLogTest {
protected:
    // The monitor sits in an optional so it can be built in the body from settings made there,
    // after mail_ and observer_ already exist.
    AlertMonitorTest()
    {
        AlertMonitorSettings settings;
        settings.connectionProfile = "edge";
        settings.versionText = "1.0 b1";
        monitor_.emplace(settings, &mail_, &observer_);
    }

    // A record of the poll at 14:03:<second> on 9 Dec 2026.
    static LoadedRecord Record(int second)
    {
        char name[64];
        // The second is formatted with two digits: Record(1) ends in 261209-140301.qmr. Every
        // record shares the same device fields.
        std::snprintf(name, sizeof name, "/data/RecordedData/fw/26-12-09/14-hour/261209-1403%02d.qmr", second);
        return {name, {"fw1", "10.0.0.1", "FortiGate-60D", "v5.2", "0718"}};
    }
    static GraphFeedResult Feed(std::uint64_t inBytesPerSecond, std::uint64_t outBytesPerSecond = 0)
    {
        GraphFeedResult feed;
        feed.fed = true;
        feed.totalIn = inBytesPerSecond;
        feed.totalOut = outBytesPerSecond;
        return feed;
    }
    // One second passes, then a record with the given inbound rate is loaded.
    void Second(std::uint64_t inBytesPerSecond)
    {
        // The order is to advance the clock, Tick, then feed. second_ is pre-incremented, so the
        // first call loads Record(1).
        now_ += std::chrono::seconds(1);
        monitor_->Tick(now_);
        monitor_->OnGraphFeed(Feed(inBytesPerSecond), Record(++second_ % 60));
    }

    CollectingSink mail_;
    RecordingObserver observer_;
    std::optional<AlertMonitor> monitor_;
    AlertMonitor::Clock::time_point now_{};
    int second_ = 0;
};

TEST_F(AlertMonitorTest, SteadyTrafficRaisesAfterTheDurationAndClearsWithTheClock)
{
    // The profile holds inbound, outbound and session-count settings. Here only inbound is on, at
    // 1000 Kbits/s for 10 seconds.
    monitor_->ApplyProfile({{true, 1000, 10}, {}, {}});
    monitor_->Tick(now_);
    // 200 000 bytes/s is 1562 Kbits/s.
    Second(200000);
    // The first rate over the threshold moves the alert to Above and logs the active line. No mail
    // is sent yet.
    EXPECT_EQ(monitor_->State(AlertKind::InboundBandwidth), AlertState::Above);
    EXPECT_THAT(AlertLines(), ElementsAre("Inbound bandwidth alert active for Connection Profile: edge"));
    // Ten more seconds put the clock at 10. The alert raises only when the clock is strictly past
    // the duration, so on the twelfth call, with Record(12) as the end record.
    for (int i = 0; i < 10; ++i) Second(200000);
    EXPECT_EQ(monitor_->State(AlertKind::InboundBandwidth), AlertState::Above) << "clock 10 is not past 10";
    EXPECT_THAT(mail_.messages, IsEmpty());
    Second(200000);
    ASSERT_EQ(monitor_->State(AlertKind::InboundBandwidth), AlertState::Raised);
    ASSERT_EQ(mail_.messages.size(), 1u);
    EXPECT_EQ(mail_.messages[0].subject,
              "[Quillmarten Alert] edge - Inbound bandwidth exceeded 1000 Kbits/s for more than 10 seconds");
    EXPECT_TRUE(mail_.messages[0].attachment.empty()) << "SendAlertQMR is off";
    EXPECT_THAT(AlertLines(),
                ElementsAre("Inbound bandwidth alert active for Connection Profile: edge",
                            "[Quillmarten Alert] edge - Inbound bandwidth exceeded 1000 Kbits/s for more than 10 "
                            "seconds",
                            "Connection Pofile: edge",
                            "Inbound bandwidth alert start QMR path: " + Record(1).path,
                            "Inbound bandwidth alert   end QMR path: " + Record(12).path));
    // One marks change is reported, with only the inbound mark set.
    EXPECT_EQ(observer_.marks, (std::vector<AlertMarks>{{true, false, false}}));
    EXPECT_EQ(monitor_->Marks(), (AlertMarks{true, false, false}));

    Second(200000);
    // Above began at Record(1), and the zero-rate record is Record(14): 13 seconds apart, which is
    // the number in the dropped-below subject.
    Second(0);
    EXPECT_EQ(monitor_->State(AlertKind::InboundBandwidth), AlertState::Idle);
    ASSERT_EQ(mail_.messages.size(), 2u);
    EXPECT_EQ(mail_.messages[1].subject,
              "[Quillmarten Alert] edge - Inbound bandwidth dropped below 1000 Kbits/s after 13 seconds");
    const auto lines = AlertLines();
    EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
                ElementsAre("Inbound bandwidth alert reset for Connection Profile: edge",
                            "[Quillmarten Alert] edge - Inbound bandwidth dropped below 1000 Kbits/s after 13 "
                            "seconds"));
    // Dropping below clears every mark and resets the clock to zero.
    EXPECT_EQ(observer_.marks.back(), AlertMarks{});
    EXPECT_EQ(monitor_->ClockSeconds(AlertKind::InboundBandwidth), 0);
}

TEST_F(AlertMonitorTest, AnEpisodeShorterThanTheDurationOnlyLogs)
{
    monitor_->ApplyProfile({{true, 1000, 10}, {}, {}});
    monitor_->Tick(now_);
    // Five seconds above, then 1000 bytes/s, about 7.8 Kbits/s. The episode never passes 10
    // seconds, so it only logs active and reset, with no mail and no marks.
    for (int i = 0; i < 5; ++i) Second(200000);
    Second(1000);
    EXPECT_THAT(AlertLines(), ElementsAre("Inbound bandwidth alert active for Connection Profile: edge",
                                          "Inbound bandwidth alert reset for Connection Profile: edge"));
    EXPECT_THAT(mail_.messages, IsEmpty());
    EXPECT_THAT(observer_.marks, IsEmpty());
}

TEST_F(AlertMonitorTest, QuantitiesAtTheThresholdChangeNothing)
{
    // One monitor is reused across cases. Each case reapplies its profile, which resets state, and
    // no Tick runs, so no case can get past Above.
    const struct {
        const char* what;
        AlertProfile profile;
        std::uint64_t in, out;
        std::int64_t sessions;
        AlertKind kind;
        AlertState expected;
    } cases[] = {
        // 128 000 bytes/s is exactly 1000 Kbits/s.
        {"inbound at threshold", {{true, 1000, 0}, {}, {}}, 128000, 0, 0, AlertKind::InboundBandwidth, AlertState::Idle},
        {"inbound one over", {{true, 1000, 0}, {}, {}}, 128128, 0, 0, AlertKind::InboundBandwidth, AlertState::Above},
        {"outbound one over", {{}, {true, 1000, 0}, {}}, 0, 128128, 0, AlertKind::OutboundBandwidth, AlertState::Above},
        {"inbound disabled", {{false, 1000, 0}, {}, {}}, 999999, 0, 0, AlertKind::InboundBandwidth, AlertState::Idle},
        {"500 sessions of 500", {{}, {}, {true, 500, 0}}, 0, 0, 500, AlertKind::SessionCount, AlertState::Idle},
        {"501 sessions of 500", {{}, {}, {true, 500, 0}}, 0, 0, 501, AlertKind::SessionCount, AlertState::Above},
    };
    for (const auto& c : cases) {
        monitor_->ApplyProfile(c.profile);
        monitor_->OnGraphFeed(Feed(c.in, c.out), Record(1));
        monitor_->OnDisplayBuilt(c.sessions, Record(1));
        EXPECT_EQ(monitor_->State(c.kind), c.expected) << c.what;
    }
    // The active line comes from the 501-session case.
    EXPECT_THAT(AlertLog(), HasSubstr("Session count alert active for Connection Profile: edge"));
}

TEST_F(AlertMonitorTest, ZeroDurationRaisesAtTheFirstEvaluationAfterASecond)
{
    monitor_->ApplyProfile({{}, {}, {true, 10, 0}});
    monitor_->Tick(now_);
    // 11 sessions is over the threshold of 10, so the alert goes to Above straight away.
    monitor_->OnDisplayBuilt(11, Record(1));
    EXPECT_EQ(monitor_->State(AlertKind::SessionCount), AlertState::Above);
    // Fractions of a second do not count, and are not lost either.
    now_ += std::chrono::milliseconds(600);
    monitor_->Tick(now_);
    monitor_->OnDisplayBuilt(11, Record(1));
    EXPECT_EQ(monitor_->State(AlertKind::SessionCount), AlertState::Above);
    now_ += std::chrono::milliseconds(600);
    // 1200 ms have now passed, which is one whole second. With a zero duration, a clock of 1 is
    // past 0 and the alert raises.
    monitor_->Tick(now_);
    monitor_->OnDisplayBuilt(11, Record(2));
    EXPECT_EQ(monitor_->State(AlertKind::SessionCount), AlertState::Raised);
    ASSERT_EQ(mail_.messages.size(), 1u);
    EXPECT_EQ(mail_.messages[0].subject, "[Quillmarten Alert] edge - Session count exceeded 10 for more than 0 seconds");
    EXPECT_THAT(mail_.messages[0].htmlBody, HasSubstr("Session alert start QMR path: "));
}

TEST_F(AlertMonitorTest, ApplyingAProfileEndsARaisedAlertSilently)
{
    AlertMonitorSettings settings;
    settings.connectionProfile = "edge";
    // With attachRecord on, the mail carries the end record of the episode as its attachment.
    // SetSettings replaces the settings the fixture passed in.
    settings.attachRecord = true;
    monitor_->SetSettings(settings);
    // Outbound threshold of 1 Kbits/s with zero duration; 1000 bytes/s is about 7.8 Kbits/s, so it
    // goes over.
    monitor_->ApplyProfile({{}, {true, 1, 0}, {}});
    monitor_->Tick(now_);
    monitor_->OnGraphFeed(Feed(0, 1000), Record(1));
    now_ += std::chrono::seconds(2);
    monitor_->Tick(now_);
    monitor_->OnGraphFeed(Feed(0, 1000), Record(3));
    ASSERT_EQ(monitor_->State(AlertKind::OutboundBandwidth), AlertState::Raised);
    ASSERT_EQ(mail_.messages.size(), 1u);
    EXPECT_EQ(mail_.messages[0].attachment, Record(3).path) << "the end record is attached";
    const std::size_t linesBefore = AlertLines().size();

    // Reapplying a profile ends the raised alert without a dropped-below mail or a reset line, and
    // clears the marks.
    monitor_->ApplyProfile({{}, {true, 1, 0}, {}});
    EXPECT_EQ(monitor_->State(AlertKind::OutboundBandwidth), AlertState::Idle);
    EXPECT_EQ(monitor_->ClockSeconds(AlertKind::OutboundBandwidth), 0);
    EXPECT_EQ(mail_.messages.size(), 1u) << "no dropped-below e-mail";
    EXPECT_EQ(AlertLines().size(), linesBefore) << "no reset line";
    EXPECT_EQ(observer_.marks.back(), AlertMarks{});
}

TEST_F(AlertMonitorTest, AFeedWithoutSessionsOrWithUnknownRatesEvaluatesNothing)
{
    // Threshold and duration are both zero. A default, unfed result still evaluates nothing.
    monitor_->ApplyProfile({{true, 0, 0}, {}, {}});
    GraphFeedResult empty;
    monitor_->OnGraphFeed(empty, Record(1));
    EXPECT_EQ(monitor_->State(AlertKind::InboundBandwidth), AlertState::Idle);

    monitor_->Tick(now_);
    // The first call puts the alert Above; the second, one second later, is past the zero duration
    // and raises it.
    Second(200000);
    Second(200000);
    ASSERT_EQ(monitor_->State(AlertKind::InboundBandwidth), AlertState::Raised);
    const std::size_t mails = mail_.messages.size();
    // The first poll after a reconnect knows no rates yet: its zero is not a drop.
    GraphFeedResult firstPoll = Feed(0);
    // With rates unknown, the zero inbound total is not treated as a drop, so the alert stays
    // Raised.
    firstPoll.ratesKnown = false;
    monitor_->OnGraphFeed(firstPoll, Record(30));
    EXPECT_EQ(monitor_->State(AlertKind::InboundBandwidth), AlertState::Raised);
    EXPECT_EQ(mail_.messages.size(), mails) << "no dropped-below e-mail";
}

class FilterMatchTest : public AlertMonitorTest {
protected:
    // origIntFlt "1" is described as Outbound; the destination service and source IP fill the S/DP
    // and SIP fields.
    static SessionFilterRecord Filter(bool alert, bool pause)
    {
        SessionFilterRecord filter;
        filter.origIntFlt = "1";
        filter.dstSvcFlt = "443";
        filter.srcIPFlt = "10.0.0.0/8";
        filter.alertOnFilterMatchEnabled = alert;
        filter.pauseOnMatch = pause;
        return filter;
    }
};

TEST_F(FilterMatchTest, AMatchLogsRaisesAndPausesOncePerResume)
{
    // The first argument is the matched row count; zero makes the match do nothing.
    monitor_->OnFilterMatch(0, Filter(true, false), Record(1));
    EXPECT_THAT(AlertLines(), IsEmpty()) << "no rows, nothing happens";
    EXPECT_FALSE(monitor_->Paused());

    monitor_->OnFilterMatch(1, Filter(true, true), Record(1));
    const std::string description = "D=Outbound S/DP=443 SIP=10.0.0.0/8 SP=* DIP=* IPP=* PID=*";
    // The log's subject line ends in a space that the mail subject does not have.
    EXPECT_THAT(AlertLines(), ElementsAre("[Quillmarten Alert] edge - Filter Matched ", "Connection Pofile: edge",
                                          "Alert QMR path: " + Record(1).path, "Filter Matched: " + description));
    ASSERT_EQ(mail_.messages.size(), 1u);
    EXPECT_EQ(mail_.messages[0].subject, "[Quillmarten Alert] edge - Filter Matched");
    EXPECT_THAT(mail_.messages[0].htmlBody, HasSubstr(description));
    EXPECT_THAT(mail_.messages[0].htmlBody, HasSubstr("file://" + Record(1).path));
    // pauseOnMatch pauses the monitor and asks the observer once.
    EXPECT_TRUE(monitor_->Paused());
    EXPECT_EQ(observer_.pauses, 1);

    // While paused, later matches send nothing. After resuming, a match with only the alert switch
    // on mails again.
    monitor_->OnFilterMatch(3, Filter(true, true), Record(2));
    EXPECT_EQ(mail_.messages.size(), 1u) << "paused: no second alert";
    monitor_->SetPaused(false);
    monitor_->OnFilterMatch(3, Filter(true, false), Record(2));
    EXPECT_EQ(mail_.messages.size(), 2u);
}

TEST_F(FilterMatchTest, PauseOnMatchWithoutTheAlertOnlyPauses)
{
    // Pause without alert pauses and notifies, but writes no log line and sends no mail.
    monitor_->OnFilterMatch(2, Filter(false, true), Record(1));
    EXPECT_TRUE(monitor_->Paused());
    EXPECT_EQ(observer_.pauses, 1);
    EXPECT_THAT(AlertLines(), IsEmpty());
    EXPECT_THAT(mail_.messages, IsEmpty());

    monitor_->SetPaused(false);
    monitor_->OnFilterMatch(2, Filter(false, false), Record(1));
    EXPECT_FALSE(monitor_->Paused()) << "neither switch on: a match does nothing";
}

TEST(FilterMatchDescriptionTest, DirectionAndEmptyTexts)
{
    SessionFilterRecord filter;
    // With every field empty, each one, direction included, is shown as "*".
    EXPECT_EQ(FilterMatchDescription(filter), "D=* S/DP=* SIP=* SP=* DIP=* IPP=* PID=*");
    // "0" is described as Inbound. SP, DIP, IPP and PID come from the source port, destination IP,
    // IP protocol and policy ID.
    filter.origIntFlt = "0";
    filter.dstIPFlt = "192.168.1.5";
    filter.ipProtFlt = "6";
    filter.policyIDFlt = "7";
    filter.sourcePrtFlt = "1024";
    EXPECT_EQ(FilterMatchDescription(filter), "D=Inbound S/DP=* SIP=* SP=1024 DIP=192.168.1.5 IPP=6 PID=7");
}

}  // namespace
}  // namespace qm
