#pragma once
// The texts of an alert: names, subjects, status texts, the times taken from record file
// names, and the HTML bodies of the alert e-mails.

#include "alerts/ThresholdAlert.h"

#include <string>
#include <string_view>

namespace qm {

// The firewall as the record just loaded shows it.
struct FirewallIdentity {
    std::string name;
    std::string address;
    std::string model;
    std::string firmware;
    std::string build;
    std::string serial;

    bool operator==(const FirewallIdentity&) const = default;
};

// "Inbound bandwidth", "Outbound bandwidth", "Session".
const char* AlertName(AlertKind kind);

// "HH:MM:SS yyyy-mm-dd" from a record file name ending in yymmdd-HHMMSS and an extension;
// "unknown" for a path without that ending.
std::string RecordTimeText(std::string_view recordPath);

// The subject's and the body's "exceeded" or "dropped below" text.
std::string AlertStatusText(const AlertEpisode& episode);
// "[<alert text>] <profile> - <status>".
std::string AlertSubject(std::string_view alertText, std::string_view profileName, const AlertEpisode& episode);
std::string FilterMatchSubject(std::string_view alertText, std::string_view profileName);

// What the bodies show beside the alert itself.
struct AlertBodyFacts {
    FirewallIdentity identity;
    std::string versionText;
    std::string webSite;  // empty: no link
};

std::string AlertHtmlBody(const AlertEpisode& episode, const AlertBodyFacts& facts);
std::string FilterMatchHtmlBody(std::string_view description, std::string_view recordPath,
                                const AlertBodyFacts& facts);

// Text made safe inside HTML elements and attribute values.
std::string EscapeHtml(std::string_view text);
// One header line's worth of text: CR, LF and other control characters become blanks.
std::string SingleLine(std::string_view text);

}  // namespace qm
