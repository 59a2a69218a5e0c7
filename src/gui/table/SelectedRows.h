#pragma once
// The rows the user selected in the session table: kept selected across refreshes while
// their sessions are still listed, and copied as tab-separated text with the header.

#include "session/SessionRecord.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

class QAbstractItemModel;

namespace qm::gui {

// What identifies a row from one refresh to the next: its addresses, ports, protocol,
// direction and policy (with the markers of a summarised row), and for a single session
// its key.
struct RowKey {
    IpAddress srcAddr;
    IpAddress dstAddr;
    std::int32_t srcPort = 0;
    std::int32_t dstPort = 0;
    std::int32_t protocol = 0;
    std::int32_t direction = 0;
    std::uint32_t policyId = 0;
    std::uint32_t sessionKey = 0;  // 0 for a summarised row, whose first session changes
    bool several = false;          // a summarised row

    bool operator==(const RowKey&) const = default;
};

struct RowKeyHash {
    std::size_t operator()(const RowKey& key) const;
};

using RowKeySet = std::unordered_set<RowKey, RowKeyHash>;

RowKey KeyOfRow(const SessionRecord& row);

// The rows (ascending) of a table of rowCount rows, read through rowAt, that hold one of
// keys. The rows in hints (where the keys were before) are looked at first; the search
// ends once every key was found.
std::vector<int> RowsWithKeys(const RowKeySet& keys, int rowCount,
                              const std::function<const SessionRecord*(int)>& rowAt,
                              const std::vector<int>& hints);

// The header and the given rows (ascending) as the model shows them: one line each, cells
// separated by tabs, tabs and line breaks inside a cell made blanks.
QString RowsAsTabSeparatedText(const QAbstractItemModel& model, const std::vector<int>& rows);

}  // namespace qm::gui
