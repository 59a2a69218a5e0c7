/*
 * Works out column widths that fit their text. SampleRows picks which rows to measure,
 * CellTextWidths measures their display text plus CellPadding, and FittedColumnWidths caps the
 * address columns and keeps each column at least as wide as its header title. CellFitDelegate
 * emits CellTooNarrow while painting whenever a cell's text needs more width than the cell has.
 */
#include "gui/table/ColumnFit.h"

#include "gui/table/SortHeader.h"
#include "gui/table/TableColumns.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <string_view>

namespace qm::gui {

namespace {

constexpr int kAddressCapCharacters = 40;  // a dotted quad and a host name of some length

// The rows on screen now.
std::vector<int> VisibleRows(const QTableView& view)
{
    std::vector<int> rows;
    const int first = view.rowAt(0);
    // rowAt(0) is -1 when no row lies at the top of the viewport, as in an empty table, and then
    // no rows are returned.
    if (first < 0) return rows;
    int last = view.rowAt(view.viewport()->height() - 1);
    // When the viewport reaches past the last row, rowAt gives -1, so the range runs to the
    // model's last row.
    if (last < 0) last = view.model()->rowCount() - 1;
    for (int row = first; row <= last; ++row) rows.push_back(row);
    return rows;
}

}  // namespace

std::vector<int> SampleRows(int rowCount, const ColumnSample& sample, const std::vector<int>& extra)
{
    std::vector<int> rows;
    if (rowCount <= 0) return rows;
    const int edge = std::min(rowCount, sample.edgeRows);
    for (int row = 0; row < edge; ++row) rows.push_back(row);
    // Starting at edge keeps the two ends from overlapping: with 15 rows and edgeRows 10, this
    // gives rows 0 to 9 and then 10 to 14.
    for (int row = std::max(edge, rowCount - sample.edgeRows); row < rowCount; ++row) rows.push_back(row);
    if (sample.spreadRows > 0 && rowCount > 2 * sample.edgeRows) {
        // For example, 1000 rows with spreadRows 4 gives a step of 250 and rows 0, 250, 500 and
        // 750; the sort and unique below drop any that repeat an edge row.
        const double step = static_cast<double>(rowCount) / sample.spreadRows;
        for (int k = 0; k < sample.spreadRows; ++k) rows.push_back(static_cast<int>(k * step));
    }
    for (const int row : extra)
        if (row >= 0 && row < rowCount) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int CellPadding(const QTableView& view)
{
    // The item delegate keeps this margin on each side of a cell's text.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    // For example, a focus-frame margin of 1 gives margin 2 and padding 2*2+4 = 8 pixels.
    return 2 * margin + 4;
}

std::vector<int> CellTextWidths(const QAbstractItemModel& model, const QFontMetrics& metrics,
                                const std::vector<int>& rows, int padding)
{
    std::vector<int> widths(static_cast<std::size_t>(std::max(model.columnCount(), 0)), 0);
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        int widest = 0;
        for (const int row : rows) {
            const QString text = model.data(model.index(row, column), Qt::DisplayRole).toString();
            if (!text.isEmpty()) widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        // A column with no text in any sampled row gets 0 rather than the bare padding, so only
        // the header title sets its width later.
        widths[static_cast<std::size_t>(column)] = widest > 0 ? widest + padding : 0;
    }
    return widths;
}

int ColumnWidthCap(int column, const QFontMetrics& metrics, int padding)
{
    // Only the two IP columns are capped; 0 tells the caller there is no cap.
    if (column != kSourceIPColumn && column != kDestinationIPColumn) return 0;
    // Eight groups of four hex digits: the longest address text, in the widest digit.
    int widestDigit = 0;
    for (const char digit : std::string_view("0123456789abcdef"))
        widestDigit = std::max(widestDigit, metrics.horizontalAdvance(QLatin1Char(digit)));
    // For example, with every digit 7 px wide, ':' 3 px wide and padding 8, this is 32*7 + 7*3 + 8
    // = 253 px; the cap is this or 40 average characters, whichever is wider.
    const int longestIPv6 = 32 * widestDigit + 7 * metrics.horizontalAdvance(QLatin1Char(':')) + padding;
    return std::max(metrics.averageCharWidth() * kAddressCapCharacters, longestIPv6);
}

std::vector<int> FittedColumnWidths(const QTableView& view, const SortHeader& header, const ColumnSample& sample)
{
    const QAbstractItemModel* model = view.model();
    std::vector<int> widths;
    if (model == nullptr) return widths;
    const QFontMetrics metrics(view.font());
    const std::vector<int> rows = SampleRows(model->rowCount(), sample, VisibleRows(view));
    const int padding = CellPadding(view);
    widths = CellTextWidths(*model, metrics, rows, padding);
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        int& width = widths[static_cast<std::size_t>(column)];
        const int cap = ColumnWidthCap(column, metrics, padding);
        if (cap > 0) width = std::min(width, cap);
        // The title width is applied after the cap, so a header wider than the cap still sets the
        // width.
        width = std::max(width, header.TitleWidth(column));
    }
    return widths;
}

CellFitDelegate::CellFitDelegate(int padding, QObject* parent) : QStyledItemDelegate(parent), padding_(padding) {}

void CellFitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const int needed = item.fontMetrics.horizontalAdvance(item.text) + padding_;
    // The text is measured against option.rect, the cell as laid out, and the cell is painted
    // normally either way; the signal is emitted on every paint of a cell that is too narrow.
    if (needed > option.rect.width()) emit CellTooNarrow(index.column(), needed);
    QStyledItemDelegate::paint(painter, option, index);
}

}  // namespace qm::gui
