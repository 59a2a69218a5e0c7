#include "MonitorCommand.h"

#include "LiveProfile.h"
#include "TokenSource.h"
#include "StopSignals.h"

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
#include "support/ControlCharacters.h"
#include "monitor/ReconnectSchedule.h"
#include "recording/DiskUsage.h"
#include "session/FilterProfiles.h"
#include "support/HarrowUtils.h"

#include <CLI/CLI.hpp>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <ostream>

namespace qm::cli {

namespace {

// The exit statuses, as --help lists them.
constexpr int kExitStopped = 0;
constexpr int kExitCannotConnect = 1;
constexpr int kExitNoProfile = 2;  // also a metrics address that cannot be served
constexpr int kExitConnectionLost = 3;

constexpr const char* kExitStatusHelp =
    "Exit status: 0 the run ended by --polls, --duration, SIGINT or SIGTERM; 1 the first connection or "
    "login failed (or start-up failed); 2 no connection profile of that name, or a --metrics-listen address "
    "that cannot be served; 3 the connection to the "
    "firewall was lost and the profile's AutoReconnect is off. A record that cannot be written (full disk, "
    "missing folder) does not end the run: the poll is reported and polling goes on. A second SIGINT or "
    "SIGTERM gives up alert e-mails still waiting to be sent at once.";

std::string LocalTimeText(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Pane 2 texts that change every poll; a console shows only what they lead to.
bool IsProgressText(const std::string& text)
{
    return text.empty() || text == " " || text.rfind(" Getting ", 0) == 0 || text.rfind(" Authenticat", 0) == 0 ||
           text == " Recording failed";  // told with its reason by RecordingFailed
}

// Prints what the window would show, on the error stream (standard output stays free for a
// caller's own use), each line with the time it was printed; the stream is shared by the
// engine's threads. It also tells the command's main thread when the run is to end.
class ConsoleObserver : public MonitorObserver {
public:
    struct Options {
        std::int32_t recordInterval = 0;
        bool doNotShowMaxCount = false;
        bool doNotShowSpace = false;
    };

    ConsoleObserver(std::ostream& err, Options options) : err_(err), options_(options) {}

    void SetEngine(MonitorEngine* engine) { engine_ = engine; }

    // Pane 1 counts down and shows the progress of every poll; of its texts only a failed
    // reconnect attempt is news.
    void SetPane1Text(std::string text) override
    {
        if (text == kDelayedReconnectText) Status(text);
    }
    void SetPane2Text(std::string text) override
    {
        // The reconnect countdown changes every second; a console gets every tenth.
        int seconds = 0;
        if (std::sscanf(text.c_str(), " Reconnect in: %d secs", &seconds) == 1 && seconds % 10 != 0) return;
        if (!IsProgressText(text)) Status(text);
    }
    void SetRecordingText(std::string text) override { Status(text); }
    void ReportInsufficientRights() override { Status(" The firewall account lacks the rights to list sessions"); }
    void FilterMatchPaused(std::string text) override { Status(text); }
    void AutoBackupNotice(std::string text) override { Status(text); }
    void ShowMessage(std::string text, MonitorMessageKind) override { Status(" " + text); }
    void DiskUsageCheck() override
    {
        if (engine_ == nullptr) return;
        const auto notice =
            DiskUsageNoticeFor(engine_->Store().MaxFileCount(), options_.recordInterval, engine_->Store().LastFileSize(),
                               options_.doNotShowMaxCount, options_.doNotShowSpace);
        if (!notice) return;
        std::string text = " " + notice->title;
        for (const std::string& paragraph : notice->paragraphs) text += "\n    " + paragraph;
        Status(text);
    }
    void NewerVersionOffered(UpdateOffer offer) override
    {
        const UpgradeDialogTexts texts = UpgradeDialogTextsFor(offer);
        std::string text = " Quillmarten Upgrade Check: " + texts.versionLine;
        for (const std::string* line : {&texts.releaseLine, &texts.betaLine})
            if (!line->empty()) text += "\n    " + *line;
        Status(text);
    }
    void PollDisplayed(DisplayedPoll poll) override
    {
        if (poll.recordFile.empty()) return;  // the empty table a Connect shows first
        {
            std::lock_guard lock(mutex_);
            // The first poll of a connection has no rates yet: its zeros would read as an idle
            // firewall and its top ports as the lowest ones.
            const std::string bandwidth = poll.ratesKnown ? poll.bandwidthText : "-/-";
            const std::string top =
                poll.ratesKnown ? std::to_string(poll.top.in.port) + "/" + std::to_string(poll.top.out.port) : "-/-";
            err_ << LocalTimeText(static_cast<std::time_t>(poll.focusTime)) << " sessions " << poll.sessionsText
                 << " in/out " << bandwidth << " kbit/s top port " << top << std::endl;
            ++pollsShown_;
        }
        changed_.notify_all();
    }
    void RecordingFailed(std::string reason, std::int64_t failures) override
    {
        Status(" Recording failed: " + reason + " (polls not recorded so far: " + std::to_string(failures) + ")");
        changed_.notify_all();
    }
    void ConnectionEnded(std::string reason) override
    {
        {
            std::lock_guard lock(mutex_);
            connectionEnded_ = std::move(reason);
        }
        changed_.notify_all();
    }

    // A stop signal came.
    void Stop(std::string text)
    {
        Status(text);
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    enum class End { Stopped, Polls, Duration, ConnectionLost };

    // Waits until a signal, the run's length or its number of polls ends it, or the
    // connection is lost for good. polls counts polls made: each is either shown or told as
    // not recorded.
    End WaitForEnd(std::int32_t durationSeconds, std::int64_t polls, std::string* reason)
    {
        const auto done = [&]() -> std::optional<End> {
            if (stopped_) return End::Stopped;
            if (connectionEnded_) {
                *reason = *connectionEnded_;
                return End::ConnectionLost;
            }
            if (polls > 0 && engine_->PollsCompleted() >= polls && pollsShown_ + engine_->RecordFailures() >= polls)
                return End::Polls;
            return std::nullopt;
        };
        std::unique_lock lock(mutex_);
        if (durationSeconds == 0) {
            changed_.wait(lock, [&] { return done().has_value(); });
            return *done();
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(durationSeconds);
        if (!changed_.wait_until(lock, end, [&] { return done().has_value(); })) return End::Duration;
        return *done();
    }

    // Texts may carry the firewall's own words: shown with its control bytes escaped.
    void Status(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        err_ << LocalTimeText(std::time(nullptr)) << NeutraliseControls(text, LineBreaks::Keep) << std::endl;
    }

private:
    std::ostream& err_;
    const Options options_;
    MonitorEngine* engine_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t pollsShown_ = 0;
    bool stopped_ = false;
    std::optional<std::string> connectionEnded_;
};

// The filter the window starts with for this profile: the configuration file's, then the
// global default filter profile, then the connection profile's own.
SessionFilterRecord MonitorFilter(const ProgramEnvironment& env, const ConnectionProfile& profile)
{
    SettingsStore store(env.settingsFile);
    const LoadedConfiguration& config = env.configuration;
    SessionFilterRecord filter =
        LoadStartupSessionFilter(store, config.values, config.global.defaultSessionFilterProfile);
    if (!profile.defaultSessionFilterProfile.empty()) ApplyFilterProfile(store, profile.defaultSessionFilterProfile, filter);
    return filter;
}

}  // namespace

MonitorCommand::MonitorCommand(CLI::App& app)
{
    monitor_ = app.add_subcommand("monitor", "Monitor a stored profile's firewall without a window");
    monitor_->add_option("--profile", profile_, "Connection profile name")->required();
    monitor_->add_option("--duration", duration_, "Seconds to run; 0 until SIGINT or SIGTERM")
        ->check(CLI::NonNegativeNumber);
    monitor_->add_option("--polls", polls_, "End after this many polls were made (recorded or not); 0 no limit")
        ->check(CLI::NonNegativeNumber);
    monitor_->add_flag("--token-stdin", tokenFromStdin_,
                       "Read the token a FortiGate asks for after the password from standard input, one line per "
                       "login (else it is asked on the terminal; without a terminal such a login fails)");
    monitor_->add_option("--mail-grace", mailGrace_,
                         "Seconds that alert e-mails still waiting at the end may take to leave")
        ->check(CLI::Range(0, 3600))
        ->capture_default_str();
    monitor_->footer(kExitStatusHelp);
    monitor_->add_option("--metrics-listen", metricsListen_,
                         "Serve Prometheus metrics at http://ADDR:PORT/metrics; PORT alone listens on 127.0.0.1");
}

bool MonitorCommand::Chosen() const { return monitor_->parsed(); }

int MonitorCommand::Run(std::ostream& /*out*/, std::ostream& err, const ProgramEnvironment& env) const
{
    auto live = LoadLiveProfile(env, profile_, err);
    if (!live) return kExitNoProfile;
    ConnectionProfile* profile = &live->profile;
    const LoadedConfiguration& config = env.configuration;
    if (profile->IsTelnet() && !profile->switches.offlineData) WarnOfTelnet(err, profile->name);
    profile->processIdText = profile->switches.offlineData ? std::string() : std::to_string(::getpid());

    MonitorEngineSettings settings;
    settings.profile = *profile;
    settings.profile.autoConnect = false;  // the command connects at once itself
    settings.global = config.global;
    settings.values = config.values;
    settings.filter = MonitorFilter(env, *profile);
    settings.dataFolder = env.dataFolder;
    settings.recordRoot = RecordRoot(env);
    settings.knownHostsFile = env.dataFolder / kKnownHostsFileName;
    settings.processIdText = profile->processIdText;
    settings.tokenProvider = CommandLineTokenSource(tokenFromStdin_, err);
    settings.headless = true;
    const SessionFilterRecord filter = settings.filter;

    // Blocked before any thread starts, so that the engine's threads inherit the mask.
    StopSignals signals;
    // A million sessions take most of the memory the monitor may use, so what is freed goes
    // back: the threads share one heap (an arena per thread would keep the freed buffers of
    // its own work, a poll's or a record load's, beside the others'; once running they
    // allocate little), and a block of 256 KiB or more is mapped on its own and unmapped
    // when freed, rather than left in the heap as the threshold would otherwise rise to.
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    // Alert e-mails leave through one worker, so alert evaluation never waits on the server.
    const SmtpSettings smtp = SmtpSettingsFrom(config.global);
    MailWorkerOptions mailOptions;
    mailOptions.exitGrace = std::chrono::seconds(mailGrace_);
    MailWorker mail([smtp](const MailMessage& message, std::stop_token cancel) { return SendMail(smtp, message, cancel); },
                    mailOptions);

    const AlertProfile alertProfile = LoadAlertProfileForUse(
        live->settings, EffectiveAlertProfileName(*profile, config.global), AlertProfileOrigin::StartUp);
    MetricsEndpointStart metrics;
    if (metricsListen_) {
        metrics = MetricsEndpoint::Start(*metricsListen_, {.profile = profile->name,
                                                          .tables = &config.values.tables,
                                                          .alerts = alertProfile});
        if (!metrics.endpoint) {
            err << "quillmarten-cli: " << metrics.error << '\n';
            return kExitNoProfile;
        }
        err << "Metrics at " << metrics.endpoint->Url() << std::endl;
    }
    ConsoleObserver console(err, {profile->recordInterval,
                                  live->settings.Number(kDoNotShowSection, kDoNotShowMaxCountValue, 0) != 0,
                                  live->settings.Number(kDoNotShowSection, kDoNotShowSpaceValue, 0) != 0});
    if (env.dnsServersMissing && !config.global.smtpServer.empty()) console.Status(std::string(" ") + kNoDnsServersText);
    MonitorObserverTee observer(console, metrics.endpoint ? &metrics.endpoint->Observer() : nullptr);
    SystemEngineClock clock;
    MonitorEngine engine(std::move(settings), observer, clock, &mail);
    console.SetEngine(&engine);
    engine.SetFilter(filter);
    engine.Alerts().ApplyProfile(alertProfile);
    if (metrics.endpoint) metrics.endpoint->WatchAlerts(engine.Alerts());

    // The first signal ends the run at once (every wait of the engine ends with it); a second
    // one gives up the alert e-mails still waiting.
    signals.Watch([&](int count) {
        if (count == 1) {
            WriteDebug(LOG_GENERAL, "Application closed by signal");
            console.Stop(" Application closed by signal");
            engine.RequestStop();
        } else {
            console.Status(" Second signal: alert e-mails still waiting are given up");
            mail.Abandon();
        }
    });

    int status = kExitStopped;
    if (engine.Connect()) {
        std::string reason;
        if (console.WaitForEnd(duration_, polls_, &reason) == ConsoleObserver::End::ConnectionLost) {
            err << "quillmarten-cli: the connection to " << profile->address
                << " was lost and AutoReconnect is off: " << reason << '\n';
            status = kExitConnectionLost;
        }
    } else if (!engine.StopRequested()) {
        err << "quillmarten-cli: cannot connect to " << profile->address << '\n';
        status = kExitCannotConnect;
    }
    engine.Exit(true);
    const std::size_t unsent = mail.Finish();
    signals.Close();
    console.Status(" Run ended: polls made " + std::to_string(engine.PollsCompleted()) + ", not recorded " +
                   std::to_string(engine.RecordFailures()) +
                   (unsent != 0 ? ", alert e-mails not sent " + std::to_string(unsent) : std::string()));
    return status;
}

}  // namespace qm::cli
