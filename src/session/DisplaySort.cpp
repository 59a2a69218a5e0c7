#include "session/DisplaySort.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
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

bool IsAddressKey(char key)
{
    return key == '3' || key == '5';
}

// An address compared without an order made for it: IPv4 ones (and none, and several) by
// value, before IPv6 ones by their bytes.
int CompareAddresses(const IpAddress& a, const IpAddress& b)
{
    if (a.IsIPv6() != b.IsIPv6()) return a.IsIPv6() ? 1 : -1;
    if (a.IsIPv6()) return std::memcmp(a.Bytes().data(), b.Bytes().data(), IpAddress::kIPv6Bytes);
    const std::uint32_t x = ntohl(a.IPv4Bytes());
    const std::uint32_t y = ntohl(b.IPv4Bytes());
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

AddressOrder::AddressOrder(std::span<const SessionRecord> rows, std::string_view keys)
{
    const bool source = keys.find('3') != std::string_view::npos;
    const bool destination = keys.find('5') != std::string_view::npos;
    if (!source && !destination) return;
    for (const SessionRecord& row : rows) {
        if (source && row.srcAddr.IsIPv6()) ipv6_.push_back(row.srcAddr);
        if (destination && row.dstAddr.IsIPv6()) ipv6_.push_back(row.dstAddr);
    }
    std::sort(ipv6_.begin(), ipv6_.end());
    ipv6_.erase(std::unique(ipv6_.begin(), ipv6_.end()), ipv6_.end());
}

std::uint64_t AddressOrder::Value(const IpAddress& address) const
{
    if (!address.IsIPv6()) return ntohl(address.IPv4Bytes());
    const auto at = std::lower_bound(ipv6_.begin(), ipv6_.end(), address);
    return (std::uint64_t{1} << 32) + static_cast<std::uint64_t>(at - ipv6_.begin());
}

bool IsSortKey(char key)
{
    return (key >= '0' && key <= '9') || key == 'a' || key == 'b';
}

std::uint64_t SortKeyValue(const SessionRecord& row, char key, const AddressOrder& addresses)
{
    switch (key) {
    case '0': return SignedOrder(row.direction);
    case '1': return SignedOrder(row.dstPort);
    case '2': return SignedOrder(row.sessionCount);
    case '3': return addresses.Value(row.srcAddr);
    case '4': return SignedOrder(row.srcPort);
    case '5': return addresses.Value(row.dstAddr);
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
    if (key == '3') return CompareAddresses(a.srcAddr, b.srcAddr);
    if (key == '5') return CompareAddresses(a.dstAddr, b.dstAddr);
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
    bool ipv6 = false;
    for (std::size_t row = 0; row < list.size(); ++row) {
        for (std::size_t k = 0; k < width; ++k) {
            const char key = usedKeys[k];
            if (key == '3' || key == '5') ipv6 |= (key == '3' ? list[row].srcAddr : list[row].dstAddr).IsIPv6();
            values[row * width + k] = SortKeyValue(list[row], key) ^ flip;
        }
    }
    // IPv6 addresses need their order among the list's ones: made only for a list that has them.
    if (ipv6) {
        const AddressOrder addresses(list, usedKeys);
        for (std::size_t row = 0; row < list.size(); ++row)
            for (std::size_t k = 0; k < width; ++k)
                if (IsAddressKey(usedKeys[k])) values[row * width + k] = SortKeyValue(list[row], usedKeys[k], addresses) ^ flip;
    }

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
