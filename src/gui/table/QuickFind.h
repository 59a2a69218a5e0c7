#pragma once
// The quick-find box above the session table: what a typed address, network, port or
// service name becomes in the session filter. Addresses and networks are looked for at
// either end of a session (the source and destination lists name the same hosts); port
// numbers and service names become the service port list.

#include "config/DisplayTables.h"
#include "session/SessionFilter.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::gui {

// What one find put into the filter.
struct QuickFindTerms {
    std::string addresses;  // address list for both ends; empty: none
    std::string ports;      // service port list; empty: none

    bool Empty() const { return addresses.empty() && ports.empty(); }
    bool operator==(const QuickFindTerms&) const = default;
};

struct QuickFindParse {
    QuickFindTerms terms;
    std::string error;  // for the user; empty when the text was understood
    bool Ok() const { return error.empty(); }
};

// Blank-separated addresses ("172.16.1.21", "10.0.0.0/8") and port numbers, in any mix; an
// address followed by a service name ("10.1.1.1 https"): both; an address followed by
// anything else, as the table shows a named address ("172.16.1.21 ftp-server"): the
// address; otherwise the whole text as a service name: a port whose short name is the text (letter
// case ignored), else every port whose long or short name contains it ("web": 80, 443,
// 8080, 8443). Empty text gives empty terms.
QuickFindParse ParseQuickFind(std::string_view text, const std::vector<SPortText>& ports);

// The filter with the terms in place: both address lists and/or the service port list.
SessionFilterRecord WithQuickFind(SessionFilterRecord filter, const QuickFindTerms& terms);
// The filter without terms an earlier find put there (fields since changed stay).
SessionFilterRecord WithoutQuickFind(SessionFilterRecord filter, const QuickFindTerms& terms);

}  // namespace qm::gui
