/*
 * Writes one row's cell texts and picks its colour. DisplayColumnTexts appends twelve texts into a
 * RowTexts in title order, plus three more with diagnostic columns. Port and protocol names come
 * from the context's tables and address names from its resolver, falling back to numbers and plain
 * addresses when these are absent. The summary markers for direction, source port and policy ID
 * print "...". RowTexts stores every cell in one string and keeps each cell's end offset.
 */
#include "session/DisplayColumns.h"

#include "config/DisplayTables.h"
#include "session/AddressNameResolver.h"
#include "session/NumberText.h"

#include <charconv>

namespace qm {

namespace {

// The first twelve titles are the basic columns. The last three are used only with diagnostic
// columns, and "Duration" shows pollsSeen.
constexpr std::array<const char*, kDiagnosticColumnCount> kTitles = {
    "Direction",     "Service/Destination Port", "Sessions",      "Source IP",       "Source Port",
    "Destination IP", "IP Protocol",             "In Bytes/s",    "Out Bytes/s",     "Cum. In Bytes",
    "Cum. Out Bytes", "Policy ID (FortiGate only)", "Duration",   "Status",          "Session ID"};

constexpr std::string_view kSeveral = "...";

std::string Decimal(std::int64_t value)
{
    // 24 characters hold any int64 (at most 20 characters with its sign), so to_chars cannot run
    // out of room and its error is ignored.
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;
    return std::string(text, end);
}

std::string Hexadecimal(std::uint32_t value)
{
    // Lowercase digits with no prefix: 255 becomes "ff". Eight hex digits always fit in 12
    // characters.
    char text[12];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, 16);
    (void)error;
    return std::string(text, end);
}

std::string_view DirectionText(std::int32_t direction)
{
    if (direction == kDirectionOutbound) return "Outbound";
    if (direction == kSeveralDirections) return kSeveral;
    // Any value other than outbound or the several marker reads as inbound.
    return "Inbound";
}

std::string_view PortName(const DisplayColumnContext& context, std::int32_t port)
{
    // Without tables the name is empty, so NameOrNumber falls back to the number.
    if (context.tables == nullptr) return {};
    const SPortText& text = context.tables->LookupPortText(port);
    return context.viewMode == 0 ? std::string_view(text.longName) : std::string_view(text.shortName);
}

std::string NameOrNumber(std::string_view name, std::int32_t number)
{
    // For example, port 443 with no name becomes "443".
    return name.empty() ? Decimal(number) : std::string(name);
}

std::string SourcePortText(const SessionRecord& row, const DisplayColumnContext& context)
{
    if (row.srcPort == kSeveralSrcPorts) return std::string(kSeveral);
    // A well-known source port towards a high port is the answer of that service.
    if (row.srcPort <= 1023 && row.dstPort >= 1025) return NameOrNumber(PortName(context, row.srcPort), row.srcPort);
    return Decimal(row.srcPort);
}

std::string ProtocolText(const SessionRecord& row, const DisplayColumnContext& context)
{
    if (context.tables == nullptr) return Decimal(row.protocol);
    return NameOrNumber(context.tables->LookupProtocolText(row.protocol).name, row.protocol);
}

std::string AddressCell(const DisplayColumnContext& context, const IpAddress& address)
{
    // With a resolver, the text is whatever GetDNSName returns; without one, it is the formatted
    // address.
    return context.names != nullptr ? context.names->GetDNSName(address) : std::string(FormatAddress(address).View());
}

std::string_view StatusText(const SessionRecord& row)
{
    // A first poll reads "New" even when the session is also expiring.
    if (row.pollsSeen == 1) return "New";
    if (row.expiring == 1) return "Expiring";
    return "Active";
}

}  // namespace

std::span<const char* const> DisplayColumnTitles(bool diagnosticColumns)
{
    // Both spans start at the same array, so the twelve basic titles are a prefix of the fifteen.
    return std::span<const char* const>(kTitles.data(), diagnosticColumns ? kDiagnosticColumnCount : kDisplayColumnCount);
}

std::string_view RowTexts::Cell(std::size_t column) const
{
    // Asking for a column beyond the cells appended gives an empty view rather than reading stale
    // offsets.
    if (column >= count_) return {};
    // ends_[c] is one past cell c. After "Inbound" and then "443", ends_ holds 7 and 10, so cell 1
    // is substr(7, 3).
    const std::uint32_t begin = column == 0 ? 0 : ends_[column - 1];
    return std::string_view(buffer_).substr(begin, ends_[column] - begin);
}

void RowTexts::Append(std::string_view text)
{
    // Once fifteen cells are stored, further appends are dropped.
    if (count_ == ends_.size()) return;
    buffer_.append(text);
    ends_[count_++] = static_cast<std::uint32_t>(buffer_.size());
}

RowTexts DisplayColumnTexts(const SessionRecord& row, const DisplayColumnContext& context)
{
    RowTexts texts;
    texts.Append(DirectionText(row.direction));
    texts.Append(NameOrNumber(PortName(context, row.dstPort), row.dstPort));
    texts.Append(Decimal(row.sessionCount));
    texts.Append(AddressCell(context, row.srcAddr));
    texts.Append(SourcePortText(row, context));
    texts.Append(AddressCell(context, row.dstAddr));
    texts.Append(ProtocolText(row, context));
    texts.Append(WithThousandsSeparators(row.rateIn));
    texts.Append(WithThousandsSeparators(row.rateOut));
    texts.Append(WithThousandsSeparators(CumulativeIn(row)));
    texts.Append(WithThousandsSeparators(CumulativeOut(row)));
    texts.Append(row.policyId == kSeveralPolicies ? std::string(kSeveral) : WithThousandsSeparators(row.policyId));
    // The diagnostic cells come last, matching titles 13 to 15.
    if (context.diagnosticColumns) {
        texts.Append(Decimal(row.pollsSeen));
        texts.Append(StatusText(row));
        texts.Append(Hexadecimal(row.sessionKey));
    }
    return texts;
}

std::uint32_t RowColour(const SessionRecord& row, const GraphLineSet& lines, const TopPorts& top)
{
    // The first match wins, so a pair line's colour is used even for a top port.
    if (const auto colour = lines.PairColour(row.dstPort, row.protocol)) return *colour;
    if (const auto colour = lines.LineColour(row.dstPort)) return *colour;
    if (top.Contains(row.dstPort, row.protocol)) {
        if (const auto colour = lines.LineColour(kTopPortLine)) return *colour;
    }
    return kWhite;
}

}  // namespace qm
