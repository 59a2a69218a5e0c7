// The whole alert path: the monitor polls a simulated firewall, the inbound traffic stays
// above a low threshold for longer than its duration, and the alert e-mail, with the end
// record attached, arrives at a real SMTP server over STARTTLS with authentication.

#include "MonitorTestSupport.h"
#include "alerts/MailWorker.h"
#include "alerts/SmtpClient.h"
#include "alerts/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace qm::testing {
namespace {

constexpr const char* kMailUser = "monitor";
constexpr const char* kMailPassword = "s3cret-mail";

TEST(AlertMailEndToEndTest, LowInboundThresholdSendsTheAlertWithItsRecord)
{
    ScratchFolder folder;
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    const SmtpTestServer server(folder.Path() / "smtp", {true, kMailUser, kMailPassword});
    ASSERT_EQ(server.Error(), "");

    SmtpSettings smtp;
    smtp.server = server.Server();
    smtp.from = "monitor@example.test";
    smtp.to = "ops@example.test";
    smtp.authenticate = true;
    smtp.user = kMailUser;
    smtp.password = kMailPassword;
    smtp.caFile = server.CertificateFile();
    smtp.connectTimeout = std::chrono::seconds(10);
    smtp.transferTimeout = std::chrono::seconds(30);
    MailWorker mail([smtp](const MailMessage& message) { return SendMail(smtp, message); });

    MonitorEngineSettings settings = LabSettings(folder.Path(), unit.Port());
    settings.global.sendAlertQMR = true;
    FakeEngineClock clock;
    RecordingObserver observer;
    MonitorEngine engine(std::move(settings), observer, clock, &mail);
    AlertProfile busy;
    busy.inbound = {true, 1, 3};  // above 1 Kbits/s for more than 3 seconds
    engine.Alerts().ApplyProfile(busy);

    ASSERT_TRUE(engine.Connect());
    ASSERT_TRUE(WaitFor([&] { return engine.PollsCompleted() >= 1; }));
    // With a record interval of 1 the countdown asks for a poll at every second tick; the
    // alert clock advances at every tick. The simulator's counters grow with real time, so
    // real time passes between ticks too.
    bool stepped = false;
    for (int tick = 0; tick < 24 && !server.Mail(1); ++tick) {
        const std::int64_t before = engine.PollsCompleted();
        ASSERT_TRUE(WaitFor([&] { return engine.LastPollSucceeded(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Once above the threshold, the calendar steps an hour ahead: that is no hour spent
        // above it, only the second that passed.
        const bool step = !stepped && engine.Alerts().State(AlertKind::InboundBandwidth) == AlertState::Above;
        const std::int32_t counted = engine.Alerts().ClockSeconds(AlertKind::InboundBandwidth);
        if (step) clock.Set(clock.Now() + 3600);
        clock.Advance(1);
        engine.TimerTick();
        if (step) {
            EXPECT_LE(engine.Alerts().ClockSeconds(AlertKind::InboundBandwidth), counted + 1);
            stepped = true;
        }
        if (tick % 2 == 1) {
            ASSERT_TRUE(WaitFor([&] { return engine.PollsCompleted() > before; }));
        }
    }
    EXPECT_TRUE(stepped);
    ASSERT_TRUE(WaitFor([&] { return server.Mail(1).has_value(); }));
    // The poll that raised it is shown with the inbound marker, as the window's field shows it.
    ASSERT_TRUE(WaitFor([&] {
        const auto shown = observer.Displayed();
        return !shown.empty() && shown.back().bandwidthText.find("*/") != std::string::npos;
    })) << observer.Displayed().back().bandwidthText;
    engine.Exit(true);
    mail.WaitUntilIdle();

    const auto received = *server.Mail(1);
    EXPECT_NE(ReadWholeFile(received / "subject").find("Inbound bandwidth exceeded 1 Kbits/s"), std::string::npos);
    EXPECT_NE(ReadWholeFile(received / "envelope").find("tls=True"), std::string::npos);
    bool attached = false;
    for (const auto& entry : std::filesystem::directory_iterator(received))
        if (entry.path().filename().string().starts_with("attachment-") && entry.path().extension() == ".qmr")
            attached = std::filesystem::file_size(entry.path()) > 5370;
    EXPECT_TRUE(attached);
}

}  // namespace
}  // namespace qm::testing
