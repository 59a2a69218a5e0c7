#include "session/DisplaySort.h"

#include <algorithm>
#include <arpa/inet.h>
#include <numeric>
#include <vector>

namespace qm {

namespace {

std::uint64_t SignedOrder(std::int32_t value)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value) ^ 0x80000000u);
}

// Puts rows into the order given by the positions (order[i]: the row that goes to i), in
// place along the permutation's cycles: each record moves once, and a million-row table is
// never held twice.
void ApplyOrder(SessionList& list, const std::vector<std::uint32_t>& order)
{
    std::vector<bool> placed(list.size(), false);
    for (std::size_t start = 0; start < list.size(); ++start) {
        if (placed[start]) continue;
        SessionRecord first = list[start];
        std::size_t to = start;
        for (std::size_t from = order[to]; from != start; from = order[to]) {
            list[to] = list[from];
            placed[to] = true;
            to = from;
        }
        list[to] = first;
        placed[to] = true;
    }
}

}  // namespace

bool IsSortKey(char key)
{
    return (key >= '0' && key <= '9') || key == 'a' || key == 'b';
}

std::uint64_t SortKeyValue(const SessionRecord& row, char key)
{
    switch (key) {
    case '0': return SignedOrder(row.direction);
    case '1': return SignedOrder(row.dstPort);
    case '2': return SignedOrder(row.sessionCount);
    case '3': return ntohl(row.srcAddr);
    case '4': return SignedOrder(row.srcPort);
    case '5': return ntohl(row.dstAddr);
    case '6': return SignedOrder(row.protocol);
    case '7': return row.rateIn;
    case '8': return row.rateOut;
    case '9': return CumulativeIn(row);
    case 'a': return CumulativeOut(row);
    case 'b': return row.policyId;
    default: return 0;
    }
}

int CompareBySortKey(const SessionRecord& a, const SessionRecord& b, char key)
{
    const std::uint64_t x = SortKeyValue(a, key);
    const std::uint64_t y = SortKeyValue(b, key);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void SortSessions(SessionList& list, std::string_view keys, bool ascending, const DisplayProgressSink* progress)
{
    std::string usedKeys;
    for (const char key : keys)
        if (IsSortKey(key)) usedKeys.push_back(key);
    if (usedKeys.empty() || list.size() < 2) return;

    // Each row's key values side by side, so comparisons read one small block instead of
    // two scattered records. Descending order is ascending order of the complement.
    const std::size_t width = usedKeys.size();
    const std::uint64_t flip = ascending ? 0 : ~std::uint64_t{0};
    std::vector<std::uint64_t> values(list.size() * width);
    for (std::size_t row = 0; row < list.size(); ++row)
        for (std::size_t k = 0; k < width; ++k) values[row * width + k] = SortKeyValue(list[row], usedKeys[k]) ^ flip;

    std::vector<std::uint32_t> order(list.size());
    std::iota(order.begin(), order.end(), 0u);
    DisplayProgress posts(progress, "Sorting %d", 1000);
    std::int64_t comparisons = 0;
    // Ties broken by position make the unstable sort give the stable order.
    if (width == 1) {
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            posts.OnStep(++comparisons);
            return values[a] != values[b] ? values[a] < values[b] : a < b;
        });
    } else {
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            posts.OnStep(++comparisons);
            const std::uint64_t* x = &values[a * width];
            const std::uint64_t* y = &values[b * width];
            for (std::size_t k = 0; k < width; ++k)
                if (x[k] != y[k]) return x[k] < y[k];
            return a < b;
        });
    }
    ApplyOrder(list, order);
    posts.Finish();
}

}  // namespace qm
