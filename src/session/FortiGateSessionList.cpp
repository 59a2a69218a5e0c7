// The FortiGate session list: one block of lines per session, from its "session info:" line
// to its "serial=" line, read by a small state machine and tracked against liveList.

#include "session/AddressNameResolver.h"
#include "session/FortiGateParser.h"
#include "session/ParseProgress.h"
#include "session/SessionEngineObserver.h"
#include "session/TextScan.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace qm {

namespace {

// The keywords of the session list, numbered as kKeywordTexts lists them.
enum Keyword : std::size_t {
    kHaManage,            // "execute ha manage": the rest is the subsidiary unit's output
    kAccessDenied,        // the account may not run the session command
    kBlockStart,          // "timeout=", on a block's first line
    kProtocol,
    kExpire,
    kStatistic,
    kOriginatorBytes,
    kReplyBytes,
    kHook,
    kOriginatorDirection,  // "dir=org": the originator's address line
    kOldInterface,         // "oif=", older firmware
    kInterface,            // "dev="
    kPolicy,
    kBlockEnd,             // "serial=", on a block's last line
    kTotal,                // "total session N" ("total session6 N"), the listing's last line
    kKeywordCount
};

constexpr std::string_view kKeywordTexts[] = {
    "execute ha manage", "command parse error before 'sys'", "timeout=", "proto=", "expire=",
    "statistic", "org=", "reply=", "hook=", "dir=org", "oif=", "dev=", "policy_id", "serial=", "total session",
};
static_assert(std::size(kKeywordTexts) == kKeywordCount);
// Sixteen keywords or fewer: the scanner tests eight at a time, and each further eight
// costs every line of the listing a pass more ("session info:" is looked for by hand, on
// the few lines that need it).
static_assert(kKeywordCount <= 16);


// Which of the two interface line formats the output uses; settled by the first one seen.
enum class InterfaceFormat { Unsettled, OldOif, Dev };

// One address and port as the address line writes it: the text from the first digit up to
// the ":" before the port.
struct Endpoint {
    std::string_view addressText;
    std::int32_t port = 0;
    bool malformed = false;  // its port lies outside 0 to 65535
    std::optional<IpAddress> address;  // when the text was read as one already
};

// The position of the first character of text that is one of set, or npos; a plain loop,
// as find_first_of searches the set once per character.
template <std::size_t N>
std::size_t FindFirstOf(std::string_view text, const char (&set)[N])
{
    for (std::size_t i = 0; i < text.size(); ++i)
        for (std::size_t k = 0; k + 1 < N; ++k)
            if (text[i] == set[k]) return i;
    return std::string_view::npos;
}

std::size_t FindFirstDigit(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] >= '0' && text[i] <= '9') return i;
    return std::string_view::npos;
}

bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// An IPv4 endpoint as the session list writes it: from the text's first digit, the address
// up to the ":" before the port (up to a "->" when there is no port).
Endpoint ReadEndpoint(std::string_view text)
{
    const std::size_t digit = FindFirstDigit(text);
    text.remove_prefix(digit == std::string_view::npos ? text.size() : digit);
    const std::size_t colon = FindChar(text, ':');
    Endpoint endpoint{text.substr(0, colon)};
    const std::size_t arrow = endpoint.addressText.find("->");
    if (arrow != std::string_view::npos) {
        endpoint.addressText = endpoint.addressText.substr(0, arrow);
        return endpoint;
    }
    if (colon != std::string_view::npos) endpoint.malformed = !ReadPort(text.substr(colon + 1), endpoint.port);
    return endpoint;
}

// An IPv6 endpoint as the IPv6 session list writes it, "2001:db8::10:51234": the port
// after the last ":" (an address in brackets is taken too).
Endpoint ReadIPv6Endpoint(std::string_view word)
{
    const AddressAndPort split = SplitAtLastColon(word);
    Endpoint endpoint{split.address};
    if (split.hasPort) endpoint.malformed = !ReadPort(split.port, endpoint.port);
    return endpoint;
}

// The word just before the "->" at arrow, blanks between them skipped.
std::string_view WordBefore(std::string_view line, std::size_t arrow)
{
    std::string_view before = line.substr(0, arrow);
    while (!before.empty() && IsBlankOrTab(before.back())) before.remove_suffix(1);
    std::size_t start = before.size();
    while (start > 0 && !IsBlankOrTab(before[start - 1])) --start;
    return before.substr(start);
}

// The IPv4 reading when it gives an IPv4 address (nearly every line, at its old cost); else
// the IPv6 endpoint word when there is one; else what the IPv4 reading found.
template <typename FindIPv6Word>
Endpoint ReadEitherEndpoint(std::string_view text, FindIPv6Word findIPv6Word)
{
    Endpoint endpoint = ReadEndpoint(text);
    std::uint32_t ipv4 = 0;
    if (ParseIPv4(endpoint.addressText, ipv4)) {
        endpoint.address = IpAddress::FromIPv4(ipv4);
        return endpoint;
    }
    const std::string_view word = findIPv6Word();
    return LooksLikeIPv6(word) ? ReadIPv6Endpoint(word) : endpoint;
}

// The originator's endpoint: "... act=snat 192.168.1.10:51234->...", or for IPv6 the word
// before the "->" ("... act=noop 2001:db8:1::10:51234 ->...", "fe80::1:546->...").
Endpoint ReadSourceEndpoint(std::string_view line)
{
    return ReadEitherEndpoint(line, [line]() -> std::string_view {
        const std::size_t arrow = line.find("->");
        if (arrow != std::string_view::npos) return WordBefore(line, arrow);
        // Without a destination: the first word that is an IPv6 endpoint, up to its "(".
        for (std::string_view rest = line; !rest.empty();) {
            const std::size_t blank = FindBlank(rest);
            const std::string_view word = rest.substr(0, blank);
            const std::string_view endpoint = word.substr(0, FindChar(word, '('));
            if (LooksLikeIPv6(endpoint)) return endpoint;
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
        return {};
    });
}

// The responder's endpoint, the text after the "->", up to its "(" (the translation).
Endpoint ReadDestinationEndpoint(std::string_view text)
{
    return ReadEitherEndpoint(text, [text] {
        const std::string_view rest = SkipBlanks(text);
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != '(' && !IsBlankOrTab(rest[end])) ++end;
        return rest.substr(0, end);
    });
}

// Counts of blocks that were not read whole: told once per poll, not once per block.
struct BlockTally {
    void Add(const BlockTally& other)
    {
        countsUnreadable += other.countsUnreadable;
        countsMissing += other.countsMissing;
        portsOutOfRange += other.portsOutOfRange;
        addressesUnreadable += other.addressesUnreadable;
    }

    std::int32_t countsUnreadable = 0;  // a count given but no number within 64 bits
    std::int32_t countsMissing = 0;     // no statistic line, or no count on it
    std::int32_t portsOutOfRange = 0;   // malformed: dropped
    std::int32_t addressesUnreadable = 0;  // malformed: dropped

    void Log() const
    {
        if (portsOutOfRange > 0)
            WriteDebug(LOG_GENERAL, "ProcessFortiGateSessions: %d session blocks with a port outside 0-65535 dropped",
                       static_cast<int>(portsOutOfRange));
        if (addressesUnreadable > 0)
            WriteDebug(LOG_GENERAL,
                       "ProcessFortiGateSessions: %d session blocks with an address that is no IPv4 or IPv6 address "
                       "dropped",
                       static_cast<int>(addressesUnreadable));
        if (countsUnreadable > 0)
            WriteDebug(LOG_GENERAL,
                       "ProcessFortiGateSessions: %d session blocks with a byte count that is no number within 64 bits",
                       static_cast<int>(countsUnreadable));
        if (countsMissing > 0)
            WriteDebug(LOG_DETAIL, "ProcessFortiGateSessions: %d session blocks without their byte counts",
                       static_cast<int>(countsMissing));
    }
};

class SessionListParser {
public:
    SessionListParser(CUnitData& data, PollContext& context)
        : data_(data), context_(context), progress_(context.observer, context.previousDisplayTotal)
    {
    }

    // The keywords of the session list. A line holding none of them changes nothing, so
    // the reader passes over such lines and scans the others with these.
    KeywordScanner& Keywords() { return keys_; }

    // A line that Keywords() has scanned; false when it stops the parse (the account may
    // not list sessions).
    bool ParseScannedLine(std::string_view line)
    {
        if (keys_.Has(kHaManage)) data_.haManaged = true;
        if (keys_.Has(kAccessDenied)) return false;
        if (keys_.Has(kTotal) || keys_.Has(kHaManage)) listingSeen_ = true;
        if (keys_.Has(kBlockStart)) StartBlock(line);
        if (pending_ && inRecord_) ReadBlockLine(line);
        if (pending_ && keys_.Has(kBlockEnd)) EndBlock();
        return true;
    }

    std::int32_t Count() const { return count_; }
    // Whether any line of a session listing was met: a block, the total, the HA switch.
    bool ListingSeen() const { return listingSeen_; }
    BlockTally& Tally() { return tally_; }

private:
    // "session info:" ("session6 info:" in the IPv6 list), also where the unit padded it with
    // more blanks.
    bool HasSessionInfo(std::string_view line)
    {
        if (Contains(line, "session info:") || Contains(line, "session6 info:")) return true;
        const std::string_view collapsed = CollapseBlankRuns(line, scratch_);
        return Contains(collapsed, "session info:") || Contains(collapsed, "session6 info:");
    }

    void StartBlock(std::string_view line)
    {
        inRecord_ = true;
        // Through HA management only a complete start line starts a block.
        if (data_.haManaged && !(keys_.Has(kProtocol) && keys_.Has(kExpire) && HasSessionInfo(line))) {
            inRecord_ = false;
            return;
        }
        progress_.OnRecordStart(count_);
        record_ = SessionRecord{};
        record_.countsUnread = kInCountUnread | kOutCountUnread;  // until the statistic line
        pending_ = true;
        listingSeen_ = true;
        malformed_ = false;
        addressUnreadable_ = false;
        countNotANumber_ = false;
        record_.protocol = ScanInt32(keys_.After(kProtocol));
        record_.expire = ScanInt32(keys_.After(kExpire));
        record_.timeout = ScanInt32(keys_.After(kBlockStart));
        if (!data_.haManaged) record_.plainFortiGate = 1;
    }

    void ReadBlockLine(std::string_view line)
    {
        if (keys_.Has(kStatistic) && !ReadCounters()) return;
        if (keys_.Has(kHook) && keys_.Has(kOriginatorDirection) && !ReadAddresses(line)) return;
        if (format_ != InterfaceFormat::Dev && keys_.Has(kOldInterface)) ReadOldInterfaces(line);
        if (format_ != InterfaceFormat::OldOif && keys_.Has(kInterface)) ReadInterfaces();
        if (keys_.Has(kPolicy)) {
            std::string_view policy = keys_.After(kPolicy);
            if (!policy.empty()) policy.remove_prefix(1);  // the "="
            record_.policyId = ScanUint32(policy);
        }
    }

    // False when the block is dropped.
    bool ReadCounters()
    {
        if (data_.haManaged && !(keys_.Has(kOriginatorBytes) && keys_.Has(kReplyBytes))) return DropBlock();
        ReadCounter(kOriginatorBytes, record_.bytesOut, kOutCountUnread);
        ReadCounter(kReplyBytes, record_.bytesIn, kInCountUnread);
        return true;
    }

    // A count that is missing or no number within 64 bits stays unread, not 0.
    void ReadCounter(Keyword keyword, std::uint64_t& bytes, std::uint8_t unreadBit)
    {
        if (!keys_.Has(keyword)) return;
        if (ReadCount(keys_.After(keyword), bytes))
            record_.countsUnread &= static_cast<std::uint8_t>(~unreadBit);
        else
            countNotANumber_ = true;
    }

    // The originator's addresses, such as "... act=snat 192.168.1.10:51234->8.8.8.8:53(...)"
    // or "... act=noop 2001:db8:1::10:51234 ->2001:db8:2::20:443(:::0)". False when the block
    // is dropped.
    bool ReadAddresses(std::string_view line)
    {
        bool hasArrow = false;
        const std::string_view destination = After(line, "->", hasArrow);
        if (data_.haManaged && !(hasArrow && Contains(line, ":"))) return DropBlock();
        const Endpoint source = ReadSourceEndpoint(line);
        StoreAddress(source, record_.srcAddr);
        record_.srcPort = source.port;
        if (!hasArrow) return true;  // no destination to read
        if (data_.haManaged && !Contains(destination, ":")) return DropBlock();
        const Endpoint target = ReadDestinationEndpoint(destination);
        StoreAddress(target, record_.dstAddr);
        record_.dstPort = target.port;
        // All of the identity but the serial, which ends the block a few lines on.
        data_.liveList.PrefetchFind(record_);
        return true;
    }

    // Only a valid IPv4 or IPv6 address is stored: a mangled token never turns into a
    // different host, and its block is dropped as malformed. A line without an address
    // leaves none.
    void StoreAddress(const Endpoint& endpoint, IpAddress& address)
    {
        malformed_ = malformed_ || endpoint.malformed;
        address = {};
        if (endpoint.addressText.empty()) return;
        if (const std::optional<IpAddress> parsed = endpoint.address ? endpoint.address
                                                                     : ParseIpAddress(endpoint.addressText)) {
            address = *parsed;
            return;
        }
        addressUnreadable_ = true;
    }

    // Older firmware: "oif=3/5" gives the outgoing index, then the incoming one after the
    // line's first "/".
    void ReadOldInterfaces(std::string_view line)
    {
        record_.outIfIndex = ScanInt32(keys_.After(kOldInterface));
        record_.inIfIndex = ScanInt32(After(line, "/"));
        record_.direction = data_.InterfaceTypeByIndex(record_.inIfIndex);
        format_ = InterfaceFormat::OldOif;
    }

    // "dev=5->3/3->5": incoming 5, outgoing 3.
    void ReadInterfaces()
    {
        const std::string_view devices = keys_.After(kInterface);
        record_.inIfIndex = ScanInt32(devices);
        const std::size_t arrow = FindFirstOf(devices, "->");
        record_.outIfIndex =
            (arrow == std::string_view::npos || arrow + 2 > devices.size()) ? 0 : ScanInt32(devices.substr(arrow + 2));
        record_.direction = data_.InterfaceTypeByIndex(record_.inIfIndex);
        format_ = InterfaceFormat::Dev;
    }

    bool DropBlock()
    {
        inRecord_ = false;
        return false;
    }

    void EndBlock()
    {
        pending_ = false;
        if (!inRecord_) return;
        if (malformed_) {
            ++tally_.portsOutOfRange;
            return;
        }
        if (addressUnreadable_) {
            ++tally_.addressesUnreadable;
            return;
        }
        if (countNotANumber_)
            ++tally_.countsUnreadable;
        else if (record_.countsUnread != 0)
            ++tally_.countsMissing;
        ++count_;
        record_.sessionKey = ScanHex32(keys_.After(kBlockEnd));
        // The firewall counts from the originator's side; an originator on an external
        // interface means "org=" is what came in.
        if (record_.direction == kDirectionInbound) {
            std::swap(record_.bytesOut, record_.bytesIn);
            const std::uint8_t unread = record_.countsUnread;
            record_.countsUnread = static_cast<std::uint8_t>(((unread & kInCountUnread) != 0 ? kOutCountUnread : 0) |
                                                             ((unread & kOutCountUnread) != 0 ? kInCountUnread : 0));
        }
        data_.TrackParsedSession(record_, context_);
    }

    CUnitData& data_;
    PollContext& context_;
    ParseProgress progress_;
    KeywordScanner keys_{FortiGateSessionListKeywords()};
    SessionRecord record_{};
    bool pending_ = false;
    bool inRecord_ = false;
    bool malformed_ = false;        // a port outside 0 to 65535
    bool addressUnreadable_ = false;  // an address that is no IPv4 or IPv6 address
    bool countNotANumber_ = false;
    bool listingSeen_ = false;
    BlockTally tally_;
    std::string scratch_;
    InterfaceFormat format_ = InterfaceFormat::Unsettled;
    std::int32_t count_ = 0;
};

void ReportAccessDenied(SessionEngineObserver* observer)
{
    if (observer != nullptr) {
        observer->SetPane2Text(" Alert!");
        observer->SetPane1Text(" ");
    }
    WriteDebug(LOG_GENERAL, "FortiGate Access Control problem");
    AddToHTTPLog("FortiGateRO");
    if (observer != nullptr) observer->ReportInsufficientRights();
}

}  // namespace

// Built once: its tables never change, so the reader's thread may search blocks with it
// while the parse goes on.
const KeywordSet& FortiGateSessionListKeywords()
{
    static const KeywordSet keywords{kKeywordTexts};
    return keywords;
}

namespace {

enum class ListRead { Read, AccessDenied };

ListRead ReadSessionList(SessionListParser& parser, CaptureLineReader& reader)
{
    std::string_view line;
    while (reader.NextWithKeywords(parser.Keywords(), line))
        if (!parser.ParseScannedLine(line)) return ListRead::AccessDenied;
    return ListRead::Read;
}

}  // namespace

PollParseResult ParseFortiGateSessions(CUnitData& data, CaptureLineReader& reader, PollContext& context,
                                       CaptureLineReader* ipv6Reader)
{
    data.BeginPoll();
    if (context.names != nullptr) context.names->ResetCurrentlyActive();
    data.haManaged = false;

    SessionListParser parser(data, context);
    if (ReadSessionList(parser, reader) == ListRead::AccessDenied) {
        // Nothing more is read, nothing is removed and no record is written.
        ReportAccessDenied(context.observer);
        return {PollOutcome::AccessDenied, parser.Count()};
    }
    if (!parser.ListingSeen()) {
        parser.Tally().Log();
        // Junk in the capture's place is a failed poll, not a firewall without sessions.
        WriteDebug(LOG_GENERAL, "Capture file %s holds no session listing: the poll failed", kUnitSessionFile);
        if (context.observer != nullptr) context.observer->SetPane2Text(" Capture file unreadable");
        return {PollOutcome::NoListing, 0};
    }
    std::int32_t count = parser.Count();
    BlockTally tally = parser.Tally();
    if (ipv6Reader != nullptr && ipv6Reader->IsOpen()) {
        // The IPv6 list is the primary unit's own: HA management starts afresh in it. A unit
        // that refused it (or answered in words) has given no IPv6 session.
        const bool haManaged = data.haManaged;
        data.haManaged = false;
        SessionListParser ipv6Parser(data, context);
        if (ReadSessionList(ipv6Parser, *ipv6Reader) == ListRead::AccessDenied)
            WriteDebug(LOG_GENERAL, "Capture file %s: the IPv6 session list was refused", kUnitSession6File);
        count += ipv6Parser.Count();
        tally.Add(ipv6Parser.Tally());
        data.haManaged = haManaged || data.haManaged;
    }
    tally.Log();
    data.suppressRates = false;
    if (context.observer != nullptr) context.observer->SetPane2Text("");
    data.RemoveInactiveSessions(context.recordSink);
    return {PollOutcome::Parsed, count};
}

PollParseResult ProcessFortiGateSessions(CUnitData& data, const CaptureLocation& location, PollContext& context)
{
    const std::filesystem::path path = location.PathOf(kUnitSessionFile);
    CaptureLineReader reader(path, &FortiGateSessionListKeywords());
    if (!reader.IsOpen()) {
        // A failed poll: the sessions tracked so far stay, as if this poll had not happened.
        WriteDebug(LOG_GENERAL, "Error opening file: %s", path.c_str());
        if (context.observer != nullptr) context.observer->SetPane2Text(" Capture file missing");
        return {PollOutcome::CaptureUnreadable, 0};
    }
    // Absent when the unit was not asked for its IPv6 sessions (or refused them).
    CaptureLineReader ipv6Reader(location.PathOf(kUnitSession6File), &FortiGateSessionListKeywords());
    return ParseFortiGateSessions(data, reader, context, &ipv6Reader);
}

}  // namespace qm
