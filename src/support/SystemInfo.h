#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

// The name servers the resolver asks, from its configuration file ("nameserver" lines); empty
// when none is set or the file cannot be read, and mail to a host name cannot then work.
std::vector<std::string> DnsServers(const std::filesystem::path& resolverFile = "/etc/resolv.conf");
// The servers joined by ", " for the log.
std::string DnsServersText(const std::vector<std::string>& servers);

}  // namespace qm
