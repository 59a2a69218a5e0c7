/*
 * Writes the capture files of simulated polls to disk in the layout the monitor's acquisition
 * produces. PollWriter opens one file per command, writes the echoed command, the rendered output
 * and the trailing prompts, and keeps each file's size and the first error in a report.
 * WriteFortiGate or WriteCisco picks the commands and renderers that fit the unit's personality.
 * GenerateCaptures builds the unit and its traffic model once, then for each poll steps the model,
 * creates the poll folder, writes the captures and hands a summary to the callback.
 */
#include "model/CaptureGenerator.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "model/CiscoRenderer.h"
#include "model/FortiGateRenderer.h"
#include "model/TextWriter.h"
#include "session/CaptureFiles.h"

namespace qm::fwsim {
namespace {

class PollWriter {
public:
    PollWriter(const UnitProfile& unit, const std::filesystem::path& folder)
        : prompt_(CommandPrompt(unit)), location_{folder, ""}
    {
    }

    // One capture file: echo, output, prompt, then the answers (a new line and the prompt)
    // to the empty commands the monitor sends while the file is still open.
    template <typename Render>
    bool Capture(const char* baseName, std::string_view command, int emptyCommandsAfter, Render&& render)
    {
        // After the first failure, every later Capture returns false without touching the disk.
        // The callers therefore need not check each result, and the report keeps that first error.
        if (!report_.error.empty()) return false;
        const std::filesystem::path path = location_.PathOf(baseName);
        FileSink sink(path);
        if (!sink.IsOpen()) return Fail(path, sink.Error());
        {
            TextWriter out(sink);
            out.Text(command).EndLine();
            render(out);
            out.Text(prompt_);
            // With 4 empty commands the file ends with the prompt, then a line break and the
            // prompt again, four times over.
            for (int i = 0; i < emptyCommandsAfter; ++i) out.EndLine().Text(prompt_);
            out.Flush();
        }
        const std::uint64_t bytes = sink.BytesWritten();
        // The size is taken before Close, and a failing Close fails the capture just as a failing
        // open does.
        if (!sink.Close()) return Fail(path, sink.Error());
        // Only files that closed without error are listed and counted in the poll's bytes.
        report_.files.push_back({baseName, bytes});
        report_.bytes += bytes;
        return true;
    }

    PollCaptureReport Finish()
    {
        // ok is derived from whether any capture recorded an error. The report is moved out, so
        // Finish is the last call on the writer.
        report_.ok = report_.error.empty();
        return std::move(report_);
    }

private:
    bool Fail(const std::filesystem::path& path, int error)
    {
        // An error code of 0 is reported as EIO, so the message never reads as success.
        report_.error = "cannot write " + path.string() + ": " + std::strerror(error != 0 ? error : EIO);
        return false;
    }

    std::string prompt_;
    CaptureLocation location_;
    PollCaptureReport report_;
};

void WriteFortiGate(const UnitProfile& unit, const TrafficModel& traffic, PollWriter& writer)
{
    const std::int64_t now = traffic.Now();
    writer.Capture(kUnitInterfaceFile, kFortiGateInterfaceCommand, 0,
                   [&](TextWriter& out) { RenderFortiGateInterfaceList(unit, now, out); });
    writer.Capture(kUnitSystemFile, kFortiGateStatusCommand, 0,
                   [&](TextWriter& out) { RenderFortiGateSystemStatus(unit, now, out); });
    // The HA member question is an empty command on a standalone unit.
    writer.Capture(kUnitTtlFile, kFortiGateTtlCommand, 1,
                   [&](TextWriter& out) { RenderFortiGateSessionTtl(unit, out); });
    // Four empty commands stand in for the cluster member's list on a standalone unit.
    writer.Capture(kUnitSessionFile, kFortiGateSessionCommand, 4,
                   [&](TextWriter& out) { RenderFortiGateSessionList(unit, traffic, out); });
    writer.Capture(kUnitSession6File, kFortiGateSession6Command, 0,
                   [&](TextWriter& out) { RenderFortiGateSession6List(unit, traffic, out); });
}

void WriteCisco(const UnitProfile& unit, const TrafficModel& traffic, PollWriter& writer)
{
    const std::int64_t now = traffic.Now();
    writer.Capture(kPixVersionFile, kCiscoVersionCommand, 0,
                   [&](TextWriter& out) { RenderCiscoVersion(unit, now, out); });
    writer.Capture(kPixConfigFile, kCiscoConfigCommand, 0,
                   [&](TextWriter& out) { RenderCiscoRunningConfig(unit, out); });
    writer.Capture(kPixConnectionFile, CiscoConnectionCommand(unit), 0,
                   [&](TextWriter& out) { RenderCiscoConnectionTable(unit, traffic, out); });
}

}  // namespace

PollCaptureReport WritePollCaptures(const UnitProfile& unit, const TrafficModel& traffic,
                                    const std::filesystem::path& folder)
{
    PollWriter writer(unit, folder);
    if (IsCisco(unit.personality))
        WriteCisco(unit, traffic, writer);
    else
        WriteFortiGate(unit, traffic, writer);
    return writer.Finish();
}

std::string PollFolderName(int poll)
{
    return "poll-" + std::to_string(poll);
}

bool GenerateCaptures(const GenerateOptions& options, const std::function<void(const PollSummary&)>& onPoll,
                      std::string& error)
{
    TrafficOptions traffic;
    traffic.personality = options.personality;
    traffic.sessionCount = options.sessions;
    traffic.seed = options.seed;
    traffic.intervalSeconds = options.intervalSeconds;
    traffic.idleSessions = options.idleSessions;
    traffic.ipv6Share = options.ipv6Share;
    // The unit profile gets the same personality, seed and start time as the traffic model.
    const UnitProfile unit = MakeUnitProfile(options.personality, options.seed, options.hostname, traffic.startTime);
    TrafficModel model(unit.network, traffic);

    for (int poll = 1; poll <= options.polls; ++poll) {
        PollSummary summary;
        // Poll 1 captures the starting table. From poll 2 on, the model first advances one
        // interval and counts the sessions that ended, so ended stays 0 for poll 1.
        if (poll > 1) summary.ended = model.AdvanceInterval().ended;
        summary.poll = poll;
        summary.folder = options.outFolder / PollFolderName(poll);
        std::error_code created;
        // The error_code overload reports failure instead of throwing, and a folder that already
        // exists is not an error.
        std::filesystem::create_directories(summary.folder, created);
        if (created) {
            error = "cannot create " + summary.folder.string() + ": " + created.message();
            return false;
        }
        const PollCaptureReport report = WritePollCaptures(unit, model, summary.folder);
        if (!report.ok) {
            error = report.error;
            return false;
        }
        // The session count is read after the captures, so it matches the table they show.
        summary.sessions = model.Sessions().size();
        summary.bytes = report.bytes;
        // An empty onPoll is allowed and is then skipped.
        if (onPoll) onPoll(summary);
    }
    return true;
}

}  // namespace qm::fwsim
