/*
 * Merges sessions that share a summary key into one row each, summing counts and byte fields with
 * saturation and marking fields that differ. SummariseSelection walks the selected positions once,
 * using a hash map to find each key's first row, and merges later rows into it. While merging,
 * MergeKeys numbers IPv6 addresses in the order they are met. If any were met, the keys are
 * recomputed afterwards with an AddressOrder, so the summary rows are sorted in address order.
 * SummariseSessions applies this to a whole list in place.
 */
#include "session/DisplaySummary.h"

#include "session/DisplaySort.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <vector>

namespace qm {

namespace {

// A sum that overflows is held at the int64 maximum, 2^63-1.
constexpr std::uint64_t kSaturatedSum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// One number per row whose order is the summary's sort order and whose equality is the
// summary's merge test.
std::uint64_t SummaryKey(const SessionRecord& row, SummaryMode mode, const AddressOrder& addresses)
{
    // Each mode uses the same key characters that SummarySortKeys returns, so the summary order is
    // the same as sorting by those keys.
    switch (mode) {
    case SummaryMode::SourceIP: return SortKeyValue(row, '3', addresses);
    case SummaryMode::DestinationIP: return SortKeyValue(row, '5', addresses);
    case SummaryMode::ServicePort: return SortKeyValue(row, '1');
    // SignedOrder values fit in 32 bits, so direction fills the high half and port the low half
    // without overlap, and rows order by direction first, then by port.
    case SummaryMode::DirectionAndService: return SortKeyValue(row, '0') << 32 | SortKeyValue(row, '1');
    case SummaryMode::Protocol: return SortKeyValue(row, '6');
    case SummaryMode::Direction: return SortKeyValue(row, '0');
    case SummaryMode::PolicyId: return SortKeyValue(row, 'b');
    case SummaryMode::SourcePort: return SortKeyValue(row, '4');
    case SummaryMode::None: break;
    }
    return 0;
}


// The summary key while rows are merged: an IPv6 address is numbered in the order it is
// met (2^32 and up), as merging needs only equal keys; the summary rows, few, are put in
// address order at the end.
class MergeKeys {
public:
    explicit MergeKeys(SummaryMode mode) : mode_(mode) {}

    std::uint64_t Of(const SessionRecord& row)
    {
        const IpAddress* address = mode_ == SummaryMode::SourceIP        ? &row.srcAddr
                                   : mode_ == SummaryMode::DestinationIP ? &row.dstAddr
                                                                         : nullptr;
        // IPv4 addresses and non-address modes need no numbering, so an empty AddressOrder is
        // enough for them.
        if (address == nullptr || !address->IsIPv6()) return SummaryKey(row, mode_, {});
        // try_emplace keeps an address's first id: the first distinct IPv6 address gets 2^32 and
        // the second 2^32+1, whenever they appear again.
        const auto [entry, added] = ids_.try_emplace(*address, static_cast<std::uint32_t>(ids_.size()));
        return (std::uint64_t{1} << 32) + entry->second;
    }
    // Once true, the keys are only ids in order of appearance and must be renumbered before
    // sorting.
    bool MetIPv6() const { return !ids_.empty(); }

private:
    struct Hash {
        std::size_t operator()(const IpAddress& address) const { return HashAddress(address); }
    };
    SummaryMode mode_;
    std::unordered_map<IpAddress, std::uint32_t, Hash> ids_;
};

}  // namespace

std::string_view SummarySortKeys(SummaryMode mode)
{
    switch (mode) {
    case SummaryMode::SourceIP: return "3";
    case SummaryMode::DestinationIP: return "5";
    case SummaryMode::ServicePort: return "1";
    case SummaryMode::DirectionAndService: return "01";
    case SummaryMode::Protocol: return "6";
    case SummaryMode::Direction: return "0";
    case SummaryMode::PolicyId: return "b";
    case SummaryMode::SourcePort: return "4";
    case SummaryMode::None: break;
    }
    return {};
}

bool SameSummaryKey(const SessionRecord& a, const SessionRecord& b, SummaryMode mode)
{
    if (mode == SummaryMode::None) return false;
    const std::array rows{a, b};
    // The order is made for just these two rows, so two IPv6 addresses give equal keys exactly
    // when they are equal.
    const AddressOrder addresses(rows, SummarySortKeys(mode));
    return SummaryKey(a, mode, addresses) == SummaryKey(b, mode, addresses);
}

std::uint64_t SummarySum(std::uint64_t a, std::uint64_t b)
{
    // Unsigned addition wraps around, so a sum smaller than a means an overflow: a = 2^64-10 and b
    // = 20 give 10, which becomes kSaturatedSum.
    const std::uint64_t sum = a + b;
    return sum < a ? kSaturatedSum : sum;
}

void MergeSessionInto(SessionRecord& summary, const SessionRecord& row)
{
    // Each merge adds one, whatever the merged row's own count, so a first row counting 3 plus two
    // merged rows gives 5.
    summary.sessionCount += 1;
    summary.rateIn = SummarySum(summary.rateIn, row.rateIn);
    summary.rateOut = SummarySum(summary.rateOut, row.rateOut);
    summary.bytesIn = SummarySum(summary.bytesIn, row.bytesIn);
    summary.bytesOut = SummarySum(summary.bytesOut, row.bytesOut);
    summary.baseIn = SummarySum(summary.baseIn, row.baseIn);
    summary.baseOut = SummarySum(summary.baseOut, row.baseOut);

    // Key fields are equal within a run, so only the other fields can differ.
    if (summary.srcAddr != row.srcAddr) summary.srcAddr = IpAddress::Several();
    if (summary.dstAddr != row.dstAddr) summary.dstAddr = IpAddress::Several();
    if (summary.dstPort != row.dstPort) summary.dstPort = kSeveralDstPorts;
    if (summary.protocol != row.protocol) summary.protocol = kSeveralProtocols;
    if (summary.direction != row.direction) summary.direction = kSeveralDirections;
    if (summary.policyId != row.policyId) summary.policyId = kSeveralPolicies;
    if (summary.srcPort != row.srcPort) summary.srcPort = kSeveralSrcPorts;
}

SessionList SummariseSelection(std::span<const SessionRecord> sessions, std::span<const std::uint32_t> selection,
                               SummaryMode mode, bool countFromOne, const DisplayProgressSink* progress)
{
    // One pass in list order merges each row into the first row of its key, exactly as the
    // walk over the stably sorted list would; only the summary rows are then sorted by key.
    // Linear in the rows, plus the sort of the (usually few) summary rows.
    DisplayProgress posts(progress, "Summarising %d", 1000);
    MergeKeys keys(mode);
    SessionList summary;
    std::vector<std::uint64_t> summaryKeys;
    std::unordered_map<std::uint64_t, std::uint32_t> rowOfKey;
    // Caching the last key skips the hash lookup when consecutive rows share a key.
    std::uint64_t lastKey = 0;
    std::uint32_t lastRow = 0;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        posts.OnStep(static_cast<std::int64_t>(i));
        const SessionRecord& row = sessions[selection[i]];
        const std::uint64_t key = keys.Of(row);
        // The empty check covers the first row, for which lastKey's initial 0 means nothing.
        if (summary.empty() || key != lastKey) {
            // A new key gets summary.size(), which is the index of the row about to be pushed.
            const auto [entry, added] = rowOfKey.try_emplace(key, static_cast<std::uint32_t>(summary.size()));
            lastKey = key;
            lastRow = entry->second;
            if (added) {
                summary.push_back(row);
                if (countFromOne) summary.back().sessionCount = 1;
                summaryKeys.push_back(key);
                continue;
            }
        }
        // This is reached both for a repeat of the last key and for an earlier key found in the
        // map.
        MergeSessionInto(summary[lastRow], row);
    }
    if (keys.MetIPv6()) {
        // IPv4 keys come out the same; IPv6 keys become 2^32 plus the address's rank among the
        // summary rows.
        const AddressOrder addresses(summary, SummarySortKeys(mode));
        for (std::size_t i = 0; i < summary.size(); ++i) summaryKeys[i] = SummaryKey(summary[i], mode, addresses);
    }

    std::vector<std::uint32_t> order(summary.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // There is one key per summary row and the keys are distinct, so the result does not depend on
    // the sort being stable.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return summaryKeys[a] < summaryKeys[b]; });
    SessionList sorted;
    sorted.reserve(summary.size());
    for (const std::uint32_t index : order) sorted.push_back(summary[index]);
    posts.Finish();
    return sorted;
}

void SummariseSessions(SessionList& list, SummaryMode mode, const DisplayProgressSink* progress)
{
    // With no mode or an empty list, the list is left as it is.
    if (mode == SummaryMode::None || list.empty()) return;
    std::vector<std::uint32_t> everyRow(list.size());
    for (std::size_t i = 0; i < everyRow.size(); ++i) everyRow[i] = static_cast<std::uint32_t>(i);
    // countFromOne is false here, so each summary row keeps its first row's own count and adds one
    // per merged row.
    SessionList summary = SummariseSelection(list, everyRow, mode, false, progress);
    list.swap(summary);
}

void SummariseSessions(SessionList& list, std::string_view code, const DisplayProgressSink* progress)
{
    // The mode is whatever ReadSummaryCode makes of the code.
    SummariseSessions(list, ReadSummaryCode(code), progress);
}

}  // namespace qm
