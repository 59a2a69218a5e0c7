/*
 * Trims and validates profile names. ProfileNameError rejects an empty name, any byte outside a
 * small ASCII set, and a name made only of dots, giving one of two user messages.
 */
#include "config/ProfileName.h"

#include "support/Numbers.h"

#include <algorithm>

namespace qm {

std::string TrimProfileName(std::string_view name)
{
    return std::string(TrimBlanks(name));
}

std::optional<std::string> ProfileNameError(std::string_view name)
{
    // Tested first because std::all_of over an empty range would pass.
    if (name.empty()) return "Profile name cannot be blank";
    // Checked byte by byte, so any non-ASCII byte fails.
    const bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
               c == '-' || c == '_';
    });
    // A name of dots alone would be a folder reference in record paths.
    const bool onlyDots = name.find_first_not_of('.') == std::string_view::npos;
    if (!allowed || onlyDots) return "Profile name can only be alphanumeric characters, <space>, _ and -";
    return std::nullopt;
}

}  // namespace qm
