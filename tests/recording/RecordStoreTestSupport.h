#pragma once
// Helpers for the record store tests: a fixed time zone, local times by their fields, and
// record files made by name instead of by waiting for the clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/ScratchFolder.h"
#include "testsupport/TimeMoments.h"

namespace qm::testing {

// Central European time with its summer time, as a POSIX rule (no zone database needed):
// on 25 October 2026 the clocks go back from 03:00 to 02:00.
inline constexpr const char* kZoneWithSummerTime = "CET-1CEST,M3.5.0,M10.5.0/3";

// Creates the file (and its folders) with some content.
inline void TouchFile(const std::filesystem::path& file, const std::string& content = "record")
{
    std::filesystem::create_directories(file.parent_path());
    WriteWholeFile(file, content);
}

// The path below root as text with "/" separators.
inline std::string RelativeText(const std::filesystem::path& path, const std::filesystem::path& root)
{
    if (path.empty()) return {};
    return path.lexically_relative(root).generic_string();
}

}  // namespace qm::testing
