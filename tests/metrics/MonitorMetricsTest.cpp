// What a scrape of one monitor's metrics says after the notifications the monitor gives.

#include "alerts/AlertMonitor.h"
#include "config/DisplayTables.h"
#include "metrics/MetricsObserver.h"
#include "metrics/MonitorMetrics.h"
#include "metrics/ProcessMetrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <prometheus/text_serializer.h>

#include <chrono>
#include <ctime>
#include <sstream>

namespace qm {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::int32_t kTcp = 6;
constexpr std::int32_t kUdp = 17;

// Renders everything metrics.Collect() yields in the Prometheus text format, as a scrape would see
// it.
std::string Scrape(const prometheus::Collectable& metrics)
{
    std::ostringstream text;
    prometheus::TextSerializer().Serialize(text, metrics.Collect());
    return text.str();
}

// The firewall's labels once its first record was shown.
constexpr const char* kFirewall = R"(profile="edge",unit="FGT-HQ",model="FortiGate-100F")";

// Builds a full line, "\n" + name + "{firewall labels,extra} value" + "\n". The newlines on both
// sides make a value match whole, so "10" cannot match "100".
std::string Line(const std::string& name, const std::string& labels, const std::string& value)
{
    return "\n" + name + "{" + kFirewall + (labels.empty() ? "" : "," + labels) + "} " + value + "\n";
}

class MonitorMetricsTest : public ::testing::Test {
protected:
    // The inbound and sessions alerts are switched on but outbound is not. Two ports are listed
    // per direction, and histogram buckets bound at 0.5 s and 2 s.
    static MonitorMetricsSettings Settings()
    {
        MonitorMetricsSettings settings;
        settings.profile = "edge";
        settings.tables = &Tables();
        settings.alerts.inbound = {.enabled = true, .threshold = 1000, .duration = 1};
        settings.alerts.sessions = {.enabled = true, .threshold = 5000, .duration = 60};
        settings.portsPerDirection = 2;
        settings.pollDurationBuckets = {0.5, 2};
        return settings;
    }
    static const DisplayTables& Tables()
    {
        // Only 443/TCP and 53/UDP have service names, so port 8443 shows service="".
        static const DisplayTables tables({{443, "https", "HTTP over TLS"}, {53, "dns", "Domain Name System"}},
                                          {{kTcp, "TCP"}, {kUdp, "UDP"}}, {});
        return tables;
    }
    // The unit and model become labels on every series. The address and firmware appear only on
    // quillmarten_firewall_info.
    void ShowFirewall() { metrics_.UnitShown({"FGT-HQ", "192.0.2.1", "FortiGate-100F", "v7.2.5", "1517"}); }

    MonitorMetrics metrics_{Settings()};
};

// Before UnitShown is called, the unit and model labels are empty strings.
TEST_F(MonitorMetricsTest, BeforeAnyPollOnlyCountsAndAlertStatesAreOffered)
{
    const std::string text = Scrape(metrics_);
    EXPECT_THAT(text, HasSubstr("\nquillmarten_polls_total{profile=\"edge\",unit=\"\",model=\"\"} 0\n"));
    EXPECT_THAT(text, HasSubstr("reason=\"connection_lost\"} 0\n"));
    EXPECT_THAT(text, HasSubstr("quillmarten_reconnects_total{profile=\"edge\",unit=\"\",model=\"\",result=\"failed\"} 0"));
    EXPECT_THAT(text, HasSubstr("quillmarten_poll_duration_seconds_count{profile=\"edge\",unit=\"\",model=\"\"} 0"));
    // Unknown values are absent, not zero.
    EXPECT_THAT(text, AllOf(Not(HasSubstr("quillmarten_sessions")), Not(HasSubstr("quillmarten_bandwidth")),
                            Not(HasSubstr("quillmarten_port_bandwidth")), Not(HasSubstr("last_successful_poll"))));
    // Only the alerts the profile switches on have series.
    EXPECT_THAT(text, HasSubstr("alert=\"inbound_bandwidth\"} 0"));
    EXPECT_THAT(text, HasSubstr("alert=\"sessions\"} 0"));
    EXPECT_THAT(text, Not(HasSubstr("outbound_bandwidth")));
}

TEST_F(MonitorMetricsTest, SessionsAndBandwidthComeFromTheFeedAndTheDisplayedPoll)
{
    ShowFirewall();
    GraphFeedResult feed;
    feed.fed = true;
    feed.ports = {{.port = 53, .protocol = kUdp, .rateIn = 1000, .rateOut = 10},
                  {.port = 443, .protocol = kTcp, .rateIn = 250000, .rateOut = 4000},
                  {.port = 8443, .protocol = kTcp, .rateIn = 3000, .rateOut = 7},
                  {.port = 9999, .protocol = kUdp, .rateIn = 500, .rateOut = 0}};
    feed.totalIn = 254500;
    feed.totalOut = 4017;
    metrics_.GraphFed(feed);
    metrics_.PollDisplayed(120000, 3400);

    const std::string text = Scrape(metrics_);
    // The session counts come from PollDisplayed, not from the feed.
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_sessions", "", "120000")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_sessions_shown", "", "3400")));
    // Rates are fed in bytes/s and served in bits/s: 254500 × 8 = 2036000 inbound and 4017 × 8 =
    // 32136 outbound.
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_bandwidth_bits_per_second", "direction=\"in\"", "2036000")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_bandwidth_bits_per_second", "direction=\"out\"", "32136")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_firewall_info", "address=\"192.0.2.1\",firmware=\"v7.2.5\"", "1")));
    // Two ports per direction, named from the tables, the rest summed as "other".
    const std::string port = "quillmarten_port_bandwidth_bits_per_second";
    // Inbound, 443 (250000 × 8) and 8443 (3000 × 8) lead. The other line is (1000 + 500) × 8 =
    // 12000, from ports 53 and 9999.
    EXPECT_THAT(text, HasSubstr(Line(port, R"(direction="in",port="443",protocol="TCP",service="https")", "2000000")));
    EXPECT_THAT(text, HasSubstr(Line(port, R"(direction="in",port="8443",protocol="TCP",service="")", "24000")));
    EXPECT_THAT(text, HasSubstr(Line(port, R"(direction="in",port="other",protocol="",service="")", "12000")));
    // Outbound, 443 and 53 lead with 53 at 10 × 8 = 80. The other line is 8443's 7 × 8 = 56.
    EXPECT_THAT(text, HasSubstr(Line(port, R"(direction="out",port="53",protocol="UDP",service="dns")", "80")));
    EXPECT_THAT(text, HasSubstr(Line(port, R"(direction="out",port="other",protocol="",service="")", "56")));
    // Port 9999 is fourth inbound and carries nothing outbound, so it never gets a series of its
    // own.
    EXPECT_THAT(text, Not(HasSubstr("port=\"9999\"")));

    // A record without sessions carries no traffic at all.
    metrics_.GraphFed(GraphFeedResult{});
    const std::string empty = Scrape(metrics_);
    EXPECT_THAT(empty, HasSubstr(Line("quillmarten_bandwidth_bits_per_second", "direction=\"in\"", "0")));
    EXPECT_THAT(empty, HasSubstr(Line(port, R"(direction="in",port="other",protocol="",service="")", "0")));
    EXPECT_THAT(empty, Not(HasSubstr("port=\"443\"")));

    // The first poll of a connection has sessions but no rates yet: its zeros are not a
    // quiet firewall, so the bandwidth is absent until a poll with rates.
    GraphFeedResult first = feed;
    // With ratesKnown false, both bandwidth families disappear from the scrape while the session
    // count stays.
    first.ratesKnown = false;
    first.totalIn = first.totalOut = 0;
    for (PortRates& rates : first.ports) rates.rateIn = rates.rateOut = 0;
    metrics_.GraphFed(first);
    const std::string unknown = Scrape(metrics_);
    EXPECT_THAT(unknown, AllOf(Not(HasSubstr("quillmarten_bandwidth")), Not(HasSubstr("quillmarten_port_bandwidth"))));
    EXPECT_THAT(unknown, HasSubstr(Line("quillmarten_sessions", "", "120000")));
    // The next feed with known rates brings the bandwidth back.
    metrics_.GraphFed(feed);
    EXPECT_THAT(Scrape(metrics_), HasSubstr(Line("quillmarten_bandwidth_bits_per_second", "direction=\"in\"", "2036000")));
}

TEST_F(MonitorMetricsTest, PollOutcomesAreCountedByReasonWithTheirDurations)
{
    ShowFirewall();
    using std::chrono::milliseconds;
    // The durations add up to 0.25 + 1.5 + 0.5 + 9 + 0.125 = 11.375 s. Three are at or under 0.5
    // s, four at or under 2 s, and all five fall in +Inf.
    const PollReport reports[] = {
        {.status = PollStatus::Completed, .recorded = true, .startTime = 1000, .duration = milliseconds(250)},
        {.status = PollStatus::Completed, .recorded = false, .startTime = 1010, .duration = milliseconds(1500)},
        {.status = PollStatus::ConnectionLost, .startTime = 1020, .duration = milliseconds(500)},
        {.status = PollStatus::ParseFailed, .startTime = 1030, .duration = milliseconds(9000)},
        {.status = PollStatus::ConnectionLost, .startTime = 1040, .duration = milliseconds(125)},
    };
    for (const PollReport& report : reports) metrics_.PollFinished(report);
    metrics_.ReconnectAttempted(false);
    metrics_.ReconnectAttempted(true);

    const std::string text = Scrape(metrics_);
    // polls_total counts all five outcomes. The first completed poll was recorded, and the second
    // counts as one record write failure.
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_polls_total", "", "5")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_poll_failures_total", "reason=\"connection_lost\"", "2")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_poll_failures_total", "reason=\"parse_failed\"", "1")));
    // Failure reasons that never occurred still have a series at 0.
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_poll_failures_total", "reason=\"not_ready\"", "0")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_records_written_total", "", "1")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_record_write_failures_total", "", "1")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_reconnects_total", "result=\"connected\"", "1")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_reconnects_total", "result=\"failed\"", "1")));
    // The last poll that got an answer, recorded or not.
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_last_successful_poll_timestamp_seconds", "", "1010")));
    // Buckets count up to and including their bound.
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_poll_duration_seconds_bucket", "le=\"0.5\"", "3")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_poll_duration_seconds_bucket", "le=\"2\"", "4")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_poll_duration_seconds_bucket", "le=\"+Inf\"", "5")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_poll_duration_seconds_sum", "", "11.375")));
}

TEST_F(MonitorMetricsTest, AlertStatesAreReadFromTheAlertsAfterEachDisplayedPoll)
{
    ShowFirewall();
    // Default settings and two null pointers are enough for the alert states tested here.
    AlertMonitor alerts(AlertMonitorSettings{}, nullptr, nullptr);
    AlertProfile profile;
    profile.inbound = {.enabled = true, .threshold = 1000, .duration = 1};
    alerts.ApplyProfile(profile);
    // The observer carries the state of the alerts it watches into metrics_ whenever a poll is
    // displayed.
    MetricsObserver observer(metrics_);
    observer.WatchAlerts(alerts);

    GraphFeedResult above;
    above.fed = true;
    above.totalIn = 200000;  // 1562 Kbits/s
    const LoadedRecord record{"/data/RecordedData/fw/261209-140300.qmr", {}};
    DisplayedPoll poll;
    poll.recordFile = record.path;
    poll.viewTotal = 10;

    // The first poll above the threshold makes the alert active, but it is not raised until its
    // one-second duration has passed.
    alerts.OnGraphFeed(above, record);
    observer.PollDisplayed(poll);
    std::string text = Scrape(metrics_);
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_alert_active", "alert=\"inbound_bandwidth\"", "1")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_alert_raised", "alert=\"inbound_bandwidth\"", "0")));

    // Ticks two seconds apart are longer than the duration of 1, so the next feed and displayed
    // poll show the alert raised.
    const auto start = AlertMonitor::Clock::now();
    alerts.Tick(start);
    alerts.Tick(start + std::chrono::seconds(2));
    alerts.OnGraphFeed(above, record);
    observer.PollDisplayed(poll);
    text = Scrape(metrics_);
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_alert_raised", "alert=\"inbound_bandwidth\"", "1")));

    // The empty table a Connect shows first is no poll: the counts stay as they were.
    alerts.OnGraphFeed(GraphFeedResult{.fed = true}, record);
    observer.PollDisplayed(DisplayedPoll{});
    text = Scrape(metrics_);
    // The session count is still the viewTotal of 10 from the last real poll.
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_sessions", "", "10")));
    EXPECT_THAT(text, HasSubstr(Line("quillmarten_alert_raised", "alert=\"inbound_bandwidth\"", "1")));
    // An empty set of alert marks clears the raised state at once, with no further poll needed.
    observer.AlertMarksChanged({});
    EXPECT_THAT(Scrape(metrics_), HasSubstr(Line("quillmarten_alert_raised", "alert=\"inbound_bandwidth\"", "0")));
}

// Checks for the usual process metric names, each at the start of a line and followed by a space.
TEST(ProcessMetricsTest, DescribesThisProcess)
{
    const std::string text = Scrape(ProcessMetrics());
    for (const char* name : {"process_cpu_seconds_total", "process_resident_memory_bytes", "process_virtual_memory_bytes",
                             "process_open_fds", "process_max_fds", "process_threads"})
        EXPECT_THAT(text, HasSubstr(std::string("\n") + name + " ")) << name;
    // Started within the last hour.
    const std::string startName = "\nprocess_start_time_seconds ";
    const std::size_t at = text.find(startName);
    ASSERT_NE(at, std::string::npos);
    const double started = std::stod(text.substr(at + startName.size()));
    const double now = static_cast<double>(std::time(nullptr));
    // One second of slack allows for the start time being reported with fractions of a second,
    // while std::time is whole seconds.
    EXPECT_LE(started, now + 1);
    EXPECT_GT(started, now - 3600);
}

}  // namespace
}  // namespace qm
