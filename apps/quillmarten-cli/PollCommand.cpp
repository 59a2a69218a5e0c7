/*
 * Connects to a stored profile's firewall and runs a fixed number of live polls, recording each
 * one. Run loads the profile and builds FirewallSessionSettings whose capture files sit in the
 * data folder, prefixed with the process id. It logs in once, then each poll waits for its time
 * slot and parses and tracks sessions into one CUnitData. Each poll is recorded through a
 * PollRecorder into the configured RecordStore and printed as one line on out. An unknown profile
 * gives 2 and a failed login 1. The first failed or unrecorded poll stops the loop with 1; the
 * session is then disconnected.
 */
#include "PollCommand.h"

#include "LiveProfile.h"
#include "TokenSource.h"

#include "acquisition/FirewallSession.h"
#include "acquisition/KnownHosts.h"
#include "config/SettingsStore.h"
#include "monitor/EngineClock.h"
#include "monitor/PollTimeBase.h"
#include "recording/PollRecorder.h"
#include "recording/RecordStore.h"
#include "session/AddressNameResolver.h"
#include "session/CUnitData.h"
#include "session/NumberText.h"
#include "session/SessionEngineObserver.h"
#include "support/ControlCharacters.h"
#include "support/HarrowUtils.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <thread>

namespace qm::cli {

namespace {

// Byte-per-second sums over one poll's live sessions.
struct PollTotals {
    std::uint64_t in = 0;
    std::uint64_t out = 0;
};

// Adds every live session's rates; an empty list gives zeros.
PollTotals RateTotals(const CUnitData& data)
{
    PollTotals totals;
    for (const SessionRecord& session : data.liveList) {
        totals.in += session.rateIn;
        totals.out += session.rateOut;
    }
    return totals;
}

}  // namespace

PollCommand::PollCommand(CLI::App& app)
{
    poll_ = app.add_subcommand("poll", "Connect to a stored profile's firewall and record N polls of its sessions");
    poll_->add_option("--profile", profile_, "Connection profile name")->required();
    poll_->add_option("--count", count_, "Number of polls")->check(CLI::Range(1, 1000000))->capture_default_str();
    poll_->add_option("--interval", interval_, "Seconds from the start of one poll to the next")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    poll_->add_flag("--token-stdin", tokenFromStdin_,
                    "Read the token a FortiGate asks for after the password from standard input, one line per login "
                    "(else it is asked on the terminal)");
}

bool PollCommand::Chosen() const { return poll_->parsed(); }

int PollCommand::Run(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    auto live = LoadLiveProfile(env, profile_, err);
    if (!live) return 2;
    ConnectionProfile* profile = &live->profile;
    const LoadedConfiguration& config = env.configuration;
    if (profile->IsTelnet() && !profile->switches.offlineData) WarnOfTelnet(err, profile->name);
    // The process id becomes the capture file prefix below, which keeps processes sharing one data
    // folder on distinct files.
    profile->processIdText = std::to_string(::getpid());

    FirewallSessionSettings settings;
    settings.profile = *profile;
    settings.capture = CaptureLocation{env.dataFolder, profile->processIdText};
    settings.knownHostsFile = env.dataFolder / kKnownHostsFileName;
    settings.pixVersionDecode = config.global.pixVersionDecode;
    settings.validateRawData = config.values.connection.validateRawData;
    settings.dialogue.accessBannerCheck = config.global.fgtAccessBannerCheck;
    settings.dialogue.tokenProvider = CommandLineTokenSource(tokenFromStdin_, err);
    // The value is widened to 64 bits before the shift by 20, so large megabyte counts do not
    // overflow. For example, 64 MB gives 67,108,864 bytes.
    settings.captureLimits.maxBytes = static_cast<std::uint64_t>(config.global.maxCaptureMB) << 20;

    auto data = std::make_unique<CUnitData>();
    data->SplitExternalInterfaces(profile->externalInterfaces);
    SilentSessionEngineObserver observer;
    AddressNameResolver names;
    FirewallSession session(settings, *data, observer);

    // Retention and other store settings come from the global configuration; only the root is
    // replaced.
    RecordStoreSettings storeSettings = RecordStoreSettingsFrom(config.global);
    storeSettings.root = RecordRoot(env);
    RecordStore store(storeSettings);
    PollRecorder recorder(store, nullptr, &observer);

    // Login failure ends with status 1 before any poll. The firewall's message is shown with its
    // control bytes escaped.
    if (!session.ConnectAndLogin()) {
        err << "quillmarten-cli: cannot log in to " << profile->address << ": "
            << NeutraliseControls(session.Message(), LineBreaks::Keep) << '\n';
        return 1;
    }

    PollContext context;
    context.cumTotalsReset = config.global.cumTotalsReset;
    context.observer = &observer;
    context.recordSink = &recorder;
    int exitCode = 0;
    SystemEngineClock clock;
    PollTimeBase timeBase;
    const auto firstStart = std::chrono::steady_clock::now();
    for (std::int32_t k = 1; k <= count_; ++k) {
        // The schedule is anchored to the first start: poll k waits until firstStart + interval ×
        // (k − 1). With interval 5, poll 3 starts at 10 s however long earlier polls took. A poll
        // that overruns its slot lets the next one start at once.
        std::this_thread::sleep_until(firstStart + std::chrono::seconds(static_cast<std::int64_t>(interval_) * (k - 1)));
        const std::int64_t now = std::time(nullptr);
        const std::chrono::milliseconds started = clock.Monotonic();
        // The elapsed time is measured from the last poll that succeeded, since only successful
        // polls update the time base.
        context.elapsedSeconds = timeBase.ElapsedSeconds(started);
        context.now = now;
        recorder.SetPoll(now, profile->name, profile->downloadFilter);
        const PollResult result = session.Poll(context, names);
        // Only a successful poll becomes the reference for the next elapsed time.
        if (result.Succeeded()) timeBase.PollTracked(started);
        if (!result.Succeeded()) {
            err << "quillmarten-cli: poll " << k << " failed: " << NeutraliseControls(result.message, LineBreaks::Keep)
                << '\n';
            exitCode = 1;
            break;
        }
        if (!recorder.LastPollRecorded()) {
            err << "quillmarten-cli: poll " << k << ": not recorded: " << recorder.LastError() << '\n';
            exitCode = 1;
            break;
        }
        // The next poll compares against this poll's live count.
        context.previousDisplayTotal = data->LiveCount();
        const PollTotals totals = RateTotals(*data);
        out << "poll " << k << ": " << data->LiveCount() << " sessions, in " << WithThousandsSeparators(totals.in)
            << " bytes/s, out " << WithThousandsSeparators(totals.out) << " bytes/s, record "
            << recorder.LastWritten().string() << std::endl;
    }
    // The session is disconnected after normal completion and after a failed or unrecorded poll
    // alike.
    session.Disconnect();
    // Capture files stay for inspection only when the log level asks for more than failures.
    if (profile->switches.logLevel <= LOG_GENERAL) session.RemoveCaptureFiles();
    return exitCode;
}

}  // namespace qm::cli
