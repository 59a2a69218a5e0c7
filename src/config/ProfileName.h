#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A profile name as stored: blanks at both ends removed.
std::string TrimProfileName(std::string_view name);

// Why a (trimmed) name cannot name a stored profile, in the user's words; no value when it
// can. Only letters, digits, blanks, ".", "-" and "_" are allowed, so a name can never
// carry a path separator or a control character into a file or section name.
std::optional<std::string> ProfileNameError(std::string_view name);

}  // namespace qm
