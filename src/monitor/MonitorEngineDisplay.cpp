// The display thread: builds the session table from the newest record handed over, with the
// filter as the controls left it, evaluates the session-count and filter-match alerts, and
// hands the finished table (rows and colours; no cell texts) to the observer.

#include "monitor/MonitorEngine.h"

#include "monitor/StatusTexts.h"
#include "recording/RecordFileReader.h"
#include "session/DisplayBuild.h"
#include "support/HarrowUtils.h"

#include <span>

namespace qm {

void MonitorEngine::DisplayThread(std::stop_token stop)
{
    for (std::optional<DisplayHandOver::Build> build; (build = display_.TakeBuild(stop));) {
        BuildDisplay(*build);
        // Let go of the record before the build ends: the hand-over frees its sessions (the
        // next load, or at once without a window, which keeps no rows of them).
        build.reset();
        display_.EndBuild(settings_.headless);
        Wake();
    }
}

void MonitorEngine::BuildDisplay(const DisplayHandOver::Build& build)
{
    observer_.UpdateViewingStatus("");
    const SessionFilterRecord& filter = *build.filter;
    const ShownRecord& record = *build.record;
    std::string error;
    const std::optional<ParsedSessionFilter> parsed = ParseSessionFilter(filter, &error);
    if (!parsed) WriteDebug(LOG_GENERAL, "Session filter not applied: %s", error.c_str());
    DisplayBuildInput input;
    input.filter = parsed ? &*parsed : nullptr;
    input.summary = ReadSummaryCode(filter.summarise);
    input.sortKeys = filter.sortFields;
    input.ascending = filter.sortAscending;
    input.viewMode = filter.viewMode;
    input.hide = HideSwitchesFrom(settings_.global);
    input.monitor = build.monitor;
    input.lines = &record.lines;
    input.topPorts = record.top;
    input.tables = tables_;
    input.names = names_;
    input.diagnosticColumns = settings_.profile.switches.logLevel > 1;
    input.offlineData = settings_.profile.switches.offlineData;
    input.sessionAlertRaised = alerts_->Marks().sessions;
    // Without a window no one reads the rows, only their counts.
    input.rowsWanted = !settings_.headless;
    DisplayBuildControl control;
    control.abort = &abortBuild_;
    control.progress = [this](const std::string& text) { observer_.UpdateViewingStatus(text); };
    // Sessions let go of are read again, for this build alone.
    std::shared_ptr<const RecordSnapshot> snapshot = record.snapshot;
    if (record.sessionsReleased && snapshot && !snapshot->file.empty()) {
        const RecordLoadResult again = LoadRecordSnapshot(snapshot->file, nullptr);
        if (again.ok)
            snapshot = again.snapshot;
        else
            WriteDebug(LOG_GENERAL, "Record shown could not be read again: %s", again.message.c_str());
    }
    const std::span<const SessionRecord> sessions =
        snapshot ? std::span<const SessionRecord>(snapshot->sessions) : std::span<const SessionRecord>();
    auto table = std::make_shared<const DisplayTable>(BuildDisplayTable(sessions, input, control));

    const LoadedRecord loaded{navigator_->CurrentRecordFile().string(), record.identity};
    alerts_->OnDisplayBuilt(table->viewTotal, loaded);
    observer_.SetSessionsText(table->sessionsText);
    alerts_->OnFilterMatch(table->rowCount, filter, loaded);
    // Without a window nothing pauses, so a poll without a match is the resume.
    if (settings_.headless && table->rowCount == 0) alerts_->SetPaused(false);
    observer_.UpdateViewingStatus("Complete");
    DisplayedPoll poll;
    poll.recordFile = loaded.path;
    poll.focusTime = record.FocusTime();
    poll.sessionsText = table->sessionsText;
    poll.sessionsShown = table->sessionsShown;
    poll.viewTotal = table->viewTotal;
    poll.inKbits = record.inKbits;
    poll.outKbits = record.outKbits;
    poll.ratesKnown = record.ratesKnown;
    poll.top = record.top;
    poll.bandwidthText = BandwidthText(poll.inKbits, poll.outKbits, alerts_->Marks());
    // The same table goes to every observer, shared and never copied.
    if (!table->aborted && input.rowsWanted) observer_.TableDisplayed(std::move(table));
    observer_.PollDisplayed(std::move(poll));
}

}  // namespace qm
