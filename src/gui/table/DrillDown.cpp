/*
 * Works out the filter after a drill-down click. CopySingleValues writes each of the row's single
 * values into its filter text and skips the several-values markers. DrillDown then summarises by
 * the clicked column when that column has a summary code and the row holds its several-values
 * marker; otherwise it drops the summary. For a row that stands for one session, clicked on a
 * column with a summary code, only the clicked column's text is kept, widening the view to every
 * session sharing that value.
 */
#include "gui/table/DrillDown.h"

#include "gui/table/TableColumns.h"

#include <charconv>
#include <string>
#include <string_view>

namespace qm::gui {

namespace {

std::string Decimal(std::int64_t value)
{
    char text[24];
    // Any 64-bit value fits the 24-character buffer (at most 20 characters with the sign), so the
    // error is not checked.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;
    return std::string(text, end);
}

// The filter text a column's drill-down narrows; null for columns without one.
std::string* ColumnFilterText(SessionFilterRecord& filter, int column)
{
    switch (column) {
    case kDirectionColumn: return &filter.origIntFlt;
    case kServicePortColumn: return &filter.dstSvcFlt;
    case kSourceIPColumn: return &filter.srcIPFlt;
    case kSourcePortColumn: return &filter.sourcePrtFlt;
    case kDestinationIPColumn: return &filter.dstIPFlt;
    case kProtocolColumn: return &filter.ipProtFlt;
    case kPolicyColumn: return &filter.policyIDFlt;
    default: return nullptr;
    }
}

void CopySingleValues(SessionFilterRecord& filter, const SessionRecord& row)
{
    // Only an address the filter can hold; anything else would make the filter invalid.
    if (row.srcAddr.IsIPv4() || row.srcAddr.IsIPv6()) filter.srcIPFlt = FormatAddress(row.srcAddr).View();
    if (row.dstAddr.IsIPv4() || row.dstAddr.IsIPv6()) filter.dstIPFlt = FormatAddress(row.dstAddr).View();
    // Each marker comparison keeps the filter's existing text for that field rather than writing
    // the marker's number into it.
    if (row.dstPort != kSeveralDstPorts) filter.dstSvcFlt = Decimal(row.dstPort);
    if (row.srcPort != kSeveralSrcPorts) filter.sourcePrtFlt = Decimal(row.srcPort);
    if (row.protocol != kSeveralProtocols) filter.ipProtFlt = Decimal(row.protocol);
    if (row.direction != kSeveralDirections) filter.origIntFlt = Decimal(row.direction);
    if (row.policyId != kSeveralPolicies) filter.policyIDFlt = Decimal(row.policyId);
}

}  // namespace

bool ColumnHoldsSeveralValues(const SessionRecord& row, int column)
{
    switch (column) {
    case kDirectionColumn: return row.direction == kSeveralDirections;
    case kServicePortColumn: return row.dstPort == kSeveralDstPorts;
    case kSourceIPColumn: return row.srcAddr.IsSeveral();
    case kSourcePortColumn: return row.srcPort == kSeveralSrcPorts;
    case kDestinationIPColumn: return row.dstAddr.IsSeveral();
    case kProtocolColumn: return row.protocol == kSeveralProtocols;
    case kPolicyColumn: return row.policyId == kSeveralPolicies;
    default: return false;
    }
}

bool RowHoldsSeveralValues(const SessionRecord& row)
{
    // More than one session behind the row counts, even when every column shows a single value.
    if (row.sessionCount > 1) return true;
    for (const int column : {kDirectionColumn, kServicePortColumn, kSourceIPColumn, kSourcePortColumn,
                             kDestinationIPColumn, kProtocolColumn, kPolicyColumn})
        if (ColumnHoldsSeveralValues(row, column)) return true;
    return false;
}

SessionFilterRecord DrillDown(const SessionFilterRecord& filter, const SessionRecord& row, int column)
{
    SessionFilterRecord result = filter;
    CopySingleValues(result, row);
    // A column without a summary code skips both branches below: the values are copied and the
    // summary is set to none.
    const char* columnSummary = DrillDownSummaryCode(column);
    if (columnSummary != nullptr && ColumnHoldsSeveralValues(row, column)) {
        result.summarise = std::string(columnSummary);
        return result;
    }
    // Also reached for a several-values row clicked on a column whose own value is single: the
    // filters are narrowed with no summary.
    result.summarise = std::string(kSummaryNone);
    if (columnSummary != nullptr && !RowHoldsSeveralValues(row)) {
        // A lone session: show every session that shares the clicked value.
        const std::string kept = *ColumnFilterText(result, column);
        // The clicked column's text was copied just above, since these clears also empty that same
        // string.
        result.srcIPFlt.clear();
        result.dstIPFlt.clear();
        result.dstSvcFlt.clear();
        result.ipProtFlt.clear();
        result.origIntFlt.clear();
        result.policyIDFlt.clear();
        result.sourcePrtFlt.clear();
        *ColumnFilterText(result, column) = kept;
    }
    return result;
}

}  // namespace qm::gui
