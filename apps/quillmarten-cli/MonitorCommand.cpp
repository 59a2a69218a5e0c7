#include "MonitorCommand.h"

#include "LiveProfile.h"

#include "acquisition/KnownHosts.h"
#include "alerts/AlertProfile.h"
#include "alerts/MailWorker.h"
#include "alerts/SmtpClient.h"
#include "alerts/SmtpSettings.h"
#include "config/SettingsStore.h"
#include "metrics/MetricsEndpoint.h"
#include "monitor/EngineClock.h"
#include "monitor/MonitorEngine.h"
#include "monitor/MonitorObserverTee.h"
#include "session/NumberText.h"

#include <CLI/CLI.hpp>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <ostream>

namespace qm::cli {

namespace {

// Prints what the window would show, status lines on the error stream (standard output
// stays free for a caller's own use); the stream is shared by the engine's threads.
class ConsoleObserver : public MonitorObserver {
public:
    explicit ConsoleObserver(std::ostream& err) : err_(err) {}

    std::int64_t PollsShown() const { return pollsShown_.load(); }

    void SetPane2Text(std::string text) override
    {
        // The reconnect countdown changes every second; a console gets every tenth.
        int seconds = 0;
        if (std::sscanf(text.c_str(), " Reconnect in: %d secs", &seconds) == 1 && seconds % 10 != 0) return;
        Status(text);
    }
    void SetRecordingText(std::string text) override { Status(text); }
    void ReportInsufficientRights() override { Status(" The firewall account lacks the rights to list sessions"); }
    void FilterMatchPaused(std::string text) override { Status(text); }
    void AutoBackupNotice(std::string text) override { Status(text); }
    void ShowMessage(std::string text, MonitorMessageKind) override { Status(text); }
    void DiskUsageCheck() override {}
    void PollDisplayed(DisplayedPoll poll) override
    {
        if (poll.recordFile.empty()) return;  // the empty table a Connect shows first
        const std::time_t when = static_cast<std::time_t>(poll.focusTime);
        std::tm local{};
        ::localtime_r(&when, &local);
        char time[32];
        std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
        std::lock_guard lock(mutex_);
        err_ << time << " sessions " << poll.sessionsText << " in/out " << WithThousandsSeparators(poll.inKbits) << "/"
             << WithThousandsSeparators(poll.outKbits) << " kbit/s top port " << poll.top.in.port << "/"
             << poll.top.out.port << std::endl;
        pollsShown_.fetch_add(1);
    }

private:
    void Status(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        err_ << text << std::endl;
    }

    std::ostream& err_;
    std::mutex mutex_;
    std::atomic<std::int64_t> pollsShown_{0};
};

}  // namespace

MonitorCommand::MonitorCommand(CLI::App& app)
{
    monitor_ = app.add_subcommand("monitor", "Monitor a stored profile's firewall without a window");
    monitor_->add_option("--profile", profile_, "Connection profile name")->required();
    monitor_->add_option("--duration", duration_, "Seconds to run; 0 until SIGINT or SIGTERM")
        ->check(CLI::NonNegativeNumber);
    monitor_->add_option("--polls", polls_, "End after this many polls were recorded and shown; 0 no limit")
        ->check(CLI::NonNegativeNumber);
    monitor_->add_option("--metrics-listen", metricsListen_,
                         "Serve Prometheus metrics at http://ADDR:PORT/metrics; PORT alone listens on 127.0.0.1");
}

bool MonitorCommand::Chosen() const { return monitor_->parsed(); }

int MonitorCommand::Run(std::ostream& /*out*/, std::ostream& err, const ProgramEnvironment& env) const
{
    auto live = LoadLiveProfile(env, profile_, err);
    if (!live) return 2;
    ConnectionProfile* profile = &live->profile;
    const LoadedConfiguration& config = env.configuration;
    profile->processIdText = profile->switches.offlineData ? std::string() : std::to_string(::getpid());

    MonitorEngineSettings settings;
    settings.profile = *profile;
    settings.profile.autoConnect = false;  // the command connects at once itself
    settings.global = config.global;
    settings.values = config.values;
    settings.filter = StartupSessionFilter(config.values.filter);
    settings.dataFolder = env.dataFolder;
    settings.recordRoot = RecordRoot(env);
    settings.knownHostsFile = env.dataFolder / kKnownHostsFileName;
    settings.processIdText = profile->processIdText;

    // The signals are taken by this thread alone; the engine's threads inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Alert e-mails leave through one worker, so alert evaluation never waits on the server.
    const SmtpSettings smtp = SmtpSettingsFrom(config.global);
    MailWorker mail([smtp](const MailMessage& message) { return SendMail(smtp, message); });

    const AlertProfile alertProfile = LoadAlertProfileForUse(
        live->settings, EffectiveAlertProfileName(*profile, config.global), AlertProfileOrigin::StartUp);
    MetricsEndpointStart metrics;
    if (metricsListen_) {
        metrics = MetricsEndpoint::Start(*metricsListen_, {.profile = profile->name,
                                                          .tables = &config.values.tables,
                                                          .alerts = alertProfile});
        if (!metrics.endpoint) {
            err << "quillmarten-cli: " << metrics.error << '\n';
            return 2;
        }
        err << "Metrics at " << metrics.endpoint->Url() << std::endl;
    }
    ConsoleObserver console(err);
    MonitorObserverTee observer(console, metrics.endpoint ? &metrics.endpoint->Observer() : nullptr);
    SystemEngineClock clock;
    MonitorEngine engine(std::move(settings), observer, clock, &mail);
    engine.Alerts().ApplyProfile(alertProfile);
    if (metrics.endpoint) metrics.endpoint->WatchAlerts(engine.Alerts());
    if (!engine.Connect()) {
        err << "quillmarten-cli: cannot connect to " << profile->address << '\n';
        engine.Exit(true);
        return 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(duration_);
    while (duration_ == 0 || std::chrono::steady_clock::now() < end) {
        if (polls_ > 0 && engine.PollsCompleted() >= polls_ && console.PollsShown() >= polls_) break;
        timespec wait{0, 100'000'000};
        const int received = sigtimedwait(&signals, nullptr, &wait);
        if (received == SIGINT || received == SIGTERM) {
            err << "Application closed by signal" << std::endl;
            break;
        }
    }
    engine.Exit(true);
    mail.WaitUntilIdle();
    return 0;
}

}  // namespace qm::cli
