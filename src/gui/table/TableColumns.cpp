/*
 * Holds the fixed table of the 15 columns (width key, default width, drill-down code). It reads
 * and writes the widths in the "QM-Columns" section, falling back to each column's default.
 */
#include "gui/table/TableColumns.h"

#include "config/SettingsData.h"
#include "config/SettingsStore.h"

namespace qm::gui {

const std::array<TableColumnInfo, kAllColumnCount>& TableColumns()
{
    static constexpr std::array<TableColumnInfo, kAllColumnCount> columns = {{
        {"0", 60, "5"},
        {"1", 156, "3"},
        {"2", 55, nullptr},
        {"3", 105, "1"},
        {"4", 71, "7"},
        {"5", 105, "2"},
        {"6", 67, "4"},
        {"7", 67, nullptr},
        {"8", 78, nullptr},
        {"9", 78, nullptr},
        {"10", 78, nullptr},
        {"11", 80, "6"},
        {"12", 80, nullptr},
        {"13", 80, nullptr},
        {"14", 80, nullptr},
    }};
    return columns;
}

int ShownColumnCount(bool diagnosticColumns)
{
    return diagnosticColumns ? kAllColumnCount : kBasicColumnCount;
}

const char* DrillDownSummaryCode(int column)
{
    if (column < 0 || column >= kAllColumnCount) return nullptr;
    return TableColumns()[static_cast<std::size_t>(column)].drillDownCode;
}

std::optional<char> ColumnSortCode(int column)
{
    if (column < 0 || column > 15) return std::nullopt;
    // Digits for 0 to 9, then letters: column 12 gives 'a' + 2, which is 'c'.
    return static_cast<char>(column < 10 ? '0' + column : 'a' + (column - 10));
}

std::vector<int> StoredColumnWidths(const SettingsData& data)
{
    std::vector<int> widths;
    widths.reserve(kAllColumnCount);
    for (const TableColumnInfo& column : TableColumns()) {
        // A missing value reads as 0, so missing and non-positive widths both fall to the default.
        const int stored = data.Number(kColumnsSection, column.widthKey, 0);
        widths.push_back(stored > 0 ? stored : column.defaultWidth);
    }
    return widths;
}

bool StoreColumnWidths(SettingsStore& store, const std::vector<int>& widths)
{
    // The edit stops at the first Set that fails and returns false. Its result converts to the
    // bool returned here.
    return static_cast<bool>(store.Edit([&](SettingsData& data) {
        for (std::size_t i = 0; i < TableColumns().size(); ++i) {
            const TableColumnInfo& column = TableColumns()[i];
            // A shorter vector or a non-positive width stores the default: for column 11 with
            // three widths given, that is 80.
            const int width = i < widths.size() && widths[i] > 0 ? widths[i] : column.defaultWidth;
            if (!data.Set(kColumnsSection, column.widthKey, std::int32_t{width})) return false;
        }
        return true;
    }));
}

}  // namespace qm::gui
