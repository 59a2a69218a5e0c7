// The record/replay thread and the one-off view of a clicked graph point: read a record file
// into an immutable snapshot, feed the graphs and the bandwidth alerts from it, and hand it
// to the display thread. Live viewing is this walk at the newest record.

#include "monitor/MonitorEngine.h"

#include "monitor/StatusTexts.h"
#include "recording/RecordFileReader.h"
#include "session/GraphFeed.h"

#include <string_view>
#include <unordered_set>

namespace qm {

namespace {

constexpr auto kReplayIdlePeriod = std::chrono::milliseconds(500);

// At most width characters, as the identity fields of the unit hold them.
std::string Field(std::string_view text, std::size_t width)
{
    return std::string(text.substr(0, width));
}

// The firewall as the record shows it.
FirewallIdentity RecordedIdentity(const RecordHeader& header)
{
    return {Field(header.hostName, 39), Field(header.configuredAddress, 255), Field(header.model, 19),
            Field(header.firmware, 9),  Field(header.build, 4),               Field(header.serial, 127)};
}

}  // namespace

void MonitorEngine::ReplayThread(std::stop_token stop)
{
    // The load is claimed before the next file is taken from the navigator, so a one-off
    // view never lands between taking a file and showing it; and only once the table of the
    // record before is built.
    while (display_.BeginLoad(stop)) {
        const NextFile next = navigator_->NextFileToShow();
        if (next.file.empty()) {
            display_.EndLoad(nullptr, false);
            if (Nap(stop, kReplayIdlePeriod)) break;
            continue;
        }
        const int playInterval = navigator_->PlayInterval();
        if (playInterval > 0 && Sleep(stop, std::chrono::seconds(playInterval))) {
            display_.EndLoad(nullptr, false);
            break;
        }
        // A file that cannot be read leaves the record shown as it was, and its table is
        // built again all the same.
        display_.EndLoad(LoadRecord(next, true).shown, true);
        Wake();
    }
}

bool MonitorEngine::ShowRecordOnce(const std::filesystem::path& file)
{
    if (exited_.load() || !display_.BeginLoad(stopSource_.get_token())) return false;
    LoadOutcome outcome = LoadRecord(NextFile{file, false}, false);
    display_.EndLoad(std::move(outcome.shown), outcome.loaded);
    Wake();
    return outcome.loaded;
}

MonitorEngine::LoadOutcome MonitorEngine::LoadRecord(const NextFile& next, bool plot)
{
    RecordLoadOptions options;
    options.viewingProgress = [this](const std::string& text) { observer_.UpdateViewingStatus(text); };
    // The sessions of the record shown go before the next one's come in.
    const std::shared_ptr<const ShownRecord> released = display_.ReleaseShownSessions();
    const RecordLoadResult loaded = LoadRecordSnapshot(next.file, names_.get(), options);
    if (!loaded.ok) {
        if (plot) {
            navigator_->OnRecordReadFailed(next.file);
            if (settings_.headless) navigator_->FollowLive();
        }
        observer_.ShowMessage(loaded.message, MonitorMessageKind::Error);
        return {false, released};
    }
    auto shown = std::make_shared<ShownRecord>();
    shown->snapshot = loaded.snapshot;
    shown->identity = RecordedIdentity(loaded.snapshot->header);
    observer_.UnitShown(shown->identity);

    if (next.clearGraphs) graph_.lines = GraphLineSet::FromColourTable(tables_->Colours());
    GraphFeedInput input;
    input.lines = &graph_.lines;
    input.hide = HideSwitchesFrom(settings_.global);
    input.monitor = display_.Endpoint();
    input.ftpFixup = settings_.values.fixup;
    const GraphFeedResult feed = FeedGraphsAndBandwidthAlerts(loaded.snapshot->sessions, input);
    if (feed.fed) {
        // Without plotting the lines stay; the table colours and the totals follow the record.
        if (plot) {
            graph_.lines = feed.lines;
            std::unordered_set<std::int32_t> portsWithTraffic;
            for (const LinePush& push : feed.pushes)
                if (KilobitsPerSecond(push.inbound) > 0) portsWithTraffic.insert(push.port);
            graph_.lines.NoteInboundTraffic(portsWithTraffic, kGraphPointsShown);
        }
        graph_.top = feed.top;
        graph_.inKbits = feed.TotalInKbits();
        graph_.outKbits = feed.TotalOutKbits();
        graph_.ratesKnown = feed.ratesKnown;
    }
    shown->lines = graph_.lines;
    shown->top = graph_.top;
    shown->inKbits = graph_.inKbits;
    shown->outKbits = graph_.outKbits;
    shown->ratesKnown = graph_.ratesKnown;

    if (plot) observer_.GraphFed(feed, next.clearGraphs);
    alerts_->OnGraphFeed(feed, LoadedRecord{next.file.string(), shown->identity});
    observer_.SetTotalBandwidthText(BandwidthText(shown->inKbits, shown->outKbits, alerts_->Marks()));
    return {true, std::move(shown)};
}

}  // namespace qm
