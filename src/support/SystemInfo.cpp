/*
 * Gathers start-up facts for the log: the kernel version and system name from uname, and the name
 * servers listed in a resolver configuration file, joined into one line. On failure each reader
 * returns its defaults or an empty list instead of an error.
 */
#include "support/SystemInfo.h"

#include "support/Numbers.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>
#include <string_view>

namespace qm {

OsVersion CurrentOsVersion()
{
    OsVersion version;
    utsname names{};
    // If uname fails, the zero version with empty text is returned.
    if (::uname(&names) != 0) return version;
    const std::string_view release = names.release;
    // LeadingInt32 stops at the first non-digit, so a release such as "5.15.0-91" gives major 5,
    // and the text after the first dot gives minor 15.
    version.major = LeadingInt32(release);
    const auto dot = release.find('.');
    if (dot != std::string_view::npos) version.minor = LeadingInt32(release.substr(dot + 1));
    version.text = std::string(names.sysname) + " " + names.release;
    return version;
}

std::vector<std::string> DnsServers(const std::filesystem::path& resolverFile)
{
    std::vector<std::string> servers;
    std::ifstream file(resolverFile);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string keyword;
        std::string address;
        // A line needs at least two words with "nameserver" first; other keywords and blank lines
        // are skipped, and any words after the address are ignored.
        if (words >> keyword >> address && keyword == "nameserver") servers.push_back(address);
    }
    return servers;
}

std::string DnsServersText(const std::vector<std::string>& servers)
{
    std::string text;
    for (const std::string& server : servers) text += (text.empty() ? "" : ", ") + server;
    return text;
}

}  // namespace qm
