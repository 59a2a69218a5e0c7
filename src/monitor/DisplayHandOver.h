#pragma once
// The one hand-over of the session table between the monitor's threads. A loader (the
// record/replay thread, or the one-off view of a clicked graph point) reads a record file
// into an immutable ShownRecord and hands it over; the display thread builds the table from
// the newest one with the filter the controls left; the window and the metrics read the
// built table. What is handed over is never changed again and never handed back, so no
// thread waits for another to let go of a list.
//
// A record's sessions are its bulk (a million of them take hundreds of megabytes), so a load
// first lets go of the sessions of the record shown (ReleaseShownSessions): the old and the
// new record never take that room at once. The record shown keeps its file and header: a
// loader whose load fails hands it back as it now is, and any build of a record without its
// sessions reads them again from that file, so the table goes on showing it and a later
// build (a filter change) finds its sessions. Without a window the sessions go after each
// build as well (EndBuild), as no rows of them are kept.
//
// Two waits remain, both on a condition and both ended by a stop request: a loader waits
// until the table of the record before has been built (so every record loaded gets its
// table, its alerts evaluated, and the table never falls more than one record behind), and
// the display thread waits until a build is wanted. One mutex guards the little state
// there is; every change of it wakes whoever waits.
//
// For tests and the window, the state reads as the display request of old: 0 idle, 1 a
// record is being loaded, 2 a build is wanted or runs, 3 a build runs and another is
// wanted after it.

#include "alerts/AlertTexts.h"
#include "recording/RecordSnapshot.h"
#include "session/GraphLines.h"
#include "session/HiddenConnections.h"
#include "session/SessionFilter.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace qm {

// A record as loaded for viewing, with what its graph feed left for the table: the graph
// lines (which ports Basic view shows, the row colours), the busiest ports and the totals.
struct ShownRecord {
    std::shared_ptr<const RecordSnapshot> snapshot;  // null: no record loaded yet
    FirewallIdentity identity;                       // as recorded
    GraphLineSet lines;
    TopPorts top;
    std::uint64_t inKbits = 0;
    std::uint64_t outKbits = 0;
    // False for the first poll of a connection: its totals read 0 because no session has a
    // rate yet, not because the firewall was idle.
    bool ratesKnown = true;
    // The sessions were let go of (snapshot then holds the file and header alone): a build
    // reads them again from the file.
    bool sessionsReleased = false;

    std::int64_t FocusTime() const { return snapshot ? snapshot->FocusTime() : 0; }
};

class DisplayHandOver {
public:
    explicit DisplayHandOver(SessionFilterRecord filter);
    DisplayHandOver(const DisplayHandOver&) = delete;
    DisplayHandOver& operator=(const DisplayHandOver&) = delete;

    // ---- The controls (any thread) ----
    // The filter the next builds use; asks for a build.
    void SetFilter(SessionFilterRecord filter);
    std::shared_ptr<const SessionFilterRecord> Filter() const;
    // The monitor's own connection, hidden from the table and the graphs when asked.
    void SetMonitorEndpoint(MonitorEndpoint endpoint);
    MonitorEndpoint Endpoint() const;
    // Something the table shows changed: a build is wanted (once more, when one runs).
    void RequestBuild();
    // While held (the monitor's stopped flag) no build starts; one wanted waits for the
    // release, and loads no longer wait for it.
    void HoldBuilds(bool held);

    // ---- Loaders (one at a time) ----
    // Waits until no other load runs and no build runs or is wanted, then claims the load.
    // False, with nothing claimed, when stop was requested first.
    bool BeginLoad(std::stop_token stop);
    // Ends the claimed load. loaded (when not null) becomes the record shown; buildWanted
    // asks for its table.
    void EndLoad(std::shared_ptr<const ShownRecord> loaded, bool buildWanted);
    // During a claimed load: the record shown lets go of its sessions, keeping its file, its
    // header and what its graph feed left; the sessions are freed unless a build still holds
    // them (none runs during a load). Returns the record shown as it now is, for a loader
    // whose load fails to hand back.
    std::shared_ptr<const ShownRecord> ReleaseShownSessions();

    // ---- The display thread ----
    struct Build {
        std::shared_ptr<const ShownRecord> record;  // never null
        std::shared_ptr<const SessionFilterRecord> filter;
        MonitorEndpoint monitor;
    };
    // Waits until a build is wanted, builds are not held and no load runs, and takes it:
    // the newest record with the filter as it stands. Nothing when stop was requested.
    std::optional<Build> TakeBuild(std::stop_token stop);
    // The build taken is over; one wanted meanwhile is taken next. releaseShown: the record
    // shown lets go of its sessions as in ReleaseShownSessions (the builder dropped its Build).
    void EndBuild(bool releaseShown = false);

    // ---- Anyone ----
    // A load or a build runs.
    bool Busy() const;
    // 0 idle, 1 loading, 2 a build wanted or running, 3 running and wanted again.
    std::int32_t RequestCode() const;

private:
    bool LoadMayStart() const;
    bool BuildMayStart() const;
    // Replaces the record shown by one without its sessions; returns the one replaced, to be
    // freed once the lock is let go.
    std::shared_ptr<const ShownRecord> ReleaseShownLocked();

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::shared_ptr<const ShownRecord> shown_;
    std::shared_ptr<const SessionFilterRecord> filter_;
    MonitorEndpoint endpoint_;
    bool loading_ = false;
    bool building_ = false;
    bool wanted_ = false;
    bool held_ = false;
};

}  // namespace qm
