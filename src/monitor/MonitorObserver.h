#pragma once
// Everything the monitor's threads tell the main window: the status texts and notices that
// the window messages carried, the unit shown and the graph feed of each record, and a
// summary of each displayed poll. Calls come from worker threads and carry their texts by
// value; an implementation must return at once (queue the work for its own thread, never
// wait for a person). MonitorObserverTee passes every notification on: a new one is added
// there too.

#include "acquisition/FirewallSession.h"
#include "alerts/AlertObserver.h"
#include "alerts/AlertTexts.h"
#include "alerts/UpdateCheck.h"
#include "session/DisplayBuild.h"
#include "session/GraphFeed.h"
#include "session/SessionEngineObserver.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace qm {

enum class MonitorMessageKind { Information, Warning, Error };

// A Connect refused because the host offered another SSH key than the one on record.
struct HostKeyRefusal {
    std::string message;  // the refusal, naming both keys
    std::string host;
    std::int32_t port = 0;
    std::filesystem::path knownHostsFile;
};

// One poll as the display thread left it.
struct DisplayedPoll {
    std::filesystem::path recordFile;
    std::int64_t focusTime = 0;    // the record's poll time
    std::string sessionsText;       // "%d/%d", "%d/%d*" or " Offline data"
    std::int64_t sessionsShown = 0;
    std::int32_t viewTotal = 0;
    std::uint64_t inKbits = 0;
    std::uint64_t outKbits = 0;
    bool ratesKnown = true;         // false: the first poll of a connection, no rates yet
    std::string bandwidthText;      // "%s/%s" with "*" beside a raised bandwidth alert
    TopPorts top;
};

// How one poll ended, for whoever keeps counts of them.
struct PollReport {
    PollStatus status = PollStatus::NotReady;
    bool recorded = false;        // completed, and its record reached its final name
    std::int64_t startTime = 0;   // seconds since 1970
    std::chrono::nanoseconds duration{0};  // exchange, parse, tracking and record
};

class MonitorObserver : public SessionEngineObserver {
public:
    // Status-bar panes 1 and 2 (SetPane1Text, SetPane2Text) and the insufficient-rights
    // notice (ReportInsufficientRights) come through SessionEngineObserver.
    void SetPane1Text(std::string) override {}
    void SetPane2Text(std::string) override {}
    void ReportInsufficientRights() override {}

    // Pane 0: " Recording: ..." once the unit is identified.
    virtual void SetRecordingText(std::string /*text*/) {}
    // Pane 3: " Recording time: ...".
    virtual void SetRecordingTimeText(std::string /*text*/) {}
    // The "Table Build Progress" field.
    virtual void UpdateViewingStatus(std::string /*text*/) {}
    // The "Sessions (Filtered/Total)" field.
    virtual void SetSessionsText(std::string /*text*/) {}
    // The "Total Bandwidth (INBOUND/OUTBOUND) Kbits/s" field.
    virtual void SetTotalBandwidthText(std::string /*text*/) {}
    // Time for the record-store disk-usage warnings.
    virtual void DiskUsageCheck() {}
    // A quick connection logged in: offer to save it as a profile.
    virtual void OfferQuickConnectSave() {}
    // The view paused on a session filter match; text is the notice to show.
    virtual void FilterMatchPaused(std::string /*text*/) {}
    // The FortiGate's automatic configuration backup notice.
    virtual void AutoBackupNotice(std::string /*text*/) {}
    // A message box a worker raised; shown without holding up the worker.
    virtual void ShowMessage(std::string /*text*/, MonitorMessageKind /*kind*/) {}
    // A Connect refused for a changed host key: offer to forget the recorded key. Without a
    // person to ask, the refusal is shown as any other error.
    virtual void OfferHostKeyForget(HostKeyRefusal refusal)
    {
        ShowMessage(std::move(refusal.message), MonitorMessageKind::Error);
    }

    // The record/replay thread loaded a record: its unit as recorded, and the graph feed
    // (clearGraphs: clear and retitle both graphs before applying it).
    virtual void UnitShown(FirewallIdentity /*identity*/) {}
    virtual void GraphFed(const GraphFeedResult& /*feed*/, bool /*clearGraphs*/) {}
    // The update check found a newer version on the product web site.
    virtual void NewerVersionOffered(UpdateOffer /*offer*/) {}
    // Alert markers changed.
    virtual void AlertMarksChanged(AlertMarks /*marks*/) {}
    // The display thread finished a build: the session table's rows and colours, shared
    // read-only (a million rows are handed over, never copied). A cell's text is written
    // where it is shown (DisplayColumnTexts with the table's CellContext()).
    virtual void TableDisplayed(std::shared_ptr<const DisplayTable> /*table*/) {}
    // The display thread finished a build.
    virtual void PollDisplayed(DisplayedPoll /*poll*/) {}
    // A poll was made but its record could not be written (the poll cycle goes on); failures
    // counts this run's unrecorded polls so far.
    virtual void RecordingFailed(std::string /*reason*/, std::int64_t /*failures*/) {}
    // The connection to the firewall was lost and no automatic reconnect will follow.
    virtual void ConnectionEnded(std::string /*reason*/) {}
    // The poll thread ended a poll, made or failed.
    virtual void PollFinished(PollReport /*report*/) {}
    // An automatic reconnect was tried; connected: it logged in again.
    virtual void ReconnectAttempted(bool /*connected*/) {}
};

inline constexpr const char* kFilterMatchPausedText =
    "Pause on Session Filter Match is enabled, Quillmarten has found a match for the filter specified and the "
    "screen update has been paused.";

}  // namespace qm
