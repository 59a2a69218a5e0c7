// Alert and test e-mails delivered to a real SMTP server on loopback.

#include "alerts/AlertMonitor.h"
#include "alerts/MailWorker.h"
#include "alerts/SmtpClient.h"
#include "session/GraphFeed.h"

#include "SmtpTestServer.h"
#include "testsupport/SilentListener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

namespace qm {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadWholeFile;
using testing::SmtpServerOptions;
using testing::SmtpTestServer;

// Runs the alert and test-mail paths end to end against a loopback SMTP server started by
// SmtpTestServer. An alert raised by AlertMonitor goes through MailWorker to SendMail, and the
// test message goes through SendTestMail. Each received message is read back from the server's
// per-message folder, where every part (subject, envelope, html, plain, attachments) is saved as
// its own file. Other cases cover cancelling through a stop token, refused logins and missing TLS,
// settings rejected before connecting, and the parsing of server text and recipient lists. The
// debug and alert logs come from AlertLogTest and are checked for expected lines and for the
// password never showing.
constexpr const char* kUser = "alerts";
constexpr const char* kPassword = "s3cret-Pass";

// Builds settings for a given test server with authentication left off, so each test switches it
// on only where it needs it.
class SmtpEndToEndTest : public testing::AlertLogTest {
protected:
    SmtpSettings Settings(const SmtpTestServer& server) const
    {
        SmtpSettings settings;
        settings.server = server.Server();
        settings.from = "monitor@example.test";
        // Two addresses separated by "; ". The first test expects the envelope to show them as two
        // comma-joined recipients, which proves the list was split.
        settings.to = "ops@example.test; oncall@example.test";
        // The throw-away certificate the server made is the CA, so a STARTTLS handshake with it
        // can be verified.
        settings.caFile = server.CertificateFile();
        settings.connectTimeout = std::chrono::seconds(10);
        settings.transferTimeout = std::chrono::seconds(30);
        return settings;
    }
    // Reads one saved part of a received message; name is the file the server wrote for it, e.g.
    // "subject" or "attachment-<record name>".
    static std::string Part(const std::filesystem::path& mail, const char* name) { return ReadWholeFile(mail / name); }
};

TEST_F(SmtpEndToEndTest, AnAlertArrivesOverStartTlsWithAuthenticationAndTheRecordAttached)
{
    // Options {true, kUser, kPassword} start the server with STARTTLS and with a login required
    // for these credentials.
    const SmtpTestServer server(folder_.Path() / "smtp", {true, kUser, kPassword});
    // On start-up failure Error() holds the reason, including the server log, and the test stops
    // here.
    ASSERT_EQ(server.Error(), "");
    SmtpSettings settings = Settings(server);
    settings.authenticate = true;
    settings.user = kUser;
    settings.password = kPassword;

    const auto record = folder_.Path() / "261209-140316.qmr";
    std::string recordBytes = "QMR:00211";
    // Appends 3000 bytes of i*7 truncated to char. Because 7 is odd, every 256 consecutive values
    // of i cover every byte value, including zero and line breaks, so the attachment only compares
    // equal if it was carried as binary without change.
    for (int i = 0; i < 3000; ++i) recordBytes += static_cast<char>(i * 7);
    testing::WriteWholeFile(record, recordBytes);

    // The lambda captures settings by reference; worker is declared after settings and so is
    // destroyed first, while the reference is still valid.
    MailWorker worker([&](const MailMessage& m) { return SendMail(settings, m); }, {8, 1, std::chrono::seconds(1)});
    AlertMonitorSettings alertSettings;
    alertSettings.connectionProfile = "lab";
    alertSettings.attachRecord = true;
    alertSettings.versionText = "1.0 b1";
    AlertMonitor monitor(alertSettings, &worker, nullptr);
    // Going by the subject expected below, the first entry switches on the inbound check with a
    // threshold of 1 and a duration of 0, and the other two checks keep their defaults.
    monitor.ApplyProfile({{true, 1, 0}, {}, {}});
    GraphFeedResult feed;
    feed.fed = true;
    // An inbound total chosen to be far above the 1 Kbits/s threshold.
    feed.totalIn = 100000;
    const LoadedRecord loaded{record.string(), {"fw<1>", "10.0.0.1", "FortiGate-60D", "v5.2", "0718"}};
    const auto start = AlertMonitor::Clock::now();
    // A tick and a feed are applied twice, one second apart, and the state is checked only after
    // the second pair.
    monitor.Tick(start);
    monitor.OnGraphFeed(feed, loaded);
    monitor.Tick(start + std::chrono::seconds(1));
    monitor.OnGraphFeed(feed, loaded);
    ASSERT_EQ(monitor.State(AlertKind::InboundBandwidth), AlertState::Raised);
    // Blocks until the queued mail has been handled, so the server folder can be checked without
    // polling.
    worker.WaitUntilIdle();

    const auto mail = server.Mail(1);
    // On failure, the debug log is printed to show why nothing arrived.
    ASSERT_TRUE(mail) << DebugLog();
    EXPECT_EQ(Part(*mail, "subject"),
              "[Quillmarten Alert] lab - Inbound bandwidth exceeded 1 Kbits/s for more than 0 seconds");
    const std::string envelope = Part(*mail, "envelope");
    EXPECT_THAT(envelope, HasSubstr("tls=True"));
    EXPECT_THAT(envelope, HasSubstr("login=alerts"));
    EXPECT_THAT(envelope, HasSubstr("to=ops@example.test,oncall@example.test"));
    const std::string html = Part(*mail, "html");
    EXPECT_THAT(html, HasSubstr("Alert Satus: <b>Inbound bandwidth exceeded 1 Kbits/s for more than 0 seconds</b>"));
    // The firewall name "fw<1>" must appear HTML-escaped in the html part.
    EXPECT_THAT(html, HasSubstr("Firewall Name: <b>fw&lt;1&gt;</b>"));
    // Byte-for-byte equality shows the record went out as an attachment named after the record
    // file.
    EXPECT_EQ(Part(*mail, "attachment-261209-140316.qmr"), recordBytes);
    EXPECT_THAT(DebugLog(), HasSubstr("Mail to (MailTo/RCPT TO): ops@example.test, oncall@example.test"));
    // The password must be in neither log, even though a login was made with it.
    EXPECT_THAT(DebugLog() + AlertLog(), Not(HasSubstr(kPassword)));
}

TEST_F(SmtpEndToEndTest, TheTestMessageArrivesWithItsLogLines)
{
    // Empty options: a server with no TLS and no login, matching the settings, which leave
    // authentication off.
    const SmtpTestServer server(folder_.Path() / "smtp", {});
    ASSERT_EQ(server.Error(), "");
    // "Lab Alert" becomes the bracketed prefix of the subject checked below.
    const MailSendResult result = SendTestMail(Settings(server), "Lab Alert");
    ASSERT_TRUE(result) << result.error;
    const auto mail = server.Mail(1);
    ASSERT_TRUE(mail);
    EXPECT_EQ(Part(*mail, "subject"), "[Lab Alert] Test email from Quillmarten subject");
    EXPECT_EQ(Part(*mail, "plain"), "Test message body from Quillmarten body");
    // The debug log must hold a block framed by a start line and an underline, then a DNS server
    // line, and ending with an end line.
    const auto lines = MessageLines(DebugLog());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Test email settings start");
    EXPECT_EQ(lines[1], "-------------------------");
    // rfind with position 0 returns 0 only when the line starts with the prefix.
    EXPECT_EQ(lines[2].rfind("DNS server(s): ", 0), 0u) << lines[2];
    EXPECT_EQ(lines.back(), "Test email settings end");
}

// A server that takes the connection and never says a word holds a send for its whole
// transfer limit; a cancel request ends it within about a second.
TEST_F(SmtpEndToEndTest, ASendToASilentServerEndsWhenCancelled)
{
    // A listener that accepts connections but never sends anything; a port of 0 means it could not
    // listen.
    const testing::SilentListener silent;
    ASSERT_NE(silent.Port(), 0);

    SmtpSettings settings;
    settings.server = "127.0.0.1:" + std::to_string(silent.Port());
    settings.from = "monitor@example.test";
    settings.to = "ops@example.test";
    // The transfer limit is 60 seconds, so only the cancel can end the send within the 5-second
    // bound checked below.
    settings.transferTimeout = std::chrono::seconds(60);
    std::stop_source cancel;
    // Requests the stop 300 ms into the send. The jthread joins when it goes out of scope, which
    // is after SendMail has returned.
    std::jthread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.request_stop();
    });
    MailMessage message;
    message.subject = "alert";
    message.plainBody = "body";
    const auto start = std::chrono::steady_clock::now();
    const MailSendResult result = SendMail(settings, message, cancel.get_token());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, "the send was abandoned");
}

TEST_F(SmtpEndToEndTest, PasswordsNeverGoInClearAndFailuresSayWhy)
{
    // Three cases. The first has no TLS with plain text not allowed, so the login is refused. The
    // second allows plain text, so the mail is sent and the empty error substring always matches.
    // The third has TLS but the wrong password, which the server denies.
    const struct {
        const char* what;
        SmtpServerOptions server;
        const char* password;
        bool allowPlainText;
        bool sent;
        const char* error;
    } cases[] = {
        {"no TLS, authentication on", {false, kUser, kPassword}, kPassword, false, false, "offers no TLS"},
        {"no TLS, plain text allowed", {false, kUser, kPassword}, kPassword, true, true, ""},
        {"wrong password", {true, kUser, kPassword}, "wrong", false, false, "Login denied"},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder and server, so a mail-1 saved in one case cannot count for
        // the next.
        const SmtpTestServer server(folder_.Path() / ("smtp-" + std::string(c.what)), c.server);
        ASSERT_EQ(server.Error(), "") << c.what;
        SmtpSettings settings = Settings(server);
        settings.authenticate = true;
        settings.user = kUser;
        settings.password = c.password;
        settings.allowPlainText = c.allowPlainText;
        const MailSendResult result = SendMail(settings, TestMailMessage("QA"));
        EXPECT_EQ(result.sent, c.sent) << c.what << ": " << result.error;
        EXPECT_THAT(result.error, HasSubstr(c.error)) << c.what;
        // A message must be on the server exactly when the send reports success.
        EXPECT_EQ(server.Mail(1).has_value(), c.sent) << c.what;
    }
    // This also covers the plain-text case, where the password did go over the wire.
    EXPECT_THAT(DebugLog(), Not(HasSubstr(kPassword)));
}

TEST_F(SmtpEndToEndTest, BadSettingsAreRefusedBeforeAnyConnection)
{
    const struct {
        const char* what;
        const char* server;
        const char* from;
        const char* to;
        const char* subject;
        const char* error;
    } cases[] = {
        {"no server", "", "a@b.test", "c@d.test", "s", "no SMTP server is set"},
        {"bad port", "mail.test:70000", "a@b.test", "c@d.test", "s", "is not a host name with an optional port"},
        {"no recipient", "127.0.0.1:1", "a@b.test", " ; ", "s", "no recipient address is set"},
        {"header injection in from", "127.0.0.1:1", "a@b.test\r\nBcc: x@y.test", "c@d.test", "s",
         "sender address"},
        {"subject with a line break", "127.0.0.1:1", "a@b.test", "c@d.test", "s\r\nBcc: x@y.test", "line break"},
    };
    for (const auto& c : cases) {
        SmtpSettings settings;
        settings.server = c.server;
        settings.from = c.from;
        settings.to = c.to;
        MailMessage message;
        message.subject = c.subject;
        const MailSendResult result = SendMail(settings, message);
        EXPECT_FALSE(result) << c.what;
        EXPECT_THAT(result.error, HasSubstr(c.error)) << c.what;
    }
}

// The expectations show that a missing, empty or non-numeric port falls back to 25, and that
// ":587" keeps the whole text as the host. A port above 65535, such as 99999, gives no address.
TEST(SmtpServerTextTest, HostAndPort)
{
    const struct {
        const char* text;
        std::optional<SmtpServerAddress> address;
    } cases[] = {
        {"mail.example.test", SmtpServerAddress{"mail.example.test", 25}},
        {"mail.example.test:587", SmtpServerAddress{"mail.example.test", 587}},
        {"mail.example.test:", SmtpServerAddress{"mail.example.test", 25}},
        {"mail.example.test:abc", SmtpServerAddress{"mail.example.test", 25}},
        {":587", SmtpServerAddress{":587", 25}},
        {"mail.example.test:99999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSmtpServer(c.text), c.address) << c.text;
    // Commas and semicolons both separate addresses; spaces are trimmed and empty entries, such as
    // after the trailing ";", are dropped.
    EXPECT_EQ(SplitRecipients(" a@b.test, c@d.test;e@f.test ;"),
              (std::vector<std::string>{"a@b.test", "c@d.test", "e@f.test"}));
}

}  // namespace
}  // namespace qm
