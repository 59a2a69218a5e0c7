#pragma once
// Summarising the session table: rows that share the summary's key become one row whose
// counts and rates are the sums and whose differing fields carry the "several" markers.

#include "session/CUnitData.h"
#include "session/DisplayProgress.h"
#include "session/SessionFilter.h"
#include "session/SessionRecord.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace qm {

// The sort key characters a summary orders its rows by ("01" for direction and service).
std::string_view SummarySortKeys(SummaryMode mode);

// Whether two rows fall into the same summary row.
bool SameSummaryKey(const SessionRecord& a, const SessionRecord& b, SummaryMode mode);

// Sum of two counters or rates; a sum that would wrap past 2^64 becomes 9223372036854775807.
std::uint64_t SummarySum(std::uint64_t a, std::uint64_t b);

// Merges row into summary (a row of the same summary key): one more session, the sums of rates and
// counters, and a marker in every field that is not the key and differs.
void MergeSessionInto(SessionRecord& summary, const SessionRecord& row);

// Rows ordered ascending by the mode's sort keys (stable), then each run of equal key
// merged into its first row. Mode None leaves the list as it is. Posts "Summarising %d"
// (rows ÷ 1000) and finally "" when a sink is given.
void SummariseSessions(SessionList& list, SummaryMode mode, const DisplayProgressSink* progress = nullptr);

// The summary of the selected sessions (positions in ascending order), without copying the
// sessions that merge into another: what a display build of a million sessions needs. With
// countFromOne every row starts as one session, as rows the display build copies do.
SessionList SummariseSelection(std::span<const SessionRecord> sessions, std::span<const std::uint32_t> selection,
                               SummaryMode mode, bool countFromOne, const DisplayProgressSink* progress = nullptr);
void SummariseSessions(SessionList& list, std::string_view code, const DisplayProgressSink* progress = nullptr);

}  // namespace qm
