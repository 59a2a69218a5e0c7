#pragma once
// Session table column widths from the font in use: each column as wide as its title with
// the sort arrow, and as its widest cell among a sample of rows (the first and last rows,
// the rows on screen and rows spread evenly between), so the cost does not grow with the
// table. Cells read through the model, whatever it keeps behind them. A cell the sample
// missed is caught when it is painted (CellFitDelegate).

#include <QStyledItemDelegate>

#include <vector>

class QAbstractItemModel;
class QFontMetrics;
class QTableView;

namespace qm::gui {

class SortHeader;

struct ColumnSample {
    int edgeRows = 50;     // from each end
    int spreadRows = 400;  // evenly between
};

// Distinct rows of a table of rowCount rows to measure, ascending, plus the extra rows given.
std::vector<int> SampleRows(int rowCount, const ColumnSample& sample, const std::vector<int>& extra = {});

// Pixels a cell needs beside its text (the item's text margins and a little air).
int CellPadding(const QTableView& view);

// The widest cell text of each column among rows, plus padding.
std::vector<int> CellTextWidths(const QAbstractItemModel& model, const QFontMetrics& metrics,
                                const std::vector<int>& rows, int padding);

// Widths the view's columns need: the title with the sort arrow, and the widest sampled cell
// (capped by the column's own cap, when it has one: the tooltip shows the rest).
std::vector<int> FittedColumnWidths(const QTableView& view, const SortHeader& header, const ColumnSample& sample = {});

// The widest a column grows for its cells (padding included); 0: no cap. Addresses carry
// names of any length, so theirs is capped, but never below the longest IPv6 address.
int ColumnWidthCap(int column, const QFontMetrics& metrics, int padding);

// Paints cells as usual and tells when a cell's text is wider than its column, so the
// column can grow before anyone reads a cut value.
class CellFitDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    CellFitDelegate(int padding, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void CellTooNarrow(int column, int neededWidth) const;

private:
    int padding_;
};

}  // namespace qm::gui
