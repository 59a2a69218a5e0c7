/*
 * Turns the seven filter field texts into a checked, parsed filter and tests sessions against it,
 * and maps summary and sort codes to their modes and columns. Text goes through
 * NormaliseFilterText and then the Validate functions, which append messages for the user. Only a
 * fully valid record reaches the Parse helpers that build the address and number lists.
 * ParseSessionFilterTexts runs that order on a copy, and Matches then evaluates every list for
 * each session and combines the results with bitwise operators. Number lists need Index after
 * their entries are filled, or lookups fall back to a linear scan.
 */
#include "session/SessionFilter.h"

#include "config/ConfigurationFile.h"
#include "session/TextScan.h"
#include "support/Numbers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

namespace qm {

namespace {

// Marks negation; it is accepted only as the first character of a list.
constexpr char kNot = '!';

// printf-style message with text arguments, so field texts never act as a format.
template <typename... Texts>
std::string Message(const char* format, const Texts&... texts)
{
    // A first call with no buffer measures the formatted length. Each text becomes a std::string,
    // so c_str supplies a terminated argument for every %s.
    const int length = std::snprintf(nullptr, 0, format, std::string(texts).c_str()...);
    // A formatting failure (a negative result) or an empty result gives an empty message.
    if (length <= 0) return {};
    // One extra byte holds the terminator snprintf writes; the resize below then drops it.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, std::string(texts).c_str()...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Every message takes the field label as its first %s, and the offending term as its second where
// it has one.
constexpr const char* kNumberCharactersMessage =
    "%s: characters can only be '!1234567890 '\ne.g. '25' or '!25' or '80 443 110' or '!80 443 110'.";
constexpr const char* kAddressCharactersMessage =
    "%s: characters can only be '!1234567890abcdef.:/ '\ne.g. '192.168.2.15' or '192.168.2.0/255.255.255.0' or "
    "'!192.168.2.0/24' or '192.168.2.0/24 84.23.56.223' or '2001:db8::/32'.";
constexpr const char* kNotMessage =
    "%s: logical NOT character '!' can optionally only be used once at the start of the line.";
constexpr const char* kTooLargeMessage = "%s: value (%s) should not exceed 65535.";
constexpr const char* kBadAddressMessage = "%s: value (%s) does not seem to be valid IP address or subnet.";
constexpr const char* kBadMaskMessage = "%s: value (%s) does not seem to be valid subnet mask.";
constexpr const char* kBadDirectionMessage =
    "%s: value (%s) should be 0 (Inbound), 1 (Outbound) or empty (Both).";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True when every character is a decimal digit or in allowedOthers; an empty text passes.
bool OnlyCharacters(std::string_view text, std::string_view allowedOthers)
{
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return IsDigit(c) || allowedOthers.find(c) != std::string_view::npos; });
}

// "!" at most once and only first.
bool NotPlacedWell(std::string_view text)
{
    // True when no '!' occurs or the last one is at position 0, which leaves room for only one:
    // "!80" passes, while "8!0" and "!!80" fail.
    const auto last = text.rfind(kNot);
    return last == std::string_view::npos || last == 0;
}

// Removes only a leading '!'; any later '!' stays in the text.
std::string_view WithoutNot(std::string_view text)
{
    if (!text.empty() && text.front() == kNot) text.remove_prefix(1);
    return text;
}

// Calls visit for every blank-separated token, in order.
template <typename Visit>
void ForEachToken(std::string_view text, Visit&& visit)
{
    // Using <= lets a trailing blank yield one empty final token, and an empty text yields a
    // single empty token. Normalised text has no leading, trailing or doubled blanks, so its
    // tokens are non-empty.
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto blank = text.find(' ', start);
        const auto end = blank == std::string_view::npos ? text.size() : blank;
        visit(text.substr(start, end - start));
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
}

// Value of the token's leading decimal digits, held at 2^32 so no token can wrap into range.
std::uint64_t LeadingDigitsValue(std::string_view token)
{
    // With value at most 2^32, value * 10 + 9 stays far below the 64-bit limit, so no product
    // wraps. For example, "99999999999" yields 4294967296, which is still above every limit
    // checked.
    constexpr std::uint64_t kCap = std::uint64_t{1} << 32;
    std::uint64_t value = 0;
    for (char c : token) {
        if (!IsDigit(c)) break;
        value = std::min(kCap, value * 10 + static_cast<std::uint64_t>(c - '0'));
    }
    return value;
}

// A mask as dotted quad (any bits) or as prefix length 0..32.
bool ParseMask(std::string_view text, std::uint32_t& networkOrder)
{
    if (!text.empty() && text.size() <= 2 && OnlyCharacters(text, {})) {
        const auto length = LeadingDigitsValue(text);
        if (length > 32) return false;
        // Length 0 is handled on its own because shifting a 32-bit value by 32 is undefined; a
        // length of 24 gives 0xFFFFFF00.
        const std::uint32_t hostOrder = length == 0 ? 0u : ~std::uint32_t{0} << (32 - length);
        // Writing the octets most significant first puts the mask in network byte order, matching
        // FilterIP: a length of 24 stores the bytes 255, 255, 255, 0.
        const unsigned char octets[4] = {static_cast<unsigned char>(hostOrder >> 24),
                                         static_cast<unsigned char>(hostOrder >> 16),
                                         static_cast<unsigned char>(hostOrder >> 8),
                                         static_cast<unsigned char>(hostOrder)};
        std::memcpy(&networkOrder, octets, sizeof networkOrder);
        return true;
    }
    return ParseIPv4(text, networkOrder);
}

// An IPv6 prefix length, 0 to 128 (IPv6 terms take no mask in address form).
bool ParsePrefixLength(std::string_view text, unsigned& length)
{
    // Accepts up to three digits with a value of at most 128: "/64" gives 64, while "/129" and
    // "/0064" fail.
    if (text.empty() || text.size() > 3 || !OnlyCharacters(text, {})) return false;
    const auto value = LeadingDigitsValue(text);
    if (value > 128) return false;
    length = static_cast<unsigned>(value);
    return true;
}

struct AddressTerm {
    std::string_view address;
    std::string_view mask;  // empty with hasMask false: a single host
    bool hasMask = false;
};

AddressTerm SplitAddressTerm(std::string_view token)
{
    // Only the first slash splits the term; anything after it, including further slashes, becomes
    // the mask text.
    const auto slash = token.find('/');
    if (slash == std::string_view::npos) return {token, {}, false};
    return {token.substr(0, slash), token.substr(slash + 1), true};
}

}  // namespace

SessionFilterRecord StartupSessionFilter(const StartupFilterTexts& texts)
{
    // The texts are copied unchecked; ParseSessionFilterTexts validates them later.
    SessionFilterRecord filter;
    filter.srcIPFlt = texts.srcIP;
    filter.dstIPFlt = texts.dstIP;
    filter.dstSvcFlt = texts.service;
    filter.ipProtFlt = texts.ipProtocol;
    filter.origIntFlt = texts.direction;
    filter.policyIDFlt = texts.policyId;
    filter.sourcePrtFlt = texts.sourcePort;
    // Longer summary and sort texts are cut to 3 and 11 characters before the sort column is
    // derived from the first sort code.
    filter.summarise = texts.summary.substr(0, kMaxSummaryCodeLength);
    filter.sortFields = texts.sortFields.substr(0, kMaxSortFieldsLength);
    filter.sortColumn = SortColumnFor(filter.sortFields);
    return filter;
}

std::string NormaliseFilterText(std::string_view text)
{
    // A text of only blanks, or an empty one, normalises to empty.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // find_last_not_of cannot fail here, because a non-blank character was just found.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);

    std::string normal;
    normal.reserve(text.size());
    for (char c : text) {
        // Trace "  !  80   443 ": trimming gives "!  80   443". Both blanks after '!' are dropped
        // and the run before 443 shrinks to one, giving "!80 443".
        if (c == ' ' && !normal.empty() && normal.back() == ' ') continue;  // runs become one blank
        if (c == ' ' && !normal.empty() && normal.back() == kNot) continue;  // "! " becomes "!"
        normal.push_back(c);
    }
    // A lone "!" negates nothing, so it becomes empty, which means no restriction.
    if (normal == "!") normal.clear();
    return normal;
}

bool ValidateNumberList(std::string& text, std::string_view label, std::vector<std::string>& messages)
{
    // The normalised text is written back even when validation fails.
    text = NormaliseFilterText(text);
    if (text.empty()) return true;
    bool valid = true;
    // A character fault and a '!' fault each give one message, and every token is still
    // size-checked, so one text can yield several messages.
    const bool charactersValid = OnlyCharacters(text, " !");
    if (!charactersValid) {
        messages.push_back(Message(kNumberCharactersMessage, label));
        valid = false;
    } else if (!NotPlacedWell(text)) {
        messages.push_back(Message(kNotMessage, label));
        valid = false;
    }
    // With bad characters the whole text is tokenised, '!' included, and each token's leading
    // digits decide the size check.
    ForEachToken(charactersValid ? WithoutNot(text) : std::string_view(text), [&](std::string_view token) {
        // For example, "70000" fails, "65535" passes and "0080" reads as 80.
        if (LeadingDigitsValue(token) > kMaxFilterNumber) {
            messages.push_back(Message(kTooLargeMessage, label, token));
            valid = false;
        }
    });
    return valid;
}

bool ValidateAddressList(std::string& text, std::string_view label, std::vector<std::string>& messages)
{
    text = NormaliseFilterText(text);
    if (text.empty()) return true;
    // IPv6 terms bring colons and the hexadecimal letters.
    if (!OnlyCharacters(text, " !./:abcdefABCDEF")) {
        messages.push_back(Message(kAddressCharactersMessage, label));
        return false;
    }
    // A character fault or a '!' fault ends the check at once with one message, before any term is
    // parsed.
    if (!NotPlacedWell(text)) {
        messages.push_back(Message(kNotMessage, label));
        return false;
    }
    bool valid = true;
    // Each term may add two messages, one for its address and one for its mask.
    ForEachToken(WithoutNot(text), [&](std::string_view token) {
        const AddressTerm term = SplitAddressTerm(token);
        const std::optional<IpAddress> address = ParseIpAddress(term.address);
        if (!address) {
            messages.push_back(Message(kBadAddressMessage, label, term.address));
            valid = false;
        }
        std::uint32_t ignored = 0;
        unsigned length = 0;
        const bool maskValid = address && address->IsIPv6() ? ParsePrefixLength(term.mask, length)
                                                            : ParseMask(term.mask, ignored);
        // The mask result is computed for every term but reported only when a '/' was present; a
        // term without a slash is a single host.
        if (term.hasMask && !maskValid) {
            messages.push_back(Message(kBadMaskMessage, label, term.mask));
            valid = false;
        }
    });
    return valid;
}

bool ValidateDirection(std::string& text, std::vector<std::string>& messages)
{
    // The trimmed text is stored back. Anything other than empty, text starting with "-", "0" or
    // "1" is rejected, for example "2" or "1 0".
    text = std::string(TrimBlanks(text));
    if (text.empty() || text.front() == '-' || text == "0" || text == "1") return true;
    messages.push_back(Message(kBadDirectionMessage, kLabelDirection, text));
    return false;
}

bool ValidateSessionFilter(SessionFilterRecord& filter, std::vector<std::string>& messages)
{
    // The && chain stops at the first invalid field, so later fields get neither messages nor
    // normalisation.
    return ValidateNumberList(filter.dstSvcFlt, kLabelServicePort, messages) &&
           ValidateAddressList(filter.srcIPFlt, kLabelSourceIP, messages) &&
           ValidateNumberList(filter.sourcePrtFlt, kLabelSourcePort, messages) &&
           ValidateAddressList(filter.dstIPFlt, kLabelDestinationIP, messages) &&
           ValidateNumberList(filter.ipProtFlt, kLabelProtocol, messages) &&
           ValidateNumberList(filter.policyIDFlt, kLabelPolicyId, messages) &&
           ValidateDirection(filter.origIntFlt, messages);
}

// ---- Summary and sort codes ------------------------------------------------------------

const std::array<SummaryChoice, 9>& SummaryChoices()
{
    // The choices are listed in the editor's order, not code order. Each of the nine modes appears
    // exactly once, so SummaryChoiceIndex always finds its mode.
    static const std::array<SummaryChoice, 9> choices{{
        {"0", "No summary", SummaryMode::None},
        {"5", "Direction", SummaryMode::Direction},
        {"3", "Service/Destination Port", SummaryMode::ServicePort},
        {"1", "Source IP", SummaryMode::SourceIP},
        {"7", "Source Port", SummaryMode::SourcePort},
        {"2", "Destination IP", SummaryMode::DestinationIP},
        {"4", "IP Protocol", SummaryMode::Protocol},
        {"6", "Policy ID", SummaryMode::PolicyId},
        {"3*", "Special - Direction & Service", SummaryMode::DirectionAndService},
    }};
    return choices;
}

SummaryMode ReadSummaryCode(std::string_view code)
{
    // "3*" is tested before the number because its leading value would otherwise read as 3, the
    // plain service-port mode.
    if (code == kSummaryDirectionAndService) return SummaryMode::DirectionAndService;
    switch (LeadingInt32(code)) {
    case 1: return SummaryMode::SourceIP;
    case 2: return SummaryMode::DestinationIP;
    case 3: return SummaryMode::ServicePort;
    case 4: return SummaryMode::Protocol;
    case 5: return SummaryMode::Direction;
    case 6: return SummaryMode::PolicyId;
    case 7: return SummaryMode::SourcePort;
    default: return SummaryMode::None;
    }
}

// For example, "2" reads as DestinationIP at position 5, while "9" and "x" read as None at
// position 0.
std::size_t SummaryChoiceIndex(std::string_view code)
{
    const SummaryMode mode = ReadSummaryCode(code);
    const auto& choices = SummaryChoices();
    const auto found =
        std::find_if(choices.begin(), choices.end(), [&](const SummaryChoice& c) { return c.mode == mode; });
    return static_cast<std::size_t>(found - choices.begin());
}

// Returns the table's code for the mode, for example "3*" for DirectionAndService.
std::string_view SummaryCode(SummaryMode mode)
{
    for (const SummaryChoice& choice : SummaryChoices())
        if (choice.mode == mode) return choice.code;
    return kSummaryNone;
}

const std::array<SortFieldChoice, 12>& SortFieldChoices()
{
    static const std::array<SortFieldChoice, 12> choices{{
        {'0', "Direction"},
        {'1', "Service/Destination Port"},
        {'2', "Sessions"},
        {'3', "Source IP"},
        {'4', "Source Port"},
        {'5', "Destination IP"},
        {'6', "IP Protocol"},
        {'7', "In Bytes/s"},
        {'8', "Out Bytes/s"},
        {'9', "Cum. In Bytes"},
        {'a', "Cum. Out Bytes"},
        {'b', "Policy ID"},
    }};
    return choices;
}

std::optional<std::int32_t> SortFieldValue(char code)
{
    // Digits map to 0 through 9, and 'a' and 'b' map to 10 and 11; upper-case letters have no
    // value.
    if (IsDigit(code)) return code - '0';
    if (code == 'a' || code == 'b') return 10 + (code - 'a');
    return std::nullopt;
}

std::int32_t SortColumnFor(std::string_view sortFields)
{
    // "73" gives 7 and "b0" gives 11; empty text or an unknown first code gives kNoSortColumn.
    if (sortFields.empty()) return kNoSortColumn;
    return SortFieldValue(sortFields.front()).value_or(kNoSortColumn);
}

std::optional<std::string> SummaryCodeError(std::string_view code)
{
    // Accepts only empty text, "3*" or a single character 0 to 7, so longer texts that
    // ReadSummaryCode would still read are rejected here.
    if (code.empty() || code == kSummaryDirectionAndService) return std::nullopt;
    if (code.size() == 1 && code.front() >= '0' && code.front() <= '7') return std::nullopt;
    return Message("Summary: value (%s) should be one of 0 (No summary), 1 (Source IP), 2 (Destination IP), "
                   "3 (Service/Destination Port), 4 (IP Protocol), 5 (Direction), 6 (Policy ID), "
                   "7 (Source Port) or 3* (Special - Direction & Service).",
                   code);
}

std::optional<std::string> SortFieldsError(std::string_view sortFields)
{
    // Length is checked before characters, so an over-long text reports only its length.
    if (sortFields.size() > kMaxSortFieldsLength)
        return Message("Sort Fields: value (%s) is longer than 11 characters.", sortFields);
    for (char code : sortFields) {
        if (!SortFieldValue(code))
            return Message("Sort Fields: value (%s) can only hold the codes 0 to 9, a and b.", sortFields);
    }
    return std::nullopt;
}

// ---- Parsed form -----------------------------------------------------------------------

bool AddressFilterList::Contains(const IpAddress& address) const
{
    // An IPv4 address is tested against the IPv4 terms only, and an IPv6 address against the IPv6
    // terms only.
    if (!address.IsIPv6()) return Contains(address.IPv4());
    bool found = false;
    // Every IPv6 term is tested without an early exit, as in the IPv4 overload.
    for (const FilterIPv6& entry : ipv6Entries) found |= SharesPrefix(address, entry.network, entry.prefixLength);
    return found;
}

bool AddressFilterList::Contains(std::uint32_t networkOrderAddress) const
{
    // No early exit: on real traffic whether a term matches is unpredictable, and a short
    // list is cheaper to scan whole than to mispredict.
    bool found = false;
    for (const FilterIP& entry : entries) found |= ((networkOrderAddress ^ entry.address) & entry.mask) == 0;
    return found;
}

void NumberFilterList::Index()
{
    // 65536 values at 64 per word give 1024 words, and assign clears any earlier bits before
    // refilling.
    bits_.assign((kMaxFilterNumber + 1) / 64, 0);
    for (std::uint32_t value : entries)
        if (value <= kMaxFilterNumber) bits_[value / 64] |= std::uint64_t{1} << (value % 64);
}

bool NumberFilterList::Contains(std::int64_t value) const
{
    // Negative and out-of-range values, such as -1 or 70000, match no term.
    if (value < 0 || value > kMaxFilterNumber) return false;
    const auto index = static_cast<std::uint32_t>(value);
    // Without Index, the lookup falls back to a linear scan of the entries.
    if (bits_.empty()) return std::find(entries.begin(), entries.end(), index) != entries.end();
    // For example, 443 is in word 6 (443 / 64) at bit 59 (443 % 64).
    return (bits_[index / 64] >> (index % 64)) & 1u;
}

bool ParsedSessionFilter::MatchesEverything() const
{
    // A set direction also restricts, so it must be absent too.
    return !srcIP.Restricts() && !dstIP.Restricts() && !dstPort.Restricts() && !srcPort.Restricts() &&
           !protocol.Restricts() && !policyId.Restricts() && !direction;
}

namespace {

// The address with the bits after the prefix cleared.
IpAddress NetworkOf(const IpAddress& address, unsigned prefixLength)
{
    // Copies all 16 bytes and clears every bit from prefixLength to 127: a prefix of 32 keeps
    // bytes 0 to 3 and zeroes bytes 4 to 15.
    std::array<std::uint8_t, IpAddress::kIPv6Bytes> bytes{};
    std::memcpy(bytes.data(), address.Bytes().data(), bytes.size());
    for (unsigned bit = prefixLength; bit < 128; ++bit) bytes[bit / 8] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
    return IpAddress::FromIPv6(bytes);
}

// Both take validated, normalised text.
AddressFilterList ParseAddressList(std::string_view text)
{
    AddressFilterList list;
    // An empty text gives a list that restricts nothing and is not negated.
    if (text.empty()) return list;
    list.negated = text.front() == kNot;
    ForEachToken(WithoutNot(text), [&](std::string_view token) {
        const AddressTerm term = SplitAddressTerm(token);
        const std::optional<IpAddress> address = ParseIpAddress(term.address);
        if (address && address->IsIPv6()) {
            FilterIPv6 entry;
            // Without a '/', the prefix stays at its default of 128, a single host. The network is
            // masked here, so NetworkSet and matching both see cleared host bits.
            if (term.hasMask) ParsePrefixLength(term.mask, entry.prefixLength);
            entry.network = NetworkOf(*address, entry.prefixLength);
            list.ipv6Entries.push_back(entry);
            return;
        }
        // An IPv4 term without a '/' keeps the default mask 0xFFFFFFFF, a single host.
        FilterIP entry;
        ParseIPv4(term.address, entry.address);
        if (term.hasMask) ParseMask(term.mask, entry.mask);
        list.entries.push_back(entry);
    });
    return list;
}

NumberFilterList ParseNumberList(std::string_view text)
{
    NumberFilterList list;
    if (text.empty()) return list;
    list.negated = text.front() == kNot;
    ForEachToken(WithoutNot(text), [&](std::string_view token) {
        // Validation kept each token at or below kMaxFilterNumber, so the narrowing cast keeps the
        // value.
        list.entries.push_back(static_cast<std::uint32_t>(LeadingDigitsValue(token)));
    });
    // Builds the bit table once all entries are in place.
    list.Index();
    return list;
}

// The networks a list names, independent of term order, repeats and host bits, so two
// lists a user would call the same compare equal.
struct NetworkSets {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ipv4;
    std::vector<FilterIPv6> ipv6;
    bool operator==(const NetworkSets&) const = default;
};

NetworkSets NetworkSet(const AddressFilterList& list)
{
    NetworkSets networks;
    networks.ipv4.reserve(list.entries.size());
    for (const FilterIP& entry : list.entries) networks.ipv4.emplace_back(entry.address & entry.mask, entry.mask);
    // Sorting and then applying unique removes repeats and makes term order irrelevant.
    std::sort(networks.ipv4.begin(), networks.ipv4.end());
    networks.ipv4.erase(std::unique(networks.ipv4.begin(), networks.ipv4.end()), networks.ipv4.end());
    networks.ipv6 = list.ipv6Entries;  // their networks are masked already
    const auto order = [](const FilterIPv6& a, const FilterIPv6& b) {
        return std::tie(a.network, a.prefixLength) < std::tie(b.network, b.prefixLength);
    };
    std::sort(networks.ipv6.begin(), networks.ipv6.end(), order);
    networks.ipv6.erase(std::unique(networks.ipv6.begin(), networks.ipv6.end()), networks.ipv6.end());
    return networks;
}

std::optional<std::int32_t> ParseDirection(std::string_view text)
{
    // Empty text or text starting with '-' means both directions; otherwise validation has left
    // "0" or "1".
    if (text.empty() || text.front() == '-') return std::nullopt;
    return LeadingInt32(text);
}

}  // namespace

SessionFilterParse ParseSessionFilterTexts(const SessionFilterRecord& filter)
{
    SessionFilterParse result;
    // Validation runs on a copy, so the caller's texts stay as typed while the copy is normalised.
    SessionFilterRecord normal = filter;
    // On failure the result holds the default filter plus the messages, and Ok() is false.
    if (!ValidateSessionFilter(normal, result.messages)) return result;

    ParsedSessionFilter& parsed = result.filter;
    parsed.srcIP = ParseAddressList(normal.srcIPFlt);
    parsed.dstIP = ParseAddressList(normal.dstIPFlt);
    parsed.dstPort = ParseNumberList(normal.dstSvcFlt);
    parsed.srcPort = ParseNumberList(normal.sourcePrtFlt);
    parsed.protocol = ParseNumberList(normal.ipProtFlt);
    parsed.policyId = ParseNumberList(normal.policyIDFlt);
    parsed.direction = ParseDirection(normal.origIntFlt);
    parsed.sameAddressLists = parsed.srcIP.Restricts() && parsed.srcIP.negated == parsed.dstIP.negated &&
                              NetworkSet(parsed.srcIP) == NetworkSet(parsed.dstIP);
    return result;
}

std::optional<ParsedSessionFilter> ParseSessionFilter(const SessionFilterRecord& filter, std::string* error)
{
    SessionFilterParse parse = ParseSessionFilterTexts(filter);
    if (parse.Ok()) return std::move(parse.filter);
    if (error != nullptr) {
        // Any existing contents are replaced, and the messages are joined with newlines, with none
        // after the last.
        error->clear();
        for (const std::string& message : parse.messages) {
            if (!error->empty()) error->push_back('\n');
            error->append(message);
        }
    }
    return std::nullopt;
}

namespace {

// A list that restricts rejects the value when its match result equals its negation.
template <typename List, typename Value>
bool Passes(const List& list, Value value)
{
    // For "!80", Contains(80) is true and equals negated, so port 80 fails while port 22 passes.
    return !list.Restricts() || list.Contains(value) != list.negated;
}

bool PassesAddresses(const ParsedSessionFilter& filter, const SessionRecord& session)
{
    // Only srcIP is consulted here, since dstIP names the same networks.
    if (filter.sameAddressLists) {
        // Hosts at either end; negated, a session touching any of them is left out.
        const bool source = filter.srcIP.Contains(session.srcAddr);
        const bool destination = filter.srcIP.Contains(session.dstAddr);
        return (source | destination) != filter.srcIP.negated;
    }
    const bool source = Passes(filter.srcIP, session.srcAddr);
    const bool destination = Passes(filter.dstIP, session.dstAddr);
    // Otherwise each end must pass its own list independently.
    return source & destination;
}

}  // namespace

bool Matches(const ParsedSessionFilter& filter, const SessionRecord& session)
{
    // Every stage is evaluated and combined without branching on its result, for the same
    // reason as in AddressFilterList::Contains.
    const bool addresses = PassesAddresses(filter, session);
    // Each value is widened to std::int64_t so the range check in Contains sees it unchanged.
    const bool dstPort = Passes(filter.dstPort, std::int64_t{session.dstPort});
    const bool srcPort = Passes(filter.srcPort, std::int64_t{session.srcPort});
    const bool protocol = Passes(filter.protocol, std::int64_t{session.protocol});
    // An absent direction lets sessions in both directions pass.
    const bool direction = !filter.direction || session.direction == *filter.direction;
    const bool policy = Passes(filter.policyId, std::int64_t{session.policyId});
    return addresses & dstPort & srcPort & protocol & direction & policy;
}

}  // namespace qm
