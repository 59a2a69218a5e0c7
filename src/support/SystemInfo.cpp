#include "support/SystemInfo.h"

#include "support/Numbers.h"

#include <sys/utsname.h>

#include <string_view>

namespace qm {

OsVersion CurrentOsVersion()
{
    OsVersion version;
    utsname names{};
    if (::uname(&names) != 0) return version;
    const std::string_view release = names.release;
    version.major = LeadingInt32(release);
    const auto dot = release.find('.');
    if (dot != std::string_view::npos) version.minor = LeadingInt32(release.substr(dot + 1));
    version.text = std::string(names.sysname) + " " + names.release;
    return version;
}

}  // namespace qm
