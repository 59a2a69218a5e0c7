#pragma once
// The program's version as the web site writes it: the version number, the letter b and the
// build number ("2.24b170221"). Versions compare by their numbers, not by their text.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct ProgramVersion {
    std::string number;  // dotted decimal, "2.24"
    std::string build;   // decimal, "170221"

    std::string Text() const { return number + "b" + build; }
    bool operator==(const ProgramVersion&) const = default;
};

// This program's own version.
ProgramVersion CurrentProgramVersion();

// Reads a version at the start of text: "2.24b170221" or "2.24 b170221". Anything after it
// is ignored; no value when the start is not a version.
std::optional<ProgramVersion> ParseProgramVersion(std::string_view text);

// True when offered is a later version than current: number part by part, then the build.
bool IsNewerVersion(const ProgramVersion& offered, const ProgramVersion& current);

}  // namespace qm
