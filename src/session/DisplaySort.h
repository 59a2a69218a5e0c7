#pragma once
// Sorting the session table by up to eleven key characters, the first the most significant.
// The order is exactly that of one stable sort per key, from the last key to the first, done
// as a single stable sort with a composite comparison.

#include "session/CUnitData.h"
#include "session/DisplayProgress.h"
#include "session/SessionRecord.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

// Addresses as numbers in their sort order: an IPv4 address its value in host byte order
// (an address not read, or several, 0 as ever), an IPv6 address 2^32 plus its rank among the
// IPv6 addresses of the rows the order was made for, so IPv6 rows follow the IPv4 ones in
// address order and two numbers are equal exactly when their addresses are.
class AddressOrder {
public:
    AddressOrder() = default;  // for rows without an IPv6 address
    // The order of the source ("3") and destination ("5") addresses of rows, for those of the
    // keys that are address keys.
    AddressOrder(std::span<const SessionRecord> rows, std::string_view keys);

    std::uint64_t Value(const IpAddress& address) const;

private:
    std::vector<IpAddress> ipv6_;  // sorted, each once
};

// Key characters: "0" direction, "1" destination port, "2" sessions, "3" source address,
// "4" source port, "5" destination address, "6" protocol, "7" in bytes/s, "8" out bytes/s,
// "9" cumulative in, "a" cumulative out, "b" policy ID. Any other character sorts nothing.
bool IsSortKey(char key);

// The row's value for a key as an unsigned number whose order is the key's order: signed
// fields are offset, addresses numbered by addresses (which must have been made for a list
// holding the row when it holds an IPv6 address). 0 for a character that is no key.
std::uint64_t SortKeyValue(const SessionRecord& row, char key, const AddressOrder& addresses = {});

// <0, 0 or >0 as a sorts before, with or after b by that one key, ascending.
int CompareBySortKey(const SessionRecord& a, const SessionRecord& b, char key);

// Stable: rows equal in every key keep their order. ascending false sorts every key
// descending (equal rows still keep their order). Posts "Sorting %d" (comparisons ÷ 1000)
// and finally "" when a sink is given.
void SortSessions(SessionList& list, std::string_view keys, bool ascending,
                  const DisplayProgressSink* progress = nullptr);

}  // namespace qm
