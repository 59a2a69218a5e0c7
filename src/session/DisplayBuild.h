#pragma once
// The display build: from the sessions of the record shown to the rows of the session table.
// Hides the firewall's and the monitor's own connections, applies the session filter (and,
// in Basic view, keeps only the plotted ports), summarises, sorts, and gives every row its
// colour, with the "shown/total" sessions text. Rows are values: a cell's text is written
// only where it is shown (DisplayColumnTexts, with the table's CellContext()), so a table of
// a million rows costs its rows and no texts, and a monitor without a window writes none.

#include "session/CUnitData.h"
#include "session/DisplayColumns.h"
#include "session/DisplayProgress.h"
#include "session/GraphLines.h"
#include "session/HiddenConnections.h"
#include "session/SessionFilter.h"
#include "session/SessionRecord.h"

#include <atomic>
#include <cstdint>
#include <memory>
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
    // How the table's cells are to be written; shared with the table, so that they last as
    // long as anyone may show it. None: numbers and addresses as they are.
    std::shared_ptr<const DisplayTables> tables;
    std::shared_ptr<const AddressNameResolver> names;
    bool diagnosticColumns = false;  // the configuration's LogLevel is above 1
    bool offlineData = false;        // the sessions text then says so instead of counting
    bool sessionAlertRaised = false; // marks the sessions text with "*"
    // False for a monitor without a window, which reads only the counts: a table that is
    // not summarised then counts its rows instead of copying every session shown (and
    // neither sorts nor colours them).
    bool rowsWanted = true;
};

struct DisplayBuildControl {
    const std::atomic<bool>* abort = nullptr;  // checked before every session
    DisplayProgressSink progress;              // viewing progress texts
};

// The session table, immutable once built: rows and colours run in parallel. A row is a
// session, or sessions summarised into one with markers in the fields they differ in.
struct DisplayTable {
    SessionList rows;                // none when the build was told no rows are wanted
    std::size_t rowCount = 0;        // the table's rows, whether kept or only counted
    std::vector<std::uint32_t> colours;
    std::int64_t sessionsShown = 0;  // the rows' session counts summed
    std::int32_t viewTotal = 0;      // sessions of the record looked at, hidden ones included
    std::string sessionsText;        // "%d/%d", "%d/%d*" or " Offline data"
    bool aborted = false;            // rows then hold what was filtered so far, without colours

    // How the build would have written the cells: its names, view mode and columns.
    std::shared_ptr<const DisplayTables> tables;
    std::shared_ptr<const AddressNameResolver> names;
    std::int32_t viewMode = 0;
    bool diagnosticColumns = false;
    DisplayColumnContext CellContext() const
    {
        return {tables.get(), viewMode, names.get(), diagnosticColumns};
    }
};

// Whether the build shows a session at all: neither hidden nor filtered out.
bool IsSessionShown(const SessionRecord& session, const DisplayBuildInput& input);

// A pure function of its arguments; the snapshot is not changed.
DisplayTable BuildDisplayTable(std::span<const SessionRecord> snapshot, const DisplayBuildInput& input,
                               const DisplayBuildControl& control = {});

}  // namespace qm
