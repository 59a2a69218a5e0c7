#include "session/CiscoConnectionLine.h"

#include "session/AddressNameResolver.h"
#include "session/TextScan.h"
#include "support/HarrowUtils.h"

#include <algorithm>
#include <string>
#include <utility>

namespace qm {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::int32_t kFtpControlPort = 21;
constexpr std::int32_t kIcmpShownPort = 8;
constexpr std::size_t kV8FlagsWordLimit = 39;
constexpr std::string_view kNpIdentity = "NP Identity ";

struct ProtocolWord {
    std::string_view keyword;
    std::int32_t protocol;
    bool version8Only;
};

// Each followed by a blank or a tab.
constexpr ProtocolWord kProtocolWords[] = {
    {"TCP", kProtocolTcp, false}, {"UDP", kProtocolUdp, false}, {"ICMP", kProtocolIcmp, false},
    {"ESP", kProtocolEsp, true},  {"GRE", kProtocolGre, true},
};

// A tab separates words as a blank does: the version 8 line is read as it stands, and
// where a unit pads a column with more blanks the reading skips blanks, or looks for the
// next ":", "/" or "(" anyway.

// The text after the next blank; empty (at the text's end) when there is none.
std::string_view AfterNextBlank(std::string_view text)
{
    const std::size_t blank = FindBlank(text);
    return text.substr(blank == npos ? text.size() : blank + 1);
}

// The text after the protocol word and its blank.
std::string_view AfterProtocolWord(std::string_view line)
{
    return AfterNextBlank(line);
}

// The text up to the next blank.
std::string_view WordAt(std::string_view text)
{
    return text.substr(0, FindBlank(text));
}

// An address word and the address it gave: a mapped address without translation repeats
// the real one beside it, and is then not read a second time.
struct StoredAddress {
    std::string_view word;
    IpAddress address;
};

// Stores an address word: an IPv4 or IPv6 address (an IPv6 one may stand in brackets) is
// itself, any other word is looked up among the configuration's names (configured names
// cannot look like addresses). A word that is neither marks the line malformed: no address
// is ever made up for it. An empty word leaves no address.
StoredAddress StoreAddress(std::string_view word, const AddressNameResolver* names, IpAddress& address,
                           CiscoLineOutcome& outcome)
{
    if (word.empty()) return {};  // a line without the address leaves none
    // Nearly every word is a dotted quad, read here without the general reading's detours.
    if (std::uint32_t ipv4 = 0; ParseIPv4(word, ipv4)) {
        address = IpAddress::FromIPv4(ipv4);
        return {word, address};
    }
    if (const std::optional<IpAddress> parsed = ParseIpAddress(WithoutBrackets(word))) {
        address = *parsed;
        return {word, address};
    }
    if (names != nullptr) {
        if (const std::optional<IpAddress> configured = names->LookupFirewallAddressTable(word)) {
            address = *configured;
            return {word, address};
        }
    }
    outcome.addressUnreadable = true;
    return {};
}

// StoreAddress, taking the address of an equal word stored before on the line, or of the
// word a line before stored at this place (recent, when given).
void StoreAddressLike(std::string_view word, const StoredAddress& before, const AddressNameResolver* names,
                      IpAddress& address, CiscoLineOutcome& outcome, RecentAddressWord* recent)
{
    if (!before.word.empty() && word == before.word) {
        address = before.address;
        return;
    }
    if (recent != nullptr && recent->Gives(word, address)) return;
    const StoredAddress stored = StoreAddress(word, names, address, outcome);
    if (recent != nullptr && !stored.word.empty()) recent->Keep(stored.word, stored.address);
}

// An endpoint word of the older format, "address:port" ("10.1.1.5:1026"): the address up
// to the first "(" or ":", the port after the ":". An IPv6 address is split from its port
// at the last ":", bracketed or bare ("[2001:db8::5]:443", "2001:db8::5:443"); a bare one
// that is no address that way is taken whole, without a port.
struct OlderEndpoint {
    std::string_view address;
    std::string_view port;
    bool hasPort = false;
};

OlderEndpoint SplitOlderEndpoint(std::string_view word)
{
    if (LooksLikeIPv6(word)) {
        const AddressAndPort split = SplitAtLastColon(word);
        const std::string_view address = split.address.substr(0, FindChar(split.address, '('));
        if (!split.hasPort || ParseIpAddress(address) || !ParseIpAddress(word)) return {address, split.port, split.hasPort};
        return {word, {}, false};
    }
    const std::size_t colon = FindChar(word, ':');
    if (colon == npos) return {word, {}, false};
    return {word.substr(0, std::min(colon, FindChar(word, '('))), word.substr(colon + 1), true};
}

// The connection's one byte total, when its keyword was found: what follows it, or the
// mark that it could not be read.
void ReadByteTotal(std::string_view count, SessionRecord& record, CiscoLineOutcome& outcome)
{
    if (ReadCount(count, record.bytesOut)) {
        record.countsUnread = 0;
        return;
    }
    record.countsUnread = kOutCountUnread;
    outcome.countNotANumber = true;
}

// A port field; one outside 0 to 65535 marks the line malformed.
std::int32_t PortAt(std::string_view text, CiscoLineOutcome& outcome)
{
    std::int32_t port = 0;
    if (!ReadPort(text, port)) outcome.portOutOfRange = true;
    return port;
}

void NoteFtpControlPort(std::int32_t port, SessionRecord& record)
{
    if (port == kFtpControlPort) record.sessionKey = 1;
}

// Until the flags say otherwise a connection is outbound and its one byte total is sent.
void SetOutboundDefaults(SessionRecord& record)
{
    record.inIfIndex = 1;
    record.direction = kDirectionOutbound;
    record.outIfIndex = 0;
}

bool IsAddressPortWord(std::string_view word)
{
    if (LooksLikeIPv6(word)) {
        const AddressAndPort split = SplitAtLastColon(word);
        return split.hasPort && !split.address.empty() && !split.port.empty();
    }
    const std::size_t colon = FindChar(word, ':');
    return colon != npos && colon > 0 && colon + 1 < word.size();
}

// Words of a line separated by single blanks.
class WordCursor {
public:
    explicit WordCursor(std::string_view text) : rest_(text) {}

    bool AtEnd() const { return rest_.empty(); }

    std::string_view Next()
    {
        const std::size_t blank = FindChar(rest_, ' ');
        const std::string_view word = rest_.substr(0, blank);
        rest_ = rest_.substr(blank == npos ? rest_.size() : blank + 1);
        return word;
    }

    bool Skip(std::string_view text)
    {
        if (!rest_.starts_with(text)) return false;
        rest_.remove_prefix(text.size());
        return true;
    }

private:
    std::string_view rest_;
};

// A "(" before the next "/" of text introduces a mapped address and port; real is what the
// endpoint's own address word gave.
bool ParseMappedEndpoint(std::string_view text, bool icmp, const StoredAddress& real, const AddressNameResolver* names,
                         IpAddress& mappedAddress, std::int32_t& mappedPort, std::string_view& after,
                         CiscoLineOutcome& outcome, RecentAddressWord* recent)
{
    // The first "(" must come before the first "/": one scan for either, then one for the "/".
    const std::size_t open = FindEither(text, '(', '/');
    if (open == npos || text[open] != '(') return false;
    const std::size_t afterOpen = FindChar(text.substr(open + 1), '/');
    if (afterOpen == npos) return false;
    const std::size_t slash = open + 1 + afterOpen;
    StoreAddressLike(text.substr(open + 1, slash - open - 1), real, names, mappedAddress, outcome, recent);
    const std::int32_t port = PortAt(text.substr(slash + 1), outcome);
    mappedPort = icmp ? kIcmpShownPort : port;
    after = text.substr(open);
    return true;
}

}  // namespace

std::int32_t CiscoConnectionProtocol(std::string_view line, bool version8)
{
    for (const ProtocolWord& word : kProtocolWords) {
        if (word.version8Only && !version8) continue;
        const std::size_t length = word.keyword.size();
        if (line.size() > length && line.starts_with(word.keyword) && (line[length] == ' ' || line[length] == '\t'))
            return word.protocol;
    }
    return 0;
}

bool IsWellFormedOlderConnectionLine(std::string_view line, std::int32_t protocol)
{
    const bool icmp = protocol == kProtocolIcmp;
    WordCursor words(AfterProtocolWord(line));
    if (words.Next().empty()) return false;                 // interface
    if (!IsAddressPortWord(words.Next())) return false;
    words.Skip(kNpIdentity);
    if (words.Next().empty()) return false;                 // interface
    if (!IsAddressPortWord(words.Next())) return false;
    if (words.Next() != "idle" || words.Next().empty()) return false;
    if (words.AtEnd()) return icmp;
    std::string_view word = words.Next();
    if (word == "bytes" || word == "Bytes") {
        if (words.Next().empty()) return false;
        if (words.AtEnd()) return icmp;
        word = words.Next();
    }
    return word == "flags" || word == "FLAGS";
}

bool ApplyCiscoFlags(std::string_view flagsText, SessionRecord& record)
{
    // The few flags that matter, found in one pass over the flags word.
    bool inbound = false;
    bool related = false;
    bool incomplete = false;
    for (const char flag : flagsText) {
        inbound |= flag == 'B';
        related |= flag == 'E' || flag == 'P';
        incomplete |= flag == 'i';
    }
    if (inbound) {
        // Opened from the outside: the outside endpoint is the source and the whole byte
        // total counts as received.
        std::swap(record.srcAddr, record.dstAddr);
        std::swap(record.srcPort, record.dstPort);
        record.bytesIn = record.bytesOut;
        record.bytesOut = 0;
        record.countsUnread = (record.countsUnread & kOutCountUnread) != 0 ? kInCountUnread : 0;
        record.outIfIndex = 1;
        record.inIfIndex = 0;
        record.direction = kDirectionInbound;
    }
    // Back connections (FTP data) share the key of the FTP control connection.
    if (related) record.sessionKey = 1;
    return incomplete;
}

CiscoLineOutcome ParseOlderConnectionLine(std::string_view line, const AddressNameResolver* names,
                                          SessionRecord& record)
{
    const bool icmp = record.protocol == kProtocolIcmp;

    // Destination: the word after the protocol and the interface.
    const std::string_view destination = AfterNextBlank(AfterProtocolWord(line));
    OlderEndpoint endpoint = SplitOlderEndpoint(WordAt(destination));
    CiscoLineOutcome outcome;
    if (endpoint.hasPort) record.dstPort = PortAt(endpoint.port, outcome);
    NoteFtpControlPort(record.dstPort, record);
    if (icmp) record.dstPort = kIcmpShownPort;
    StoreAddress(endpoint.address, names, record.dstAddr, outcome);

    // Source: after the destination word (or "NP Identity ") and one more word.
    bool toIdentity = false;
    const std::string_view afterIdentity = After(destination, kNpIdentity, toIdentity);
    const std::string_view source = AfterNextBlank(toIdentity ? afterIdentity : AfterNextBlank(destination));
    endpoint = SplitOlderEndpoint(WordAt(source));
    if (endpoint.hasPort) record.srcPort = PortAt(endpoint.port, outcome);
    NoteFtpControlPort(record.srcPort, record);
    StoreAddress(endpoint.address, names, record.srcAddr, outcome);

    // The total after " bytes " wins over one after " Bytes "; without either, or when it
    // is no number, the line gives no count.
    bool found = false;
    std::string_view count = After(source, " bytes ", found);
    if (!found) count = After(source, " Bytes ", found);
    if (found)
        ReadByteTotal(count, record, outcome);
    else
        record.countsUnread = kOutCountUnread;

    SetOutboundDefaults(record);

    if (!Contains(source, " flags ") && !Contains(source, " FLAGS ")) return outcome;
    std::string_view flags = source;
    for (const std::string_view keyword : {std::string_view(" flags "), std::string_view(" FLAGS "),
                                           std::string_view("- ")}) {
        const std::string_view after = After(flags, keyword, found);
        if (found) flags = after;
    }
    outcome.incomplete = ApplyCiscoFlags(flags, record);
    return outcome;
}

CiscoLineOutcome ParseVersion8ConnectionLine(std::string_view line, const AddressNameResolver* names,
                                             SessionRecord& record, RecentMappedAddresses* recent)
{
    const bool icmp = record.protocol == kProtocolIcmp;
    CiscoLineOutcome outcome;
    std::int32_t& problem = outcome.problemCode;
    record.countsUnread = kOutCountUnread;  // until the byte total is read

    // Destination: interface:address/port (mapped-address/mapped-port).
    std::string_view cursor = AfterProtocolWord(line);
    std::size_t colon = FindChar(cursor, ':');
    if (colon != npos && colon > 0) {
        const std::string_view endpoint = SkipBlanks(cursor.substr(colon + 1));
        cursor = endpoint;
        const std::string_view word = WordAt(endpoint);
        const std::size_t slash = FindChar(word, '/');
        if (slash != npos) {
            const std::size_t open = FindChar(word, '(');
            const StoredAddress real =
                StoreAddress(word.substr(0, open != npos ? open : slash), names, record.dstAddr, outcome);
            const std::string_view afterSlash = endpoint.substr(slash + 1);
            record.dstPort = PortAt(afterSlash, outcome);
            NoteFtpControlPort(record.dstPort, record);
            if (icmp) record.dstPort = kIcmpShownPort;
            if (!ParseMappedEndpoint(afterSlash, icmp, real, names, record.mappedDstAddr, record.mappedDstPort, cursor,
                                     outcome, recent != nullptr ? &recent->destination : nullptr)) {
                problem = kV8ProblemDestination;
            }
        } else {
            problem = kV8ProblemDestination;
        }
    } else {
        problem = kV8ProblemDestination;
    }

    // The second endpoint may be the firewall itself.
    cursor = AfterNextBlank(cursor);
    bool toIdentity = false;
    const std::string_view afterIdentity = After(cursor, kNpIdentity, toIdentity);
    if (toIdentity) {
        record.toFirewall = 1;
        cursor = afterIdentity;
    }

    // Source: interface:address/port (mapped-address/mapped-port), then the byte total.
    bool endpointsRead = false;
    colon = FindChar(cursor, ':');
    if (colon == npos || colon == 0 || problem != 0) {
        problem = kV8ProblemSource;
    } else {
        const std::string_view endpoint = SkipBlanks(cursor.substr(colon + 1));
        cursor = endpoint;
        const std::size_t slash = FindChar(WordAt(endpoint), '/');
        if (slash == npos) {
            problem = kV8ProblemSource;
        } else {
            const StoredAddress real = StoreAddress(endpoint.substr(0, slash), names, record.srcAddr, outcome);
            const std::string_view afterSlash = endpoint.substr(slash + 1);
            record.srcPort = PortAt(afterSlash, outcome);
            NoteFtpControlPort(record.srcPort, record);
            if (icmp) record.srcPort = kIcmpShownPort;
            bool hasBytes = false;
            if (ParseMappedEndpoint(afterSlash, icmp, real, names, record.mappedSrcAddr, record.mappedSrcPort, cursor,
                                    outcome, recent != nullptr ? &recent->source : nullptr)) {
                endpointsRead = true;
                const std::string_view count = After(cursor, "bytes", hasBytes);
                if (hasBytes) ReadByteTotal(count, record, outcome);
            }
            if (!hasBytes) problem = kV8ProblemSource;
        }
    }

    SetOutboundDefaults(record);
    // A line whose byte total alone is missing still names its connection: its flags turn
    // an inbound one round, so it is found and kept, though it still starts nothing.
    if (problem != 0 && !endpointsRead) return outcome;

    bool found = false;
    std::string_view flags = After(cursor, "flags", found);
    if (!found) return outcome;
    flags = WordAt(SkipBlanks(flags)).substr(0, kV8FlagsWordLimit);
    outcome.incomplete = ApplyCiscoFlags(flags, record);
    return outcome;
}

}  // namespace qm
