#pragma once
// The display build: from the sessions of the record shown to the rows of the session table.
// Hides the firewall's and the monitor's own connections, applies the session filter (and,
// in Basic view, keeps only the plotted ports), summarises, sorts, and gives every row its
// cell texts and colour, with the "shown/total" sessions text.

#include "session/CUnitData.h"
#include "session/DisplayColumns.h"
#include "session/DisplayProgress.h"
#include "session/GraphLines.h"
#include "session/HiddenConnections.h"
#include "session/SessionFilter.h"
#include "session/SessionRecord.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm {

class AddressNameResolver;
class DisplayTables;

inline constexpr const char* kOfflineSessionsText = " Offline data";

struct DisplayBuildInput {
    const ParsedSessionFilter* filter = nullptr;  // none: every session passes
    SummaryMode summary = SummaryMode::None;
    std::string sortKeys;  // key characters, most significant first
    bool ascending = true;
    std::int32_t viewMode = kViewBasic;
    HideSwitches hide;
    MonitorEndpoint monitor;
    const GraphLineSet* lines = nullptr;  // the inbound graph's lines; none: no line at all
    TopPorts topPorts;                    // of the last graph feed
    const DisplayTables* tables = nullptr;
    const AddressNameResolver* names = nullptr;
    bool diagnosticColumns = false;  // the configuration's LogLevel is above 1
    bool offlineData = false;        // the sessions text then says so instead of counting
    bool sessionAlertRaised = false; // marks the sessions text with "*"
};

struct DisplayBuildControl {
    const std::atomic<bool>* abort = nullptr;  // checked before every session
    DisplayProgressSink progress;              // viewing progress texts
};

// The session table. rows, texts and colours run in parallel.
struct DisplayTable {
    SessionList rows;  // what becomes displayList
    std::vector<RowTexts> texts;
    std::vector<std::uint32_t> colours;
    std::int64_t sessionsShown = 0;  // the rows' session counts summed
    std::int32_t viewTotal = 0;      // sessions of the record looked at, hidden ones included
    std::string sessionsText;        // "%d/%d", "%d/%d*" or " Offline data"
    bool aborted = false;            // rows then hold what was filtered so far, without texts
    bool skipped = false;            // the snapshot stayed busy: nothing was built
};

// Whether the build shows a session at all: neither hidden nor filtered out.
bool IsSessionShown(const SessionRecord& session, const DisplayBuildInput& input);

// A pure function of its arguments; the snapshot is not changed.
DisplayTable BuildDisplayTable(std::span<const SessionRecord> snapshot, const DisplayBuildInput& input,
                               const DisplayBuildControl& control = {});

// How long the build waits for the record reader to finish replacing the snapshot.
struct DisplayStateWait {
    std::chrono::milliseconds step{100};
    int checks = 300;
};

// The display thread's build on the session table: waits while the record reader replaces
// snapshotList, marks the build running, builds from snapshotList with the table's sort
// direction, view mode, monitor endpoint and abort flag, and leaves the rows in displayList.
// Returns the table (its rows moved into displayList, so table.rows is empty).
DisplayTable WinDisplaySessions(CUnitData& data, DisplayBuildInput input, const DisplayProgressSink& progress = {},
                                const DisplayStateWait& wait = {});

}  // namespace qm
