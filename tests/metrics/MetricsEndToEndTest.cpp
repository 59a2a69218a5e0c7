// Two monitors of two simulated firewalls, scraped by a real Prometheus server: what
// Prometheus stores is what the monitors printed, and the shipped alerting rules load and
// fire on a raised alert.

#include "alerts/HttpClient.h"
#include "testsupport/BackgroundProgram.h"
#include "testsupport/ProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace qm {
namespace {

using testing::BackgroundProgram;
using testing::ProcessResult;
using testing::RunProgram;
using testing::ScratchFolder;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// The programs come from the build's bin folder. The rules and the dashboard are read from the
// source tree, so the test checks the files that ship.
const std::filesystem::path kCli = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli";
const std::filesystem::path kSimulator = std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-fwsim";
const std::filesystem::path kRules = std::filesystem::path(QM_SOURCE_DIR) / "share/prometheus/quillmarten-rules.yml";
const std::filesystem::path kDashboard = std::filesystem::path(QM_SOURCE_DIR) / "share/grafana/quillmarten-fleet.json";
constexpr const char* kPassword = "Pw-s3cret";

// Walks PATH entry by entry, split on ':', and returns the first candidate the process may
// execute. When PATH is unset, it searches "/usr/bin:/bin" instead.
std::optional<std::filesystem::path> FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// A loopback socket that listens on a free port until it goes; Release() gives the port up
// for a server that cannot be told to pick one itself.
class LoopbackListener {
public:
    // Binding port 0 lets the kernel choose a free loopback port, and getsockname reads the chosen
    // port back. If any step fails, port_ stays 0 and Port() returns "0".
    LoopbackListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() { Release(); }
    std::string Port() const { return std::to_string(port_); }
    // Setting fd_ to -1 after closing makes a second call do nothing, so an explicit Release and
    // the destructor can both run.
    void Release()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Keeps the characters that need no escaping in a URL: letters, digits and "-_.~". Every other
// byte becomes '%' plus two uppercase hex digits, so a space becomes "%20" and '{' becomes "%7B".
std::string UrlEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

// Every sample value of a query's answer: "[time,\"value\"]" pairs, of an instant vector or a
// range of samples.
std::vector<double> SampleValues(const std::string& answer)
{
    // Prometheus sends sample values as JSON strings. The group captures the quoted text after the
    // timestamp, and a value that from_chars cannot parse is kept as 0.
    static const std::regex pair(R"re(\[\s*[0-9.eE+]+\s*,\s*"([^"]+)"\s*\])re");
    std::vector<double> values;
    for (std::sregex_iterator it(answer.begin(), answer.end(), pair), end; it != end; ++it) {
        const std::string text = (*it)[1];
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        values.push_back(value);
    }
    return values;
}

// The queries of the dashboard's panels, with its variables given values: every firewall
// profile, and a rate window that holds a few one-second scrapes.
std::vector<std::string> DashboardQueries()
{
    // Captures each "expr" string value of the dashboard JSON, including backslash escapes.
    static const std::regex expr(R"re("expr"\s*:\s*"((?:[^"\\]|\\.)*)")re");
    const std::string dashboard = testing::ReadWholeFile(kDashboard);
    std::vector<std::string> queries;
    for (std::sregex_iterator it(dashboard.begin(), dashboard.end(), expr), end; it != end; ++it) {
        // Removes the JSON escaping, so \" becomes a plain quote before the query is sent.
        std::string query = std::regex_replace((*it)[1].str(), std::regex(R"(\\(.))"), "$1");
        // Replacing $profile with ".*" makes the regex label matchers cover every profile. The \b
        // keeps longer names that start with "profile" from being touched.
        query = std::regex_replace(query, std::regex(R"(\$profile\b)"), ".*");
        query = std::regex_replace(query, std::regex(R"(\$__rate_interval\b)"), "1m");
        queries.push_back(query);
    }
    return queries;
}

// One status line a monitor printed for a poll shown.
struct PrintedPoll {
    // Values of one status line: the sessions shown and the total, then the inbound and outbound
    // kbit/s.
    std::int64_t shown = 0;
    std::int64_t total = 0;
    std::uint64_t inKbits = 0;
    std::uint64_t outKbits = 0;
};

// Drops thousands separators, so "1,562" becomes 1562.
std::uint64_t WithoutSeparators(std::string text)
{
    std::erase(text, ',');
    return std::stoull(text);
}

std::vector<PrintedPoll> PrintedPolls(const std::string& printed)
{
    // Matches a status line such as "sessions 10/60 in/out 1,562/31 kbit/s". An optional '*' after
    // any number is accepted.
    static const std::regex line(R"(sessions ([0-9]+)/([0-9]+)\*? in/out ([0-9,]+)\*?/([0-9,]+)\*? kbit/s)");
    std::vector<PrintedPoll> polls;
    for (std::sregex_iterator it(printed.begin(), printed.end(), line), end; it != end; ++it)
        polls.push_back({std::stoll((*it)[1]), std::stoll((*it)[2]), WithoutSeparators((*it)[3]),
                         WithoutSeparators((*it)[4])});
    return polls;
}

class MetricsEndToEndTest : public ::testing::Test {
protected:
    // Every program shares one config folder, so profiles and alerts that the CLI saves are
    // visible to the monitors. Each caller gets its own data folder.
    std::map<std::string, std::string> Environment(const std::string& dataName) const
    {
        return {{"QM_CONFIG_DIR", (home_.Path() / "config").string()},
                {"QM_DATA_DIR", (home_.Path() / dataName).string()}};
    }
    // An ASSERT in a void helper only returns from the helper. The calling test goes on after a
    // failed command, with the failure already recorded.
    void Cli(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        const ProcessResult result = RunProgram(kCli, arguments, Environment("cli-data"), input);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    std::unique_ptr<BackgroundProgram> Simulator(const std::string& firewall, std::string* port)
    {
        auto simulator = std::make_unique<BackgroundProgram>(
            kSimulator,
            std::vector<std::string>{"serve", "--firewall", firewall, "--ssh-port", "0", "--user", "admin",
                                     "--password", kPassword, "--sessions", "60", "--host-key",
                                     (home_.Path() / (firewall + "_key")).string()},
            home_.Path(), firewall + "-sim");
        *port = simulator->WaitForOutput(std::regex("ssh 127\\.0\\.0\\.1:([0-9]+)"), 20s).value_or("");
        return simulator;
    }
    // Duration 180 bounds the monitor's run. The metrics port is taken from its "Metrics at ..."
    // line in the same way the simulator's port is.
    std::unique_ptr<BackgroundProgram> Monitor(const std::string& profile, const std::string& listen, std::string* port)
    {
        auto monitor = std::make_unique<BackgroundProgram>(
            kCli,
            std::vector<std::string>{"monitor", "--profile", profile, "--metrics-listen", listen, "--duration", "180"},
            home_.Path(), profile + "-monitor", Environment(profile + "-data"));
        *port = monitor->WaitForOutput(std::regex("Metrics at http://127\\.0\\.0\\.1:([0-9]+)/metrics"), 20s)
                    .value_or("");
        return monitor;
    }
    // Uses Prometheus's instant-query endpoint. A failed request is recorded with EXPECT, but its
    // body is still returned.
    std::string Query(const std::string& promql) const
    {
        const HttpResponse response =
            HttpGet("http://127.0.0.1:" + prometheusPort_ + "/api/v1/query?query=" + UrlEncode(promql), HttpLimits{});
        EXPECT_TRUE(response.Succeeded()) << promql << ": " << response.error << " " << response.body;
        return response.body;
    }
    // Returns NaN when the answer has no samples. NaN compares false with every number, so the
    // wait loop below keeps waiting until the series exists.
    double Latest(const std::string& promql) const
    {
        const std::vector<double> values = SampleValues(Query(promql));
        return values.empty() ? std::nan("") : values.back();
    }

    ScratchFolder home_;
    std::string prometheusPort_;
};

TEST_F(MetricsEndToEndTest, PrometheusScrapesTwoMonitorsAndStoresWhatTheyPrinted)
{
    // Without a prometheus binary on PATH, the test is skipped, not failed.
    const std::optional<std::filesystem::path> prometheus = FindOnPath("prometheus");
    if (!prometheus)
        GTEST_SKIP() << "prometheus is not installed (Debian package prometheus): the metrics are not tried against a "
                        "real Prometheus server";

    std::string fortiGatePort;
    std::string asaPort;
    const auto fortiGate = Simulator("fortigate", &fortiGatePort);
    const auto asa = Simulator("asa8", &asaPort);
    ASSERT_FALSE(fortiGatePort.empty()) << fortiGate->Err();
    ASSERT_FALSE(asaPort.empty()) << asa->Err();
    // An inbound bandwidth alert that any traffic raises after a second.
    Cli({"alert", "set", "busy", "--in-kbps", "1", "--in-duration", "1"});
    // A one-second record interval gives Prometheus a new poll to scrape about every second. Only
    // the fgt profile takes the busy alert profile.
    Cli({"profile", "set", "fgt", "--firewall", "fortigate", "--address", "127.0.0.1", "--port", fortiGatePort, "--login",
         "admin", "--password-stdin", "--record-interval", "1", "--alert-profile", "busy"},
        std::string(kPassword) + "\n");
    // The asa profile reads two lines from stdin: the login password, then the enable password.
    Cli({"profile", "set", "asa", "--firewall", "cisco", "--address", "127.0.0.1", "--port", asaPort, "--login", "admin",
         "--password-stdin", "--enable-password-stdin", "--record-interval", "1"},
        std::string(kPassword) + "\n" + kPassword + "\n");

    std::string fortiGateMetrics;
    std::string asaMetrics;
    const auto fortiGateMonitor = Monitor("fgt", "127.0.0.1:0", &fortiGateMetrics);
    const auto asaMonitor = Monitor("asa", "0", &asaMetrics);
    ASSERT_FALSE(fortiGateMetrics.empty()) << fortiGateMonitor->Err();
    ASSERT_FALSE(asaMetrics.empty()) << asaMonitor->Err();

    // Prometheus must be given a fixed port. This listener holds a free one while the
    // configuration is written, and Release hands it over just before the server starts.
    LoopbackListener free;
    prometheusPort_ = free.Port();
    const std::filesystem::path configuration = home_.Path() / "prometheus.yml";
    // Scraping and rule evaluation every second let the one-second alert fire within the wait
    // below. The shipped rules file is loaded, and both monitors are scrape targets.
    testing::WriteWholeFile(configuration, "global:\n"
                                           "  scrape_interval: 1s\n"
                                           "  evaluation_interval: 1s\n"
                                           "rule_files: ['" + kRules.string() + "']\n"
                                           "scrape_configs:\n"
                                           "  - job_name: quillmarten\n"
                                           "    static_configs:\n"
                                           "      - targets: ['127.0.0.1:" + fortiGateMetrics + "', '127.0.0.1:" +
                                               asaMetrics + "']\n");
    free.Release();
    BackgroundProgram server(*prometheus,
                             {"--config.file=" + configuration.string(),
                              "--storage.tsdb.path=" + (home_.Path() / "tsdb").string(),
                              "--web.listen-address=127.0.0.1:" + prometheusPort_, "--log.level=warn"},
                             home_.Path(), "prometheus");
    // Polls the readiness endpoint up to 100 times, 200 ms apart, which is about 20 seconds.
    bool ready = false;
    for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
        ready = HttpGet("http://127.0.0.1:" + prometheusPort_ + "/-/ready", HttpLimits{}).Succeeded();
        if (!ready) std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(ready) << server.Err();

    // Until the alert is raised and both firewalls have a few polls stored.
    const std::string raised = R"(quillmarten_alert_raised{profile="fgt",alert="inbound_bandwidth"})";
    // Counts the session samples stored for a profile over the last five minutes.
    const auto samples = [&](const std::string& profile) {
        return Latest("count_over_time(quillmarten_sessions{profile=\"" + profile + "\"}[5m])");
    };
    bool done = false;
    // Waits up to 90 × 500 ms, or 45 seconds, for the raised alert and for at least three stored
    // polls from each firewall.
    for (int attempt = 0; attempt < 90 && !done; ++attempt) {
        done = Latest(raised) == 1 && samples("fgt") >= 3 && samples("asa") >= 3;
        if (!done) std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(done) << "raised " << Latest(raised) << ", samples " << samples("fgt") << "/" << samples("asa") << "\n"
                      << fortiGateMonitor->Err() << asaMonitor->Err() << server.Err();

    struct Stored {
        std::vector<double> sessions, shown, in, out;
    };
    std::map<std::string, Stored> series;
    // Range queries over five minutes return every stored sample, not just the latest one.
    for (const std::string profile : {"fgt", "asa"}) {
        const std::string of = "{profile=\"" + profile + "\"";
        series[profile] = {
            SampleValues(Query("quillmarten_sessions" + of + "}[5m]")),
            SampleValues(Query("quillmarten_sessions_shown" + of + "}[5m]")),
            SampleValues(Query("quillmarten_bandwidth_bits_per_second" + of + ",direction=\"in\"}[5m]")),
            SampleValues(Query("quillmarten_bandwidth_bits_per_second" + of + ",direction=\"out\"}[5m]")),
        };
        EXPECT_GT(Latest("quillmarten_polls_total" + of + "}"), 0) << profile;
        // The sum runs over all failure reasons, so any failed poll of any kind fails the check.
        EXPECT_EQ(Latest("sum(quillmarten_poll_failures_total" + of + "})"), 0) << profile;
        // Labelled with the firewall each monitor found.
        EXPECT_THAT(Query("quillmarten_firewall_info" + of + "}"), HasSubstr("\"unit\":\"")) << profile;
        // The busiest ports, bounded.
        const double ports = Latest("count(quillmarten_port_bandwidth_bits_per_second" + of + ",direction=\"in\"})");
        // There must be more than one inbound port series and at most 21.
        EXPECT_GT(ports, 1) << profile;
        EXPECT_LE(ports, 21) << profile;
    }
    // The shipped rule turns the raised alert into a Prometheus alert; the ASA has no alert profile.
    EXPECT_THAT(Query(R"(ALERTS{alertname="QuillmartenBandwidthAlertRaised",profile="fgt"})"),
                HasSubstr("\"alertstate\":\"firing\""));
    // Because the asa profile has no alert profile, the series is absent altogether, not 0.
    EXPECT_TRUE(SampleValues(Query(R"(quillmarten_alert_raised{profile="asa"})")).empty());
    // Every panel of the shipped dashboard finds data.
    const std::vector<std::string> panels = DashboardQueries();
    // Each panel query, with its variables filled in, must return a non-empty result.
    EXPECT_GE(panels.size(), 10u);
    for (const std::string& query : panels) EXPECT_THAT(Query(query), Not(HasSubstr("\"result\":[]"))) << query;

    // The status lines of every stored value were printed before it could be scraped. The
    // ASA's monitor ends through its exit sequence, metrics endpoint included; the FortiGate's
    // would first wait for its alert e-mail's retries (no mail server is set), so it is
    // stopped without waiting for that.
    EXPECT_EQ(asaMonitor->Stop(), 0);
    // The return value is not checked, because this monitor is stopped after one second without
    // waiting for its exit sequence.
    fortiGateMonitor->Stop(1s);
    // The status lines are read from each monitor's error output.
    const std::map<std::string, std::vector<PrintedPoll>> printed{{"fgt", PrintedPolls(fortiGateMonitor->Err())},
                                                                  {"asa", PrintedPolls(asaMonitor->Err())}};
    for (const auto& [profile, stored] : series) {
        SCOPED_TRACE(profile);
        std::set<double> totals, shown, inKbits, outKbits;
        for (const PrintedPoll& poll : printed.at(profile)) {
            totals.insert(static_cast<double>(poll.total));
            shown.insert(static_cast<double>(poll.shown));
            inKbits.insert(static_cast<double>(poll.inKbits));
            outKbits.insert(static_cast<double>(poll.outKbits));
        }
        ASSERT_FALSE(stored.sessions.empty());
        ASSERT_FALSE(stored.in.empty());
        // Every value Prometheus holds is one a status line showed; bits/s become kbit/s as
        // the monitor shows them (÷ 1024, rounded down).
        for (const double value : stored.sessions) EXPECT_TRUE(totals.contains(value)) << value;
        for (const double value : stored.shown) EXPECT_TRUE(shown.contains(value)) << value;
        // Example: a stored 2036000 bits/s divided by 1024 is 1988.28, and the floor gives the
        // 1988 kbit/s a status line would show.
        for (const double value : stored.in) EXPECT_TRUE(inKbits.contains(std::floor(value / 1024))) << value;
        for (const double value : stored.out) EXPECT_TRUE(outKbits.contains(std::floor(value / 1024))) << value;
        // At least one stored inbound value must be above zero, which shows that traffic actually
        // flowed.
        EXPECT_GT(*std::max_element(stored.in.begin(), stored.in.end()), 0);
    }
}

// Each listen address must be refused, with exit code 2, before the monitor tries to connect. The
// profile points at port 1 and is never reached.
TEST_F(MetricsEndToEndTest, MonitorRefusesAnAddressItCannotServeOn)
{
    Cli({"profile", "set", "fw", "--firewall", "fortigate", "--address", "127.0.0.1", "--port", "1", "--login", "admin"});
    // Holding a loopback port makes the last case fail at bind time and not during parsing.
    LoopbackListener taken;
    struct Case {
        std::string listen;
        std::string why;
    };
    // An empty value is refused with the same port message as a word.
    const Case cases[] = {
        {.listen = "metrics", .why = "--metrics-listen metrics: the port must be a number"},
        // An unset variable in a service's command line.
        {.listen = "", .why = "--metrics-listen : the port must be a number"},
        {.listen = "monitor.example:9310", .why = "not a numeric IPv4 address"},
        {.listen = "127.0.0.1:" + taken.Port(),
         .why = "cannot serve metrics on 127.0.0.1:" + taken.Port() + ": cannot bind to 127.0.0.1:" + taken.Port()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listen);
        const ProcessResult monitor =
            RunProgram(kCli, {"monitor", "--profile", "fw", "--metrics-listen", c.listen}, Environment("fw-data"));
        EXPECT_EQ(monitor.exitCode, 2);
        EXPECT_THAT(monitor.err, HasSubstr(c.why));
        EXPECT_THAT(monitor.err, Not(HasSubstr("Connecting")));
    }
}

}  // namespace
}  // namespace qm
