#pragma once
// The session table's columns as the view knows them: width keys and defaults in
// "QM-Columns", the summary a drill-down on each column asks for, and the sort code a
// header click gives.

#include <array>
#include <optional>
#include <vector>

namespace qm {
class SettingsData;
class SettingsStore;
}  // namespace qm

namespace qm::gui {

// Every column that can exist; the last three only with the diagnostic columns.
inline constexpr int kAllColumnCount = 15;
inline constexpr int kBasicColumnCount = 12;
// Stored for a diagnostic column that is not shown, and its default width.
inline constexpr int kHiddenColumnWidth = 80;

// Column numbers the actions refer to.
inline constexpr int kDirectionColumn = 0;
inline constexpr int kServicePortColumn = 1;
inline constexpr int kSessionsColumn = 2;
inline constexpr int kSourceIPColumn = 3;
inline constexpr int kSourcePortColumn = 4;
inline constexpr int kDestinationIPColumn = 5;
inline constexpr int kProtocolColumn = 6;
inline constexpr int kInRateColumn = 7;
inline constexpr int kPolicyColumn = 11;

struct TableColumnInfo {
    const char* widthKey;        // value name in "QM-Columns"
    int defaultWidth;            // pixels
    const char* drillDownCode;   // summary code of a drill-down on several values; null: none
};

const std::array<TableColumnInfo, kAllColumnCount>& TableColumns();

int ShownColumnCount(bool diagnosticColumns);

// The summary a drill-down on this column asks for; none for columns without one.
const char* DrillDownSummaryCode(int column);

// The one-character sort field code of a column: '0'..'9' for columns 0 to 9, 'a'..'f' for
// 10 to 15; none outside.
std::optional<char> ColumnSortCode(int column);

// The widths of all columns: stored ones where a positive width is stored, else defaults.
std::vector<int> StoredColumnWidths(const SettingsData& data);
// Writes every width under its key; a missing or non-positive one is stored as its default.
bool StoreColumnWidths(SettingsStore& store, const std::vector<int>& widths);

}  // namespace qm::gui
