#pragma once
// Counts and rates as the session table and the CSV export show them.

#include <cstdint>
#include <string>

namespace qm {

// The number in decimal with its digits grouped by three from the right and a "," between
// the groups ("1,200,000"). The separator is fixed, not the user's locale, so exported
// files read the same everywhere.
std::string WithThousandsSeparators(std::uint64_t value);

}  // namespace qm
