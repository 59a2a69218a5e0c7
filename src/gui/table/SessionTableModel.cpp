/*
 * Serves the built display table to Qt views. SetTable swaps in the shared table and the column
 * set inside a model reset and empties the text cache. rowCount, data and headerData then read
 * rows and colours straight from that table, and data formats a row's cells through TextsOf the
 * first time they are needed. RowsShown is the single gate: an absent or aborted table has zero
 * rows, and RowAt and data both check it before indexing.
 */
#include "gui/table/SessionTableModel.h"

#include "gui/table/TableColumns.h"

#include <QColor>

#include <utility>

namespace qm::gui {

namespace {

// Rows whose texts are kept: many screens of the tallest window.
constexpr std::size_t kCachedRows = 4096;

}  // namespace

SessionTableModel::SessionTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset makes views drop every index and row count. The cache is emptied inside it because its
// row numbers belong to the old table.
void SessionTableModel::SetTable(std::shared_ptr<const qm::DisplayTable> table, bool diagnosticColumns)
{
    beginResetModel();
    table_ = std::move(table);
    diagnosticColumns_ = diagnosticColumns;
    texts_.clear();
    endResetModel();
}

const qm::SessionRecord* SessionTableModel::RowAt(int row) const
{
    // Checks against RowsShown rather than rows.size(), so an aborted table's rows are never
    // handed out.
    if (row < 0 || static_cast<std::size_t>(row) >= RowsShown()) return nullptr;
    return &table_->rows[static_cast<std::size_t>(row)];
}

// On a miss with 4096 rows already cached, the whole cache is emptied before the new row is added,
// so asking for the 4097th distinct row leaves only that row cached. The returned reference lasts
// only until a later miss empties the cache.
const qm::RowTexts& SessionTableModel::TextsOf(std::size_t row) const
{
    if (const auto found = texts_.find(row); found != texts_.end()) return found->second;
    if (texts_.size() >= kCachedRows) texts_.clear();
    // In the build's names, view mode and columns: a column the build did not have stays
    // empty.
    return texts_.emplace(row, qm::DisplayColumnTexts(table_->rows[row], table_->CellContext())).first->second;
}

QString SessionTableModel::CellText(std::size_t row, int column) const
{
    const std::string_view cell = TextsOf(row).Cell(static_cast<std::size_t>(column));
    // Converted with an explicit length, so the view does not need a terminating null.
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

std::size_t SessionTableModel::RowsShown() const
{
    // An aborted build's rows are not a table.
    return table_ && !table_->aborted ? table_->rows.size() : 0;
}

int SessionTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return static_cast<int>(RowsShown());
}

int SessionTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return ShownColumnCount(diagnosticColumns_);
}

QVariant SessionTableModel::data(const QModelIndex& index, int role) const
{
    // Rows past RowsShown, including every row of an aborted table, give an empty value for every
    // role.
    if (!table_ || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= RowsShown()) return {};
    switch (role) {
    case Qt::DisplayRole: return CellText(row, index.column());
    case Qt::TextAlignmentRole:
        // The first column is left-aligned and all others right-aligned, the same as in
        // headerData.
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // The colour list may be shorter than the row list; rows without an entry keep the view's
        // default colours.
        if (row < table_->colours.size()) return RowBackground(table_->colours[row]);
        return {};
    case Qt::ForegroundRole:
        if (row < table_->colours.size()) return RowForeground(table_->colours[row]);
        return {};
    case Qt::ToolTipRole: {
        // The whole value, however narrow its column, then what a click does.
        const QString cell = CellText(row, index.column());
        // With an empty cell the tooltip is the click hint alone; otherwise the cell and the hint
        // are separated by a blank line.
        if (toolTip_.isEmpty()) return cell;
        return cell.isEmpty() ? toolTip_ : cell + QStringLiteral("\n\n") + toolTip_;
    }
    default:
        return {};
    }
}

QVariant SessionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers fall back to the base class; the panel hides them anyway.
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    // The titles follow the diagnostic flag, so a section past the shown columns gets no title.
    const auto titles = qm::DisplayColumnTitles(diagnosticColumns_);
    if (section < 0 || static_cast<std::size_t>(section) >= titles.size()) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(titles[static_cast<std::size_t>(section)]);
    if (role == Qt::TextAlignmentRole)
        return section == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags SessionTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QColor RowBackground(std::uint32_t colour)
{
    // Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                  static_cast<int>((colour >> 16) & 0xFFu));
}

QColor RowForeground(std::uint32_t colour)
{
    const QColor background = RowBackground(colour);
    // Perceived brightness, so a dark graph-line colour keeps its text readable.
    const int brightness = (background.red() * 299 + background.green() * 587 + background.blue() * 114) / 1000;
    return brightness < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

}  // namespace qm::gui
