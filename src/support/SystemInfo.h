#pragma once

#include <string>

namespace qm {

// The facts of the "OS Version: %d.%d %s %d" start-up line: kernel major and minor
// version, the system's name and release text, and the product type (1, a workstation).
struct OsVersion {
    int major = 0;
    int minor = 0;
    std::string text;
    int productType = 1;
};

OsVersion CurrentOsVersion();

}  // namespace qm
