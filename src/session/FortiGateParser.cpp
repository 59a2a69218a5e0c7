// The FortiGate identity captures: system status, session timeouts and interface list.

#include "session/FortiGateParser.h"

#include "session/TextScan.h"
#include "support/HarrowUtils.h"

namespace qm {

namespace {

constexpr std::string_view kVersionKey = "Version:";
constexpr std::string_view kSerialKey = "Serial-Number:";
constexpr std::string_view kHostNameKey = "Hostname:";
constexpr std::string_view kHaActiveActiveKey = "Current HA mode: a-a,";
constexpr std::string_view kDefaultTimeoutKey = "Default timeout=";
constexpr std::string_view kSubsidiaryKey = "Subsidary unit";  // the firewall's own spelling
constexpr std::string_view kInterfaceNameKey = "if=";
constexpr std::string_view kInterfaceIndexKey = "index=";

// What a "Version:" line without a firmware part gives.
constexpr std::string_view kModelErrorText = "Model Error";
constexpr std::string_view kFirmwareErrorText = "99.9";
// What a build number without a following "," gives.
constexpr std::string_view kUnknownBuildText = "9999";

std::string_view SkipSpaces(std::string_view text)
{
    // Only spaces are skipped, not tabs; a text of nothing but spaces yields an empty view.
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// The value of a "Keyword: value" line: the keyword is taken to stand at the line start,
// then blanks are skipped and the value runs to the next blank.
std::string_view WordAfterLeadingKeyword(std::string_view line, std::string_view keyword)
{
    // Callers test Contains first, so the line is at least as long as the keyword; "Serial-Number:
    // FGT60 x" gives "FGT60".
    return UpTo(SkipSpaces(line.substr(keyword.size())), ' ');
}

// The int length that the %.*s log format needs, since the views carry no terminating null.
int LogLength(std::string_view text)
{
    return static_cast<int>(text.size());
}

// Hands each line of the capture, without its line end, to handle.
template <typename Handler>
void ForEachCaptureLine(CaptureLineReader& reader, Handler handle)
{
    std::string_view piece;
    while (reader.Next(piece)) handle(StripLineEnd(piece));
}

void LogOpenError(const std::filesystem::path& path)
{
    WriteDebug(LOG_GENERAL, "Error opening file: %s", path.c_str());
}

void ParseVersionLine(UnitInfo& unit, std::string_view line)
{
    WriteDebug(LOG_GENERAL, "Model line <%.*s>", LogLength(line), line.data());
    // For "Version: FortiGate-60 v5.2,build0701" rest is "FortiGate-60 v5.2,build0701"; the first
    // blank splits it into model "FortiGate-60" and firmware "v5.2", cut at the comma.
    const std::string_view rest = SkipSpaces(line.substr(kVersionKey.size()));
    const std::size_t blank = rest.find(' ');
    // With no blank after the model both fields get the fixed error texts rather than keeping
    // older values.
    if (blank == std::string_view::npos) {
        SetFixedText(unit.liveModel, kModelErrorText);
        SetFixedText(unit.liveFirmware, kFirmwareErrorText);
    } else {
        SetFixedText(unit.liveModel, rest.substr(0, blank));
        SetFixedText(unit.liveFirmware, UpTo(rest.substr(blank + 1), ','));
    }
    bool hasBuild = false;
    // The build is looked for in the whole line, apart from the model split: no "build" clears the
    // field, and a build with no comma after it gets the unknown-build text.
    const std::string_view afterBuild = After(line, "build", hasBuild);
    const std::size_t comma = afterBuild.find(',');
    if (!hasBuild) {
        SetFixedText(unit.liveBuild, "");
    } else if (comma == std::string_view::npos) {
        SetFixedText(unit.liveBuild, kUnknownBuildText);
    } else {
        SetFixedText(unit.liveBuild, afterBuild.substr(0, comma));
    }
}

void ParseSystemLine(UnitInfo& unit, std::string_view line)
{
    // Each key is tested on its own, so one line may feed several fields, and a later matching
    // line overwrites an earlier one.
    if (Contains(line, kVersionKey)) ParseVersionLine(unit, line);
    if (Contains(line, kSerialKey)) SetFixedText(unit.liveSerial, WordAfterLeadingKeyword(line, kSerialKey));
    if (Contains(line, kHostNameKey)) SetFixedText(unit.hostName, WordAfterLeadingKeyword(line, kHostNameKey));
    // Active-active is only ever raised here; it is lowered by ForgetClusterState before the parse
    // and by the TTL parse after it.
    if (Contains(line, kHaActiveActiveKey)) unit.haActiveActive = 1;
}

// Every identification derives the cluster state afresh: a unit that left active-active
// mode since the last login must not be polled as a cluster.
void ForgetClusterState(UnitInfo& unit)
{
    unit.haActiveActive = 0;
    SetFixedText(unit.subsidiaryUnit, "");
}

void LogVersionSummary(const UnitInfo& unit)
{
    const std::string_view model = FixedText(unit.liveModel);
    const std::string_view firmware = FixedText(unit.liveFirmware);
    const std::string_view build = FixedText(unit.liveBuild);
    const std::string_view serial = FixedText(unit.liveSerial);
    const std::string_view host = FixedText(unit.hostName);
    WriteDebug(LOG_GENERAL, "FortiGate Version data %.*s, %.*s %.*s, %.*s, %.*s", LogLength(model), model.data(),
               LogLength(firmware), firmware.data(), LogLength(build), build.data(), LogLength(serial),
               serial.data(), LogLength(host), host.data());
}

void ParseTtlLine(CUnitData& data, std::string_view line, bool& entriesRestarted)
{
    // The number is read from just past the key's length, which assumes the key opens the line.
    if (Contains(line, kDefaultTimeoutKey)) data.ttlTable.defaultTimeout = ScanInt32(line.substr(kDefaultTimeoutKey.size()));
    bool hasProtocol = false;
    bool hasPort = false;
    bool hasTimeout = false;
    const std::string_view protocol = After(line, "protocol=", hasProtocol);
    const std::string_view port = After(line, "port=", hasPort);
    const std::string_view timeout = After(line, "timeout=", hasTimeout);
    // A line counts as a table entry only when all three keys are present in it.
    if (hasProtocol && hasPort && hasTimeout) {
        // Each run replaces the table, but only once it has an entry to offer.
        if (!entriesRestarted) data.ttlTable.entries.clear();
        entriesRestarted = true;
        data.ttlTable.entries.push_back({ScanInt32(protocol), ScanInt32(port), ScanInt32(timeout)});
    }
    // The subsidiary name runs from the line's second character up to the first '>'.
    if (Contains(line, kSubsidiaryKey)) SetFixedText(data.unit.subsidiaryUnit, UpTo(line.substr(1), '>'));
}

void ParseInterfaceLine(CUnitData& data, std::string_view line)
{
    bool hasIndex = false;
    const std::string_view index = After(line, kInterfaceIndexKey, hasIndex);
    // Lines need both "index=" and "if="; the name is read from just past the length of "if=",
    // taking the key to open the line.
    if (!hasIndex || !Contains(line, kInterfaceNameKey)) return;
    UnitInterface entry;
    const std::string_view afterName = line.substr(kInterfaceNameKey.size());
    SetFixedText(entry.name, afterName.substr(0, FindBlank(afterName)));  // a tab ends it too
    entry.type = data.InterfaceType(FixedText(entry.name));
    entry.index = ScanInt32(index);
    data.interfaceTable.push_back(entry);
}

}  // namespace

void ParseFortiGateSystem(CUnitData& data, CaptureLineReader& reader, std::string_view profileAddress)
{
    // The configured address and the cluster state are reset before reading, so a capture that
    // says nothing about HA leaves the unit out of active-active.
    SetFixedText(data.unit.configuredAddress, profileAddress);
    ForgetClusterState(data.unit);
    ForEachCaptureLine(reader, [&data](std::string_view line) { ParseSystemLine(data.unit, line); });
    LogVersionSummary(data.unit);
}

bool ProcessFortiGateSystem(CUnitData& data, const CaptureLocation& location, std::string_view profileAddress)
{
    const std::filesystem::path path = location.PathOf(kUnitSystemFile);
    CaptureLineReader reader(path);
    if (!reader.IsOpen()) {
        LogOpenError(path);
        // Even without the capture the address is set and the cluster state forgotten, so a stale
        // cluster is not polled; model, firmware, build, serial and host keep their earlier values
        // and are logged as they stand.
        SetFixedText(data.unit.configuredAddress, profileAddress);
        ForgetClusterState(data.unit);
        LogVersionSummary(data.unit);
        return false;
    }
    ParseFortiGateSystem(data, reader, profileAddress);
    return true;
}

void ParseFortiGateTTL(CUnitData& data, CaptureLineReader& reader)
{
    // Starts false for each capture, so its first entry line clears the previous table, and a
    // capture with no entries keeps it.
    bool entriesRestarted = false;
    ForEachCaptureLine(reader, [&](std::string_view line) { ParseTtlLine(data, line, entriesRestarted); });
    // Active-active counts only when the cluster also named a unit to switch to.
    if (data.unit.haActiveActive == 1 && FixedText(data.unit.subsidiaryUnit).empty()) data.unit.haActiveActive = 0;
}

// When this file cannot be opened the check that demotes active-active without a subsidiary does
// not run, so the flag from the system parse stands.
bool ProcessFortiGateTTL(CUnitData& data, const CaptureLocation& location)
{
    const std::filesystem::path path = location.PathOf(kUnitTtlFile);
    CaptureLineReader reader(path);
    if (!reader.IsOpen()) {
        LogOpenError(path);
        return false;
    }
    ParseFortiGateTTL(data, reader);
    return true;
}

void ParseFortiGateInterfaceList(CUnitData& data, CaptureLineReader& reader)
{
    // The table is rebuilt from scratch, so interfaces absent from this capture drop out.
    data.interfaceTable.clear();
    ForEachCaptureLine(reader, [&data](std::string_view line) { ParseInterfaceLine(data, line); });
    for (const UnitInterface& entry : data.interfaceTable) {
        WriteDebug(LOG_GENERAL, "Interfaces: Index=%d, Name=%s, Type=%d", entry.index, entry.name, entry.type);
    }
}

bool ProcessFortiGateInterfaceList(CUnitData& data, const CaptureLocation& location)
{
    // Cleared before the open, so a capture that cannot be opened leaves the unit with no
    // interfaces.
    data.interfaceTable.clear();
    const std::filesystem::path path = location.PathOf(kUnitInterfaceFile);
    CaptureLineReader reader(path);
    if (!reader.IsOpen()) {
        LogOpenError(path);
        return false;
    }
    ParseFortiGateInterfaceList(data, reader);
    return true;
}

}  // namespace qm
