#pragma once
// Addresses on the product web site. The site is a setting: a host with optional port and
// folder, with or without "http://" or "https://". Every value placed in an address is
// percent-encoded, so event texts cannot change the request.

#include "alerts/ProgramVersion.h"

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The event text that asks for the update check instead of a report.
inline constexpr const char* kVersionCheckEvent = "VersionCheck.htm";

// The site as a base address without a trailing "/", or no value (and error) when it is
// not a usable http or https address.
std::optional<std::string> WebSiteBase(std::string_view productWebSite, std::string* error);

// Letters, digits, "-._~" and "=" stay; every other byte becomes %XX.
std::string PercentEncode(std::string_view text);

// What goes into the path of every event report besides the event itself.
struct EventReportOrigin {
    ProgramVersion version;
    std::string status;         // "live", or "offline" when the offline switch is set
    std::string processIdText;  // the connection profile's process identifier; empty offline
};

// base/version=<number>b<build>/<status>/PID<pid>/<event>
std::string EventReportAddress(const std::string& base, const EventReportOrigin& origin, std::string_view event);

// base/VersionCheck.htm
std::string VersionPageAddress(const std::string& base);

// The page "Check for Updates Online" opens in the browser; empty when no site is set.
std::string VersionCheckBrowserAddress(std::string_view productWebSite, const ProgramVersion& version);

}  // namespace qm
