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
#include <string>
#include <utility>

namespace qm {

namespace {

// The keywords of the session list, numbered as kKeywordTexts lists them.
enum Keyword : std::size_t {
    kHaManage,            // "execute ha manage": the rest is the subsidiary unit's output
    kAccessDenied,        // the account may not run the session command
    kBlockStart,          // "timeout=", on a block's first line
    kSessionInfo,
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
    kTotal,                // "total session N", the listing's last line
    kKeywordCount
};

constexpr std::string_view kKeywordTexts[] = {
    "execute ha manage", "command parse error before 'sys'", "timeout=", "session info:", "proto=", "expire=",
    "statistic", "org=", "reply=", "hook=", "dir=org", "oif=", "dev=", "policy_id", "serial=", "total session",
};
static_assert(std::size(kKeywordTexts) == kKeywordCount);


// Which of the two interface line formats the output uses; settled by the first one seen.
enum class InterfaceFormat { Unsettled, OldOif, Dev };

// One address and port as the address line writes it: the text from the first digit up to
// the ":" before the port.
struct Endpoint {
    std::string_view addressText;
    std::int32_t port = 0;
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

// An endpoint whose port lies outside 0 to 65535 is malformed.
Endpoint ReadEndpoint(std::string_view text, bool& malformed)
{
    const std::size_t digit = FindFirstDigit(text);
    text.remove_prefix(digit == std::string_view::npos ? text.size() : digit);
    const std::size_t colon = FindChar(text, ':');
    if (colon == std::string_view::npos) return {text, 0};
    Endpoint endpoint{text.substr(0, colon)};
    if (!ReadPort(text.substr(colon + 1), endpoint.port)) malformed = true;
    return endpoint;
}

// Counts of blocks that were not read whole: told once per poll, not once per block.
struct BlockTally {
    std::int32_t countsUnreadable = 0;  // a count given but no number within 64 bits
    std::int32_t countsMissing = 0;     // no statistic line, or no count on it
    std::int32_t portsOutOfRange = 0;   // malformed: dropped

    void Log() const
    {
        if (portsOutOfRange > 0)
            WriteDebug(LOG_GENERAL, "ProcessFortiGateSessions: %d session blocks with a port outside 0-65535 dropped",
                       static_cast<int>(portsOutOfRange));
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
    const BlockTally& Tally() const { return tally_; }

private:
    // "session info:", also where the unit padded it with more blanks.
    bool HasSessionInfo(std::string_view line)
    {
        return keys_.Has(kSessionInfo) || Contains(CollapseBlankRuns(line, scratch_), "session info:");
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
        countNotANumber_ = false;
        addressReported_ = false;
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

    // The originator's addresses, such as "... act=snat 192.168.1.10:51234->8.8.8.8:53(...)".
    // False when the block is dropped.
    bool ReadAddresses(std::string_view line)
    {
        bool hasArrow = false;
        const std::string_view destination = After(line, "->", hasArrow);
        if (data_.haManaged && !(hasArrow && Contains(line, ":"))) return DropBlock();
        const Endpoint source = ReadEndpoint(line, malformed_);
        StoreAddress(source.addressText, record_.srcAddrText, record_.srcAddr);
        record_.srcPort = source.port;
        if (!hasArrow) return true;  // no destination to read
        if (data_.haManaged && !Contains(destination, ":")) return DropBlock();
        const Endpoint target = ReadEndpoint(destination, malformed_);
        StoreAddress(target.addressText, record_.dstAddrText, record_.dstAddr);
        record_.dstPort = target.port;
        // All of the identity but the serial, which ends the block a few lines on.
        data_.liveList.PrefetchFind(IdentityOf(record_));
        return true;
    }

    // The text is kept (cut to the field) for the user to see; only a valid dotted quad
    // gives a numeric address, so a mangled token never turns into a different host.
    void StoreAddress(std::string_view text, char (&field)[kAddressTextSize], std::uint32_t& address)
    {
        SetFixedText(field, text);
        if (ParseIPv4(text, address)) return;
        address = 0;
        if (!addressReported_) {
            addressReported_ = true;
            WriteDebug(LOG_DETAIL, "FortiGate session address not IPv4 <%.*s>", static_cast<int>(text.size()),
                       text.data());
        }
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
    bool addressReported_ = false;
    bool malformed_ = false;        // a port outside 0 to 65535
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

PollParseResult ParseFortiGateSessions(CUnitData& data, CaptureLineReader& reader, PollContext& context)
{
    data.BeginPoll();
    if (context.names != nullptr) context.names->ResetCurrentlyActive();
    data.haManaged = false;

    SessionListParser parser(data, context);
    std::string_view line;
    while (reader.NextWithKeywords(parser.Keywords(), line)) {
        if (!parser.ParseScannedLine(line)) {
            // Nothing more is read, nothing is removed and no record is written.
            ReportAccessDenied(context.observer);
            return {PollOutcome::AccessDenied, parser.Count()};
        }
    }
    parser.Tally().Log();
    if (!parser.ListingSeen()) {
        // Junk in the capture's place is a failed poll, not a firewall without sessions.
        WriteDebug(LOG_GENERAL, "Capture file %s holds no session listing: the poll failed", kUnitSessionFile);
        if (context.observer != nullptr) context.observer->SetPane2Text(" Capture file unreadable");
        return {PollOutcome::NoListing, 0};
    }
    data.suppressRates = false;
    if (context.observer != nullptr) context.observer->SetPane2Text("");
    data.RemoveInactiveSessions(context.recordSink);
    return {PollOutcome::Parsed, parser.Count()};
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
    return ParseFortiGateSessions(data, reader, context);
}

}  // namespace qm
