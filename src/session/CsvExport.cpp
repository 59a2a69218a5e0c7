/*
 * Writes session lists as CSV, one quoted line per session under a fixed header, either to any
 * stream through CsvSessionWriter or to a file through ExportSessionsCsv. Each line is built in
 * the writer's line_ buffer, field by field, and written with one call, so a row is never split
 * across writes. Port and protocol names come from the display tables for the chosen view, and
 * address names from the resolver when one is given. Values that merge several sessions print as
 * "...". The file path reports failure when the file cannot be opened or when the stream has
 * failed after closing.
 */
#include "session/CsvExport.h"

#include "config/DisplayTables.h"
#include "session/AddressNameResolver.h"
#include "session/NumberText.h"
#include "support/HarrowUtils.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>

namespace qm {

namespace {

// The header's spelling is the one users' spreadsheets already expect.
constexpr std::string_view kCsvHeader =
    "\"Direction\",\"Service/Desintation Port Number\",\"Service/Desintation Port Name\",\"Sessions\","
    "\"Source IP Raw\",\"Source IP Name\",\"Source Port Number\",\"Source Port Name\",\"Destination IP Raw\","
    "\"Destination IP Name\",\"IP Protocol Number\",\"IP Protocol Name\",\"In Bytes/s\",\"Out Bytes/s\","
    "\"Cum. In Bytes\",\"Cum. Out Bytes\",\"Policy ID (FortiNet Only)\",\"First Seen\"\n";

constexpr std::string_view kSeveral = "...";

// Any direction other than outbound or several is written as "Inbound".
std::string_view DirectionText(std::int32_t direction)
{
    if (direction == kDirectionOutbound) return "Outbound";
    if (direction == kSeveralDirections) return kSeveral;
    return "Inbound";
}

// The port's name for the view: short names in Advanced view, long ones in Basic view.
std::string_view PortName(const CsvExportContext& context, std::int32_t port)
{
    // Any view mode other than 0 or 1 gives an empty name, and the caller then writes the number
    // in the name column.
    const SPortText& text = context.tables.LookupPortText(port);
    if (context.viewMode == 1) return text.shortName;
    if (context.viewMode == 0) return text.longName;
    return {};
}

std::string NameOfAddress(const CsvExportContext& context, const IpAddress& address, std::string_view text)
{
    // Without a resolver, the name column repeats the raw address text.
    if (context.names == nullptr) return std::string(text);
    return context.names->GetDNSName(address);
}

std::string FirstSeenText(std::int64_t firstSeen)
{
    const auto time = static_cast<std::time_t>(firstSeen);
    std::tm local{};
    // A time that cannot be converted gives an empty "First Seen" field.
    if (::localtime_r(&time, &local) == nullptr) return {};
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

void LogExportError(const std::filesystem::path& path, int error)
{
    WriteDebug(LOG_GENERAL, "Error exporting to CSV (%s), %d, %s", path.c_str(), error, std::strerror(error));
}

template <typename Sessions>
bool ExportToFile(const Sessions& list, const std::filesystem::path& path, const CsvExportContext& context)
{
    // errno is cleared so that an older value is not reported; EIO stands in when the stream fails
    // without setting it.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        LogExportError(path, errno != 0 ? errno : EIO);
        return false;
    }
    WriteSessionsCsv(out, list, context);
    // Closing flushes buffered data, so a write or flush failure shows up in the stream state
    // checked next.
    out.close();
    if (!out) {  // a full disk must not pass for a complete export
        LogExportError(path, errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace

CsvSessionWriter::CsvSessionWriter(std::ostream& out, const CsvExportContext& context)
    : out_(out), context_(context)
{
    line_.reserve(1024);
}

void CsvSessionWriter::WriteHeader()
{
    out_.write(kCsvHeader.data(), static_cast<std::streamsize>(kCsvHeader.size()));
}

// Quoted, with any quote inside doubled so a name cannot end its field early.
void CsvSessionWriter::AppendField(std::string_view text)
{
    // Every field but the first is preceded by a comma; a"b is written as "a""b".
    if (!line_.empty()) line_.push_back(',');
    line_.push_back('"');
    for (const char c : text) {
        if (c == '"') line_.push_back('"');
        line_.push_back(c);
    }
    line_.push_back('"');
}

void CsvSessionWriter::AppendNumberField(std::int64_t value)
{
    // 24 characters hold any 64-bit value, at most 19 digits and a sign, so to_chars cannot run
    // out of room.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;  // always fits
    AppendField(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void CsvSessionWriter::WriteSession(const SessionRecord& record)
{
    line_.clear();
    AppendField(DirectionText(record.direction));

    if (record.dstPort == kSeveralDstPorts) {
        AppendField(kSeveral);
        AppendField(kSeveral);
    } else {
        AppendNumberField(record.dstPort);
        const std::string_view name = PortName(context_, record.dstPort);
        // Without a name, the port number fills both columns.
        if (name.empty())
            AppendNumberField(record.dstPort);
        else
            AppendField(name);
    }

    AppendNumberField(record.sessionCount);

    const AddressText srcText = FormatAddress(record.srcAddr);
    AppendField(srcText);
    AppendField(NameOfAddress(context_, record.srcAddr, srcText));

    // A source port is named only when it looks like a server's port answering a client.
    if (record.srcPort == kSeveralSrcPorts) {
        AppendField(kSeveral);
        AppendField(kSeveral);
    } else {
        AppendNumberField(record.srcPort);
        const std::string_view name = PortName(context_, record.srcPort);
        // Port 443 answering 51234 is named; 51234 answering 443, or any port answering 1024 or
        // below, stays a number.
        if (!name.empty() && record.srcPort < 1024 && record.dstPort > 1024)
            AppendField(name);
        else
            AppendNumberField(record.srcPort);
    }

    const AddressText dstText = FormatAddress(record.dstAddr);
    AppendField(dstText);
    AppendField(NameOfAddress(context_, record.dstAddr, dstText));

    if (record.protocol == kSeveralProtocols) {
        AppendField(kSeveral);
        AppendField(kSeveral);
    } else {
        AppendNumberField(record.protocol);
        const std::string& name = context_.tables.LookupProtocolText(record.protocol).name;
        if (name.empty())
            AppendNumberField(record.protocol);
        else
            AppendField(name);
    }

    AppendField(WithThousandsSeparators(record.rateIn));
    AppendField(WithThousandsSeparators(record.rateOut));
    AppendField(WithThousandsSeparators(CumulativeIn(record)));
    AppendField(WithThousandsSeparators(CumulativeOut(record)));

    if (record.policyId == kSeveralPolicies)
        AppendField(kSeveral);
    else
        AppendNumberField(record.policyId);

    AppendField(FirstSeenText(record.firstSeen));
    line_.push_back('\n');
    // The whole line, including its newline, goes out in one write.
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

bool ExportSessionsCsv(const SessionList& list, const std::filesystem::path& path, const CsvExportContext& context)
{
    return ExportToFile(list, path, context);
}

bool ExportSessionsCsv(const LiveSessionList& list, const std::filesystem::path& path,
                       const CsvExportContext& context)
{
    return ExportToFile(list, path, context);
}

}  // namespace qm
