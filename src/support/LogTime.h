#pragma once

#include <ctime>
#include <string>

namespace qm {

// "%d-%b-%y %H:%M:%S" in local time with English month names, whatever the locale:
// 09-Dec-26 14:03:05.
std::string FormatLogTime(std::time_t when);

}  // namespace qm
