#pragma once
// What a program that holds the operator's passwords does first: files it creates are its
// owner's alone (umask 077, so 0600 files in 0700 folders), and no core file or debugger
// attach can copy a password out of its memory (core size 0, not dumpable).

#include <filesystem>
#include <string>

namespace qm {

struct HardeningResult {
    bool ok = true;
    std::string problem;  // what could not be set, for the debug log
};

HardeningResult HardenProcess();

// True when a folder's mode lets others than its owner read or enter it.
bool OthersCanReadFolder(const std::filesystem::path& folder);

}  // namespace qm
