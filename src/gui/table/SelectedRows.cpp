/*
 * Keeps the session table's selection across refreshes and copies selected rows as text. KeyOfRow
 * reduces a displayed record to a RowKey, and RowKeyHash lets those keys sit in a RowKeySet.
 * RowsWithKeys then finds where the saved keys are in a new table, trying the old positions first.
 * RowsAsTabSeparatedText reads the header and cells back through the Qt model, so the copy matches
 * what the view shows.
 */
#include "gui/table/SelectedRows.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace qm::gui {

namespace {

// Each tab, line feed and carriage return becomes a blank, so a cell can never break the
// tab-separated layout. For example, "a\tb" becomes "a b"; the length stays the same.
QString CellText(QString text)
{
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    return text;
}

}  // namespace

// Folds the fields, in a fixed order, into a 64-bit running value: each step XORs in the field
// plus a constant and shifted copies of the hash so far. Every field that the defaulted operator==
// compares is mixed in, so equal keys always hash equally.
std::size_t RowKeyHash::operator()(const RowKey& key) const
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](std::uint64_t value) {
        hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    };
    mix(HashAddress(key.srcAddr));
    mix(HashAddress(key.dstAddr));
    mix(static_cast<std::uint32_t>(key.srcPort));
    mix(static_cast<std::uint32_t>(key.dstPort));
    mix(static_cast<std::uint32_t>(key.protocol));
    mix(static_cast<std::uint32_t>(key.direction));
    mix(key.policyId);
    mix(key.sessionKey);
    mix(key.several ? 1 : 0);
    return static_cast<std::size_t>(hash);
}

RowKey KeyOfRow(const SessionRecord& row)
{
    RowKey key;
    key.srcAddr = row.srcAddr;
    key.dstAddr = row.dstAddr;
    key.srcPort = row.srcPort;
    key.dstPort = row.dstPort;
    key.protocol = row.protocol;
    key.direction = row.direction;
    key.policyId = row.policyId;
    // A row with a sessionCount above 1 is keyed without its sessionKey, so it keeps matching from
    // one refresh to the next while its first session changes. A count of 0 or 1 keeps the
    // session's own key.
    key.several = row.sessionCount > 1;
    key.sessionKey = key.several ? 0 : row.sessionKey;
    return key;
}

// Works on a copy of keys and erases each key once it is found. So each key gives at most one row,
// even when several rows share it, and both passes stop as soon as no key is missing.
std::vector<int> RowsWithKeys(const RowKeySet& keys, int rowCount,
                              const std::function<const SessionRecord*(int)>& rowAt,
                              const std::vector<int>& hints)
{
    std::vector<int> found;
    if (keys.empty()) return found;
    RowKeySet missing = keys;
    std::vector<int> hinted = hints;
    // Sorted so that the full scan can skip hinted rows by binary search instead of looking at
    // them twice.
    std::sort(hinted.begin(), hinted.end());
    const auto look = [&](int row) {
        const SessionRecord* record = rowAt(row);
        if (record == nullptr) return;
        const auto key = missing.find(KeyOfRow(*record));
        if (key == missing.end()) return;
        missing.erase(key);
        found.push_back(row);
    };
    // Hints outside 0..rowCount-1 are skipped. Example: keys {A,B}, hints {7,2}, rowCount 5: row 2
    // is checked first and 7 is dropped. Rows 0, 1, 3 and 4 are then scanned until B is found.
    for (const int row : hinted)
        if (row >= 0 && row < rowCount && !missing.empty()) look(row);
    for (int row = 0; row < rowCount && !missing.empty(); ++row)
        if (!std::binary_search(hinted.begin(), hinted.end(), row)) look(row);
    // The hint order can leave found out of order, so it is sorted ascending, as callers expect,
    // with any repeated row removed.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// The first line is the model's horizontal DisplayRole header. Each following line is one entry of
// rows, in the order given, covering every column the model reports.
QString RowsAsTabSeparatedText(const QAbstractItemModel& model, const std::vector<int>& rows)
{
    QString text;
    const int columns = model.columnCount();
    // Writes one line: the cells joined by tabs, with no tab after the last cell, then a newline.
    const auto appendLine = [&](const std::function<QString(int)>& cell) {
        for (int column = 0; column < columns; ++column) {
            if (column > 0) text += QLatin1Char('\t');
            text += CellText(cell(column));
        }
        text += QLatin1Char('\n');
    };
    appendLine([&](int column) { return model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(); });
    for (const int row : rows)
        appendLine([&](int column) { return model.data(model.index(row, column), Qt::DisplayRole).toString(); });
    return text;
}

}  // namespace qm::gui
