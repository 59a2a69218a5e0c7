/*
 * Parses saved capture folders as successive polls of one firewall, without connecting to it.
 * RunParse resolves the firewall kind and fills the parse settings from the configuration. It
 * identifies the unit from the first folder, then feeds every folder through ParsePoll with one
 * shared CUnitData and PollContext, so sessions are tracked from each folder to the next. With a
 * record folder, each poll is also written through a PollRecorder into a RecordStore. After the
 * loop it prints a rate summary and can write the live sessions as CSV to a file or to standard
 * output.
 */
#include "ParseCommand.h"

#include "recording/PollRecorder.h"
#include "recording/RecordStore.h"
#include "session/AddressNameResolver.h"
#include "session/CsvExport.h"
#include "session/FirewallPoll.h"
#include "session/NumberText.h"
#include "session/SessionFilter.h"
#include "session/SessionEngineObserver.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>

namespace qm::cli {

namespace {

// Outcomes other than AccessDenied and NoListing are all reported as an unreadable file. The path
// shown is the one the location gives for this kind's session capture file.
std::string PollFailure(const PollParseResult& result, const CaptureLocation& location, FirewallKind kind)
{
    if (result.outcome == PollOutcome::AccessDenied)
        return "the firewall refused the session list (the account lacks the rights)";
    if (result.outcome == PollOutcome::NoListing)
        return "capture file " + location.PathOf(SessionCaptureFile(kind)).string() + " holds no session listing";
    return "cannot read capture file " + location.PathOf(SessionCaptureFile(kind)).string();
}

// The process's peak resident memory, from the kernel's own account.
long PeakMemoryKiB()
{
    // strtol skips the blanks after the six-character "VmHWM:" tag and stops at the " kB" unit. A
    // missing file or line gives 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Rates are summed into 64-bit totals over the live list; an empty list prints zeros.
void PrintSummary(std::ostream& out, const CUnitData& data)
{
    std::uint64_t in = 0;
    std::uint64_t out_ = 0;
    for (const SessionRecord& session : data.liveList) {
        in += session.rateIn;
        out_ += session.rateOut;
    }
    out << "Sessions: " << data.LiveCount() << ", In: " << WithThousandsSeparators(in)
        << " bytes/s, Out: " << WithThousandsSeparators(out_) << " bytes/s\n";
}

}  // namespace

int RunParse(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ParseOptions& options)
{
    // Any text other than a known firewall name gives an empty optional and exit status 2.
    const auto kind = FirewallKindFromText(options.firewall);
    if (!kind) {
        err << "quillmarten-cli: --firewall takes fortigate or cisco\n";
        return 2;
    }
    const LoadedConfiguration& config = env.configuration;
    FirewallParseSettings settings;
    settings.kind = *kind;
    settings.pixVersionDecode = config.global.pixVersionDecode;
    settings.validateRawData = config.values.connection.validateRawData;
    settings.profileAddress = options.address;

    // One CUnitData serves every poll, so the tracking state carries from one folder to the next.
    auto data = std::make_unique<CUnitData>();
    data->SplitExternalInterfaces(options.externalInterfaces);
    AddressNameResolver names;
    SilentSessionEngineObserver observer;
    PollContext context;
    context.cumTotalsReset = config.global.cumTotalsReset;
    context.observer = &observer;
    // Poll times are synthetic: poll k is stamped start + k × interval. For example, with interval
    // 5 the third folder (k = 2) gets start + 10, however long parsing takes.
    const std::int64_t start = std::time(nullptr);

    // Every poll's record goes into the store; a tool run keeps all it wrote.
    std::unique_ptr<RecordStore> store;
    std::unique_ptr<PollRecorder> recorder;
    if (!options.recordDir.empty()) {
        RecordStoreSettings storeSettings;
        storeSettings.root = options.recordDir;
        storeSettings.maxFileCount = 0;
        storeSettings.useProfileNameInPath = false;
        store = std::make_unique<RecordStore>(storeSettings);
        recorder = std::make_unique<PollRecorder>(*store, nullptr, &observer);
        context.recordSink = recorder.get();
    }

    for (std::size_t k = 0; k < options.polls.size(); ++k) {
        const CaptureLocation location{options.polls[k], options.prefix};
        // Only the first folder identifies the unit; every later folder is parsed with that
        // identity.
        if (k == 0) IdentifyUnit(*data, location, settings);
        // Each poll is told the nominal interval has passed, never the real parsing time.
        context.elapsedSeconds = static_cast<std::uint64_t>(options.interval);
        context.now = start + static_cast<std::int64_t>(k) * options.interval;
        // No profile exists here, so the recorder gets an empty profile name and download filter.
        if (recorder) recorder->SetPoll(context.now, {}, {});
        const auto began = std::chrono::steady_clock::now();
        const PollParseResult result = ParsePoll(*data, location, settings, context, names);
        // The first failed poll ends the run with status 2, so no later folder, summary or CSV
        // follows.
        if (!result.Succeeded()) {
            err << "quillmarten-cli: poll " << k + 1 << ": " << PollFailure(result, location, *kind) << '\n';
            return 2;
        }
        // With recording on, a poll that parsed but was not written ends the run with status 1.
        if (recorder && !recorder->LastPollRecorded()) {
            err << "quillmarten-cli: poll " << k + 1 << ": not recorded: " << recorder->LastError() << '\n';
            return 1;
        }
        if (recorder) err << "recorded " << recorder->LastWritten().string() << '\n';
        // The next poll compares against this poll's live count.
        context.previousDisplayTotal = data->LiveCount();
        if (options.timing) {
            // The time runs from before ParsePoll to after the record check and its "recorded"
            // line, so it includes the record write.
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
            err << "poll " << k + 1 << ": " << result.sessionsParsed << " sessions parsed in " << ms.count()
                << " ms\n";
        }
    }

    if (options.timing) err << "peak memory: " << PeakMemoryKiB() / 1024 << " MiB\n";
    // With "-", the CSV takes standard output and the summary moves to err, so out carries only
    // CSV.
    const bool csvToStdout = options.csv == "-";
    PrintSummary(csvToStdout ? err : out, *data);
    if (options.csv.empty()) return 0;
    const CsvExportContext csv{config.values.tables, kViewBasic, &names};
    if (csvToStdout) {
        WriteSessionsCsv(out, data->liveList, csv);
        out.flush();
        // Status 1 if the stream failed at any point while writing or flushing.
        return out ? 0 : 1;
    }
    if (!ExportSessionsCsv(data->liveList, options.csv, csv)) {
        err << "quillmarten-cli: cannot write " << options.csv << '\n';
        return 1;
    }
    return 0;
}

}  // namespace qm::cli
