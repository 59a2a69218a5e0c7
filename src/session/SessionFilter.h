#pragma once
// The session filter: which sessions the table shows, how its rows are summarised and
// sorted, and whether a match pauses the display or raises a filter-match alert. Holds the
// record as the user edits and stores it, the text syntax of its fields with their
// validation, and the parsed form the display build matches a million sessions against.

#include "session/SessionRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct StartupFilterTexts;

inline constexpr std::size_t kMaxSummaryCodeLength = 3;
inline constexpr std::size_t kMaxSortFieldsLength = 11;

// Codes of the summary mode.
inline constexpr const char* kSummaryNone = "0";
inline constexpr const char* kSummaryDirectionAndService = "3*";

// View modes; the view also picks short or long port names.
inline constexpr std::int32_t kViewBasic = 0;
inline constexpr std::int32_t kViewAdvanced = 1;

// Sort column when there is no sort field.
inline constexpr std::int32_t kNoSortColumn = 1;

// The active filter as edited and stored, together with the three values kept beside it
// (sort column, order and view mode), which every profile loads and saves with it.
struct SessionFilterRecord {
    std::string srcIPFlt;      // address list: "10.0.0.0/8 192.168.1.5", "!10.1.1.1"
    std::string dstIPFlt;      // address list
    std::string dstSvcFlt;     // number list of destination (service) ports
    std::string ipProtFlt;     // number list of IP protocols
    std::string origIntFlt;    // direction: "0" inbound, "1" outbound, empty both
    std::string policyIDFlt;   // number list of policy IDs (FortiGate sessions only)
    std::string sourcePrtFlt;  // number list of source ports
    std::string summarise;     // summary code, at most kMaxSummaryCodeLength characters
    std::string sortFields;    // sort key codes, most significant first, at most kMaxSortFieldsLength
    bool pauseOnMatch = false;
    bool alertOnFilterMatchEnabled = false;
    std::int32_t sortColumn = 0;   // the first sort field's code value, kNoSortColumn without one
    bool sortAscending = true;
    std::int32_t viewMode = kViewBasic;

    bool operator==(const SessionFilterRecord&) const = default;
};

// The start-up filter: the configuration file's texts, summary and sort fields.
SessionFilterRecord StartupSessionFilter(const StartupFilterTexts& texts);

// ---- Text syntax -----------------------------------------------------------------------

// Labels naming the fields in validation messages.
inline constexpr const char* kLabelServicePort = "Service/Dest Port";
inline constexpr const char* kLabelSourcePort = "Source Port";
inline constexpr const char* kLabelProtocol = "IP Protocol";
inline constexpr const char* kLabelPolicyId = "Policy ID";
inline constexpr const char* kLabelSourceIP = "Source IP";
inline constexpr const char* kLabelDestinationIP = "Destination IP";
inline constexpr const char* kLabelDirection = "Direction";

// Largest number a port, protocol or policy term may hold.
inline constexpr std::uint32_t kMaxFilterNumber = 65535;

// Blanks removed at both ends, runs of blanks made one, "! " made "!", a lone "!" made
// empty.
std::string NormaliseFilterText(std::string_view text);

// Both validators normalise text in place (valid or not) and append one message per fault
// found, in the user's words, each naming the field's label and the offending term. An
// empty text is valid.
bool ValidateNumberList(std::string& text, std::string_view label, std::vector<std::string>& messages);
// Terms are an address, or an address and a mask ("10.0.0.0/255.0.0.0") or prefix length
// ("10.0.0.0/8", "2001:db8::/32"), separated by single blanks; IPv4 and IPv6 terms mix.
bool ValidateAddressList(std::string& text, std::string_view label, std::vector<std::string>& messages);
// Empty (both directions), "0" or "1"; text beginning with "-" also means both, as older
// configuration files write it. Trimmed in place.
bool ValidateDirection(std::string& text, std::vector<std::string>& messages);

// Validates every field the way a profile save does: the six lists in the order Service/Dest
// Port, Source IP, Source Port, Destination IP, IP Protocol, Policy ID, then the direction;
// stops at the first invalid field. Texts are normalised in place. Summary and sort fields
// are not checked here (stored values are read leniently).
bool ValidateSessionFilter(SessionFilterRecord& filter, std::vector<std::string>& messages);

// Summary modes, by their codes.
enum class SummaryMode {
    None,                 // "0", and any text that is no other code
    SourceIP,             // "1"
    DestinationIP,        // "2"
    ServicePort,          // "3"
    Protocol,             // "4"
    Direction,            // "5"
    PolicyId,             // "6"
    SourcePort,           // "7"
    DirectionAndService,  // "3*"
};

struct SummaryChoice {
    const char* code;
    const char* text;
    SummaryMode mode;
};

// The choices in the editor's list order ("No summary", "Direction", ...).
const std::array<SummaryChoice, 9>& SummaryChoices();
// Exactly "3*" is the special mode; otherwise the leading decimal value 1 to 7 picks its
// mode; anything else is no summary.
SummaryMode ReadSummaryCode(std::string_view code);
// Position of a code in SummaryChoices() under that reading.
std::size_t SummaryChoiceIndex(std::string_view code);
std::string_view SummaryCode(SummaryMode mode);

struct SortFieldChoice {
    char code;  // '0'..'9', 'a', 'b'
    const char* text;
};

// The sort fields in code order ("Direction", "Service/Destination Port", ...).
const std::array<SortFieldChoice, 12>& SortFieldChoices();
// Value of a sort code character ('0'..'9', 'a', 'b'); no value for any other character.
std::optional<std::int32_t> SortFieldValue(char code);
// The sort column stored beside sort fields: the first code's value, or kNoSortColumn.
std::int32_t SortColumnFor(std::string_view sortFields);

// For the command line: a summary code the reading above recognises exactly ("0".."7",
// "3*", or empty for none); otherwise a message.
std::optional<std::string> SummaryCodeError(std::string_view code);
// Sort fields of at most kMaxSortFieldsLength known codes; otherwise a message.
std::optional<std::string> SortFieldsError(std::string_view sortFields);

// ---- Parsed form -----------------------------------------------------------------------

// One address term; both in network byte order. A session address a matches when
// (a & mask) == (address & mask).
struct FilterIP {
    std::uint32_t address = 0;
    std::uint32_t mask = 0xFFFFFFFFu;
    bool operator==(const FilterIP&) const = default;
};

// One IPv6 term: the network (the address with the bits after the prefix cleared) and the
// prefix length. An IPv6 term never matches an IPv4 address, nor an IPv4 term an IPv6 one.
struct FilterIPv6 {
    IpAddress network;
    unsigned prefixLength = 128;
    bool operator==(const FilterIPv6&) const = default;
};

struct AddressFilterList {
    bool negated = false;
    std::vector<FilterIP> entries;          // IPv4 terms, in text order
    std::vector<FilterIPv6> ipv6Entries;    // IPv6 terms, in text order
    bool Restricts() const { return !entries.empty() || !ipv6Entries.empty(); }
    // An address not read, or "several", tests as 0.0.0.0, as its number always did.
    bool Contains(const IpAddress& address) const;
    bool Contains(std::uint32_t networkOrderAddress) const;
};

// Ports and protocols: a bit per possible value, so a lookup costs the same for any list.
struct NumberFilterList {
    bool negated = false;
    std::vector<std::uint32_t> entries;  // in text order, each at most kMaxFilterNumber
    bool Restricts() const { return !entries.empty(); }
    bool Contains(std::int64_t value) const;

    // Rebuilds the lookup from entries.
    void Index();

private:
    std::vector<std::uint64_t> bits_;  // (kMaxFilterNumber + 1) bits once indexed
};

struct ParsedSessionFilter {
    AddressFilterList srcIP;
    AddressFilterList dstIP;
    NumberFilterList dstPort;
    NumberFilterList srcPort;
    NumberFilterList protocol;
    NumberFilterList policyId;
    std::optional<std::int32_t> direction;  // no value: both directions
    // Source and destination lists name the same networks (in any order) with the same
    // negation: the list then names hosts that may be at either end of a session.
    bool sameAddressLists = false;

    // True when no field restricts anything.
    bool MatchesEverything() const;
};

struct SessionFilterParse {
    ParsedSessionFilter filter;
    std::vector<std::string> messages;  // empty when the filter is valid
    bool Ok() const { return messages.empty(); }
};

// Validates (on normalised copies) and parses the record's seven field texts. An invalid
// filter gives messages naming the field and term, and a filter that matches nothing is
// never produced from it.
SessionFilterParse ParseSessionFilterTexts(const SessionFilterRecord& filter);

// The same; on failure returns std::nullopt and, when error is given, all messages joined
// by newlines.
std::optional<ParsedSessionFilter> ParseSessionFilter(const SessionFilterRecord& filter, std::string* error);

// Whether a session passes the address, port, protocol, direction and policy lists. With the
// same address lists a session passes when either end is in the list, or, negated, when
// neither end is. Allocates nothing.
bool Matches(const ParsedSessionFilter& filter, const SessionRecord& session);

}  // namespace qm
