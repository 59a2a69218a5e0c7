// The Cisco identity and name-table parsers, and the choice of connection parser.

#include "session/CiscoParser.h"

#include "session/TextScan.h"
#include "support/HarrowUtils.h"
#include "support/Numbers.h"

namespace qm {

namespace {

// The serial every system parse starts from; it stays when no "Serial Number: " line with a value
// is read, and also when the capture cannot be opened.
constexpr const char* kSerialUnavailable = "Unavailable";

// Keywords of the version output, with their blanks.
constexpr std::string_view kFwsmVersion = "FWSM Firewall Version ";
constexpr std::string_view kPixVersion = "Cisco PIX Firewall Version ";
constexpr std::string_view kAsaVersion = "Security Appliance Software Version ";
constexpr std::string_view kSerialNumber = "Serial Number: ";
// The first line holding " up " with more text gives the host name as its first word;
// hostNameFound makes later such lines leave it alone.
constexpr std::string_view kUptime = " up ";
// The three blanks are part of the match, and the model is read from just after them up to the
// first comma, so "Hardware:   ASA5510, 256 MB RAM" gives "ASA5510".
constexpr std::string_view kHardware = "Hardware:   ";

constexpr std::string_view kNameLine = "name ";

std::string_view FirstWord(std::string_view text)
{
    return UpTo(text, ' ');
}

// A keyword found in a line that has more than the keyword.
bool HasValue(std::string_view line, std::string_view keyword)
{
    // Contains looks anywhere in the line, but a line that is only the keyword, such as "Serial
    // Number: " with nothing after it, is skipped, so an empty value never overwrites one read
    // earlier.
    return line.size() > keyword.size() && Contains(line, keyword);
}

struct VersionReadState {
    std::int32_t pixVersionDecode = kDefaultPixVersionDecode;
    bool hostNameFound = false;
};

// Only the configured address, the serial and the two format flags are reset; firmware, model and
// host name keep whatever they held until a line sets them. With both flags off,
// ProcessCiscoSessions picks the older-format parser.
void BeginSystemParse(CUnitData& data, std::string_view profileAddress)
{
    SetFixedText(data.unit.configuredAddress, profileAddress);
    SetFixedText(data.unit.liveSerial, kSerialUnavailable);
    data.ciscoOldFormat = false;
    data.ciscoNewFormat = false;
}

// The ASA's major version decides which connection listing the unit prints.
void ChooseConnectionFormat(CUnitData& data, std::int32_t pixVersionDecode)
{
    // The leading number of the firmware text before its first dot: "8.2(5)" gives 8, which is not
    // below the default of 8, so the new format is chosen; "7.2(4)" gives 7 and the older format.
    const std::int32_t major = LeadingInt32(UpTo(FixedText(data.unit.liveFirmware), '.'));
    if (major < pixVersionDecode)
        data.ciscoOldFormat = true;
    else
        data.ciscoNewFormat = true;
}

// Each keyword is tested on its own, so one line can set several fields. Order across lines
// matters: the serial is kept whole only if the ASA version line, which sets a format flag, came
// earlier or on the same line.
void ApplyVersionLine(CUnitData& data, std::string_view line, VersionReadState& state)
{
    UnitInfo& unit = data.unit;
    // The PIX and FWSM version words stand at the keyword's length from the line start.
    if (HasValue(line, kFwsmVersion)) SetFixedText(unit.liveFirmware, FirstWord(line.substr(kFwsmVersion.size())));
    if (HasValue(line, kPixVersion)) SetFixedText(unit.liveFirmware, FirstWord(line.substr(kPixVersion.size())));
    // The ASA value is taken after the keyword wherever it stands, unlike the PIX and FWSM values,
    // which are cut at the keyword's length from the line start.
    if (HasValue(line, kAsaVersion)) {
        SetFixedText(unit.liveFirmware, FirstWord(After(line, kAsaVersion)));
        ChooseConnectionFormat(data, state.pixVersionDecode);
    }
    if (HasValue(line, kSerialNumber)) {
        const std::string_view value = line.substr(kSerialNumber.size());
        // True only once an ASA version line has set a format flag in this parse; PIX and FWSM
        // serials keep only their first word.
        const bool asa = data.ciscoOldFormat || data.ciscoNewFormat;
        SetFixedText(unit.liveSerial, asa ? value : FirstWord(value));
    }
    if (HasValue(line, kUptime) && !state.hostNameFound) {
        SetFixedText(unit.hostName, FirstWord(line));
        state.hostNameFound = true;
    }
    if (HasValue(line, kHardware)) {
        WriteDebug(LOG_GENERAL, "Model line <%.*s>", static_cast<int>(line.size()), line.data());
        SetFixedText(unit.liveModel, UpTo(line.substr(kHardware.size()), ','));
    }
}

void ReadVersionLines(CUnitData& data, CaptureLineReader& reader, std::int32_t pixVersionDecode)
{
    VersionReadState state;
    state.pixVersionDecode = pixVersionDecode;
    std::string_view piece;
    while (reader.Next(piece)) ApplyVersionLine(data, StripLineEnd(piece), state);
}

void LogCiscoData(const UnitInfo& unit)
{
    const std::string_view model = FixedText(unit.liveModel);
    const std::string_view firmware = FixedText(unit.liveFirmware);
    const std::string_view serial = FixedText(unit.liveSerial);
    const std::string_view host = FixedText(unit.hostName);
    WriteDebug(LOG_GENERAL, "Cisco data %.*s, %.*s, %.*s, %.*s", static_cast<int>(model.size()), model.data(),
               static_cast<int>(firmware.size()), firmware.data(), static_cast<int>(serial.size()), serial.data(),
               static_cast<int>(host.size()), host.data());
}

void LogUnopenedCapture(const std::filesystem::path& path)
{
    WriteDebug(LOG_GENERAL, "Error opening file: %s", path.c_str());
}

// "name 10.1.1.5 webserver" or "name 2001:db8::5 webserver6": the address, then the name
// after one blank.
void ApplyConfigLine(std::string_view line, AddressNameResolver& names)
{
    if (!line.starts_with(kNameLine)) return;
    const std::string_view rest = line.substr(kNameLine.size());
    const std::string_view address = FirstWord(rest);
    // No blank after the address means there is no name word, so the line is dropped.
    if (address.size() == rest.size()) return;
    // The name starts right after one blank; a second blank makes it empty, and the check below
    // then drops the line.
    const std::string_view name = FirstWord(rest.substr(address.size() + 1));
    // A line without both words defines nothing; an empty name would match empty words.
    if (address.empty() || name.empty()) return;
    // Of the lines holding a ":" only those naming an address count (an IPv6 one, or one
    // whose description holds the ":").
    if (Contains(line, ":") && !ParseIpAddress(address)) return;
    names.AddFirewallAddressItem(name, address);
}

}  // namespace

void ParsePIXSystem(CUnitData& data, CaptureLineReader& reader, std::string_view profileAddress,
                    std::int32_t pixVersionDecode)
{
    BeginSystemParse(data, profileAddress);
    // Unlike ProcessPIXSystem, an unopened reader logs no error and leaves only the reset values.
    if (reader.IsOpen()) ReadVersionLines(data, reader, pixVersionDecode);
    LogCiscoData(data.unit);
}

bool ProcessPIXSystem(CUnitData& data, const CaptureLocation& location, std::string_view profileAddress,
                      std::int32_t pixVersionDecode)
{
    const std::filesystem::path path = location.PathOf(kPixVersionFile);
    CaptureLineReader reader(path);
    BeginSystemParse(data, profileAddress);
    if (reader.IsOpen())
        ReadVersionLines(data, reader, pixVersionDecode);
    else
        LogUnopenedCapture(path);
    LogCiscoData(data.unit);
    return reader.IsOpen();
}

void ParsePIXConfig(CUnitData& /*data*/, CaptureLineReader& reader, AddressNameResolver& names)
{
    // The table is emptied before the open check, so names from an earlier configuration do not
    // outlive a capture that is missing.
    names.ClearFirewallTable();
    if (!reader.IsOpen()) return;
    std::string_view piece;
    while (reader.Next(piece)) ApplyConfigLine(StripLineEnd(piece), names);
}

bool ProcessPIXConfig(CUnitData& data, const CaptureLocation& location, AddressNameResolver& names)
{
    const std::filesystem::path path = location.PathOf(kPixConfigFile);
    CaptureLineReader reader(path);
    if (!reader.IsOpen()) LogUnopenedCapture(path);
    ParsePIXConfig(data, reader, names);
    return reader.IsOpen();
}

PollParseResult ProcessCiscoSessions(CUnitData& data, const CaptureLocation& location, PollContext& context,
                                     bool validateRawData)
{
    // ciscoNewFormat is set only by an ASA version line, so PIX, FWSM and units whose version
    // capture failed go to the older parser; validateRawData matters only there.
    return data.ciscoNewFormat ? ProcessPIXSessions8(data, location, context)
                               : ProcessPIXSessions(data, location, context, validateRawData);
}

PollParseResult ParseCiscoSessions(CUnitData& data, CaptureLineReader& reader, PollContext& context,
                                   bool validateRawData)
{
    return data.ciscoNewFormat ? ParsePIXSessions8(data, reader, context)
                               : ParsePIXSessions(data, reader, context, validateRawData);
}

}  // namespace qm
