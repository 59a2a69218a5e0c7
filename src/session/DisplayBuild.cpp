/*
 * Turns a snapshot of session records into a DisplayTable. BuildDisplayTable first walks the
 * snapshot, counting every session into viewTotal and keeping the positions of those
 * IsSessionShown accepts, with the abort flag checked before each. If the table is neither
 * summarised nor wanted as rows, it only counts them. Otherwise it summarises or copies the shown
 * sessions, sorts them by the input's keys, and FillRows gives each row its colour and adds its
 * session count to sessionsShown before SessionsText writes the count text.
 */
#include "session/DisplayBuild.h"

#include "session/DisplaySort.h"
#include "session/DisplaySummary.h"

#include <cstdio>

namespace qm {

namespace {

// A null pointer means the build cannot be aborted; only the flag itself is read, so a relaxed
// load is enough.
bool AbortRequested(const DisplayBuildControl& control)
{
    return control.abort != nullptr && control.abort->load(std::memory_order_relaxed);
}

// Basic view shows only the plotted ports: a (port, protocol) with a graph line, or a top
// port while the busiest-port line exists.
bool ShownInBasicView(const SessionRecord& session, const DisplayBuildInput& input)
{
    // An empty set stands in when no lines are given, so the checks below need no null test.
    static const GraphLineSet kNoLines;
    const GraphLineSet& lines = input.lines != nullptr ? *input.lines : kNoLines;
    if (lines.LineExists(session.dstPort, session.protocol)) return true;
    return input.topPorts.Contains(session.dstPort, session.protocol) && lines.HasPort(kTopPortLine);
}

// For example, 1234 sessions shown out of 5000 looked at, with an alert raised, gives
// "1234/5000*".
std::string SessionsText(const DisplayTable& table, const DisplayBuildInput& input)
{
    if (input.offlineData) return kOfflineSessionsText;
    char text[64];
    std::snprintf(text, sizeof text, input.sessionAlertRaised ? "%lld/%d*" : "%lld/%d",
                  static_cast<long long>(table.sessionsShown), table.viewTotal);
    return text;
}

// Colours and the session count; the cells' texts wait until a row is shown.
void FillRows(DisplayTable& table, const DisplayBuildInput& input, const DisplayBuildControl& control)
{
    static const GraphLineSet kNoLines;
    const GraphLineSet& lines = input.lines != nullptr ? *input.lines : kNoLines;
    // The divisor of 100 means that after row 25600 the text can read "Preparing 256".
    DisplayProgress posts(control.progress ? &control.progress : nullptr, "Preparing %d", 100);
    table.colours.reserve(table.rows.size());
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        posts.OnStep(static_cast<std::int64_t>(i));
        const SessionRecord& row = table.rows[i];
        table.colours.push_back(RowColour(row, lines, input.topPorts));
        // This adds the row's session count, not one, so a summary row that merged 40 sessions
        // adds 40.
        table.sessionsShown += row.sessionCount;
    }
    posts.Finish();
}

}  // namespace

// A session is shown only if it passes every test in turn: it is not a hidden firewall connection,
// it is not the monitor's own connection while that switch is on, it is a plotted port in Basic
// view, and it matches the filter when one is given.
bool IsSessionShown(const SessionRecord& session, const DisplayBuildInput& input)
{
    if (IsHiddenFirewallConnection(session, input.hide)) return false;
    if (input.hide.monitorConnection && input.monitor.Matches(session)) return false;
    if (input.viewMode == kViewBasic && !ShownInBasicView(session, input)) return false;
    return input.filter == nullptr || Matches(*input.filter, session);
}

DisplayTable BuildDisplayTable(std::span<const SessionRecord> snapshot, const DisplayBuildInput& input,
                               const DisplayBuildControl& control)
{
    DisplayTable table;
    // The shared pointers are copied so that CellContext can still write cells after the input is
    // gone.
    table.tables = input.tables;
    table.names = input.names;
    table.viewMode = input.viewMode;
    table.diagnosticColumns = input.diagnosticColumns;
    const DisplayProgressSink* sink = control.progress ? &control.progress : nullptr;
    // Positions of the sessions shown: a summary then copies only its rows, not every
    // session it merges.
    std::vector<std::uint32_t> shown;
    {
        DisplayProgress posts(sink, "Filtering %d", 1000);
        for (std::size_t i = 0; i < snapshot.size(); ++i) {
            if (AbortRequested(control)) {
                table.aborted = true;
                break;
            }
            // Hidden sessions are counted too; after an abort, this counts only the sessions
            // looked at before it.
            ++table.viewTotal;
            posts.OnStep(table.viewTotal);
            if (IsSessionShown(snapshot[i], input)) shown.push_back(static_cast<std::uint32_t>(i));
        }
        posts.Finish();
    }

    // With fewer than two shown sessions, a summary would give the same rows, so the copy path is
    // taken instead; an aborted build never summarises.
    const bool summarised = !table.aborted && shown.size() >= 2 && input.summary != SummaryMode::None;
    if (!summarised && !input.rowsWanted) {
        // One row per session shown, in whatever order: the counts are all that is read.
        table.rowCount = shown.size();
        // An aborted count-only table keeps sessionsShown at 0 and has no sessions text.
        if (table.aborted) return table;
        table.sessionsShown = static_cast<std::int64_t>(shown.size());
        table.sessionsText = SessionsText(table, input);
        return table;
    }
    if (summarised) {
        // countFromOne makes each summary row's count start at 1, so sessionCount tells how many
        // sessions were merged into it.
        table.rows = SummariseSelection(snapshot, shown, input.summary, true, sink);
    } else {
        table.rows.reserve(shown.size());
        for (const std::uint32_t index : shown) {
            table.rows.push_back(snapshot[index]);
            // Each copied row counts as exactly one session, so sessionsShown equals the row
            // count.
            table.rows.back().sessionCount = 1;
        }
    }
    table.rowCount = table.rows.size();
    // After an abort, the rows are copied but left unsorted, without colours and without text.
    if (table.aborted) return table;

    if (table.rows.size() >= 2 && !input.sortKeys.empty())
        SortSessions(table.rows, input.sortKeys, input.ascending, sink);
    FillRows(table, input, control);
    table.sessionsText = SessionsText(table, input);
    return table;
}

}  // namespace qm
