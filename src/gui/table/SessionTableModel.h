#pragma once
// The session table as a Qt model over one built display table: rows and colours are read
// from the shared table in place, never copied into items, so a table of a million rows is
// swapped in at once. A row's cell texts are written the first time it is asked for (a row
// drawn, measured or copied) and kept for the rows asked for lately, until the next table.

#include "session/DisplayBuild.h"
#include "session/DisplayColumns.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace qm::gui {

class SessionTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit SessionTableModel(QObject* parent = nullptr);

    // Replaces the whole table (null: empty) and the column set (12, or 15 with the
    // diagnostic columns).
    void SetTable(std::shared_ptr<const qm::DisplayTable> table, bool diagnosticColumns);
    const std::shared_ptr<const qm::DisplayTable>& Table() const { return table_; }
    bool DiagnosticColumns() const { return diagnosticColumns_; }
    // The display row behind a table row; null when there is none.
    const qm::SessionRecord* RowAt(int row) const;
    // Shown over every cell, after the cell's whole value.
    void SetToolTip(QString toolTip) { toolTip_ = std::move(toolTip); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::size_t RowsShown() const;
    QString CellText(std::size_t row, int column) const;
    // The row's texts, written now or taken from the cache.
    const qm::RowTexts& TextsOf(std::size_t row) const;

    std::shared_ptr<const qm::DisplayTable> table_;
    bool diagnosticColumns_ = false;
    QString toolTip_;
    // The texts of the rows asked for lately; emptied with every new table or column set,
    // and when it holds more rows than a few screens show, so it stays small however far
    // the user scrolls.
    mutable std::unordered_map<std::size_t, qm::RowTexts> texts_;
};

// A row colour 0x00BBGGRR as red, green and blue.
QColor RowBackground(std::uint32_t colour);
// Black on light rows, white on dark ones.
QColor RowForeground(std::uint32_t colour);

}  // namespace qm::gui
