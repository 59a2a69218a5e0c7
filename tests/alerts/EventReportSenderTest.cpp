// The event sender against a web site on loopback: the request paths, the empty web site,
// the automatic update check switch, bounded retries and a bounded stop.

#include "alerts/EventReportSender.h"

#include "HttpTestServer.h"
#include "support/EventReports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets a fresh loopback site in its scratch folder. SetUp and TearDown take whatever
// event reports are queued process-wide, so reports left by one test are not sent during the next.
class EventReportSenderTest : public testing::AlertLogTest {
protected:
    void SetUp() override
    {
        AlertLogTest::SetUp();
        TakeEventReports();
        // A site that failed to start stops the test here, and the message holds the server's own
        // log text.
        ASSERT_EQ(server_.Error(), "");
    }
    void TearDown() override
    {
        TakeEventReports();
        AlertLogTest::TearDown();
    }

    // The origin {{"2.24", "170221"}, "live", "4711"} becomes the prefix
    // "/version=2.24b170221/live/PID4711/" seen in every expected request path.
    EventReportSettings Settings(std::string site) const
    {
        EventReportSettings settings;
        settings.productWebSite = std::move(site);
        settings.origin = {{"2.24", "170221"}, "live", "4711"};
        return settings;
    }
    // Short poll and retry pauses keep the tests fast. The connect and transfer limits still leave
    // room for a slow machine, and drainLimit bounds how long Stop may keep sending.
    static EventReportSenderOptions Quick()
    {
        EventReportSenderOptions options;
        options.idlePoll = std::chrono::milliseconds(10);
        options.retryDelay = std::chrono::milliseconds(1);
        options.drainLimit = std::chrono::seconds(20);
        options.limits.connectTimeout = std::chrono::seconds(5);
        options.limits.transferTimeout = std::chrono::seconds(10);
        return options;
    }
    static constexpr auto kIdleLimit = std::chrono::seconds(30);

    // Declared in the derived fixture, so the base's folder_ already exists when the server is
    // built in its "site" subfolder.
    testing::HttpTestServer server_{folder_.Path() / "site"};
};

// Reports leave in the order queued, each event escaped as a single path segment. Space becomes
// %20, "/" becomes %2F, "?" becomes %3F, "#" becomes %23, CR LF becomes %0D%0A and ":" becomes
// %3A, while "=" and "-" stay as they are.
TEST_F(EventReportSenderTest, SendsQueuedReportsInOrderWithEveryValueEncoded)
{
    const struct {
        const char* event;
        const char* path;
    } cases[] = {
        {"ININotFound", "/version=2.24b170221/live/PID4711/ININotFound"},
        {"Exit=0-1-2-3", "/version=2.24b170221/live/PID4711/Exit=0-1-2-3"},
        {"CiscoEnableSuccessful -  - ASA auto-enable",
         "/version=2.24b170221/live/PID4711/CiscoEnableSuccessful%20-%20%20-%20ASA%20auto-enable"},
        {"a/b?c#d\r\nHost: x", "/version=2.24b170221/live/PID4711/a%2Fb%3Fc%23d%0D%0AHost%3A%20x"},
    };
    EventReportSender sender(Settings(server_.Site()), nullptr, Quick());
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // Events are queued through the process-wide AddToHTTPLog, not through the sender; the
        // sender built above takes them from that queue.
        AddToHTTPLog(c.event);
        expected.push_back(c.path);
    }
    ASSERT_TRUE(sender.WaitUntilIdle(kIdleLimit));
    EXPECT_THAT(server_.Requests(), ElementsAreArray(expected));
    EXPECT_EQ(QueuedEventReports(), 0u);
    // All requests succeeded, so no failure line was written.
    EXPECT_THAT(DebugLog(), Not(HasSubstr("Init: HTTP logging failed")));
}

// Without a web site nothing leaves the machine, yet the queue is still emptied. With a site, the
// switch turned off suppresses the queued event but not the unknown-model report, which goes out
// as "unknown=FGT-NEW".
TEST_F(EventReportSenderTest, WebSiteAndSwitchDecideWhatLeavesTheMachine)
{
    const std::string report = "/version=2.24b170221/live/PID4711/ConnectionSuccessful";
    const std::string model = "/version=2.24b170221/live/PID4711/unknown=FGT-NEW";
    const struct {
        const char* what;
        bool siteSet;
        bool autoUpdateCheck;
        std::vector<std::string> expected;
    } cases[] = {
        {"no site, switch on", false, true, {}},
        {"no site, switch off", false, false, {}},
        {"site, switch off: only the model report", true, false, {model}},
        {"site, switch on", true, true, {report, model}},
    };
    for (const auto& c : cases) {
        // The server outlives the loop, so each case compares only the requests added after its
        // own start.
        const std::size_t before = server_.Requests().size();
        EventReportSettings settings = Settings(c.siteSet ? server_.Site() : "");
        settings.autoUpdateCheck = c.autoUpdateCheck;
        EventReportSender sender(settings, nullptr, Quick());
        AddToHTTPLog("ConnectionSuccessful");
        // Waiting between the event and the model report fixes their order, which the expected
        // list relies on.
        ASSERT_TRUE(sender.WaitUntilIdle(kIdleLimit)) << c.what;
        sender.ReportUnknownModel("FGT-NEW");
        ASSERT_TRUE(sender.WaitUntilIdle(kIdleLimit)) << c.what;
        EXPECT_EQ(QueuedEventReports(), 0u) << c.what << ": the queue is drained either way";
        const std::vector<std::string> all = server_.Requests();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.expected)
            << c.what;
    }
    EXPECT_THAT(DebugLog(), Not(HasSubstr("Init: HTTP logging failed")));
}

// With attempts set to 3, the failing event is requested three times. The failure is then logged
// with the status the site returned (503), and the next report is still sent.
TEST_F(EventReportSenderTest, FailedReportIsRetriedABoundedNumberOfTimesThenLoggedAndTheNextOneGoes)
{
    EventReportSenderOptions options = Quick();
    options.attempts = 3;
    EventReportSender sender(Settings(server_.Site()), nullptr, options);
    AddToHTTPLog("Fail503");
    AddToHTTPLog("Overnight");
    ASSERT_TRUE(sender.WaitUntilIdle(kIdleLimit));
    const std::string failing = "/version=2.24b170221/live/PID4711/Fail503";
    EXPECT_THAT(server_.Requests(),
                ElementsAre(failing, failing, failing, "/version=2.24b170221/live/PID4711/Overnight"));
    EXPECT_THAT(DebugLog(), HasSubstr("Init: HTTP logging failed"));
    EXPECT_THAT(DebugLog(), HasSubstr("Event report Fail503 not sent: HTTP status 503"));
}

TEST_F(EventReportSenderTest, UnreachableOrUnusableSiteLosesTheReportWithALogLine)
{
    // A port nobody listens on: the listening socket is closed again at once.
    const int freePort = [] {
        // Binding to port 0 lets the system pick a free loopback port, which getsockname reads
        // back before the socket is closed.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(s);
        return static_cast<int>(ntohs(address.sin_port));
    }();
    for (const std::string& site : {"127.0.0.1:" + std::to_string(freePort), std::string("ftp://127.0.0.1/")}) {
        // Rerunning TearDown and SetUp gives each site fresh logs and an empty queue, so the log
        // checks see only that case's lines.
        TearDown();
        SetUp();
        EventReportSender sender(Settings(site), nullptr, Quick());
        AddToHTTPLog("SSHFailed");
        ASSERT_TRUE(sender.WaitUntilIdle(kIdleLimit)) << site;
        EXPECT_EQ(QueuedEventReports(), 0u) << site;
        EXPECT_THAT(DebugLog(), HasSubstr("Init: HTTP logging failed")) << site;
        EXPECT_THAT(DebugLog(), HasSubstr("Event report SSHFailed not sent: ")) << site;
    }
}

// With a one-second idle poll, the sender may not have woken before Stop is called. Stop must
// still send all three queued reports in order before it returns.
TEST_F(EventReportSenderTest, StopSendsWhatIsQueuedFirst)
{
    std::vector<std::string> expected;
    {
        EventReportSenderOptions options = Quick();
        options.idlePoll = std::chrono::seconds(1);
        EventReportSender sender(Settings(server_.Site()), nullptr, options);
        for (const char* event : {"Reconnected-1", "Reconnected-2", "Exit=0-0-0-5"}) {
            AddToHTTPLog(event);
            expected.push_back(std::string("/version=2.24b170221/live/PID4711/") + event);
        }
        sender.Stop();
    }
    // Checked after the sender's scope has ended, so nothing sent later could be missed.
    EXPECT_EQ(server_.Requests(), expected);
    EXPECT_EQ(QueuedEventReports(), 0u);
}

// The request for "Stall" is held open by the site, and the 100-second transfer limit would keep
// it waiting. Stop gives up after the 100 ms drain limit and logs how many reports were not sent.
TEST_F(EventReportSenderTest, StopAbandonsAStalledRequestAfterTheDrainLimit)
{
    EventReportSenderOptions options = Quick();
    options.drainLimit = std::chrono::milliseconds(100);
    // Long enough that only abandoning the transfer lets the test end early.
    options.limits.transferTimeout = std::chrono::seconds(100);
    EventReportSender sender(Settings(server_.Site()), nullptr, options);
    AddToHTTPLog("Stall");
    AddToHTTPLog("NeverSent");
    // Stop is called only once the stalled request has reached the server, so the transfer in
    // flight is the one abandoned.
    ASSERT_TRUE(server_.WaitForRequests(1));
    sender.Stop();
    // Only the stalled request arrived; "NeverSent" never left the machine.
    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_THAT(DebugLog(), HasSubstr("Event reports not sent before exit: 1"));
}

}  // namespace
}  // namespace qm
