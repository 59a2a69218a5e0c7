/*
 * Reads the configuration file's "Connection" and "Display" sections into value structs, falling
 * back to a default whenever a key is absent. ReadConfigurationFileValues runs the steps in this
 * order: log level, filter texts, connection switches, display values, then the port, protocol and
 * colour tables. The display values are read into their own struct and then spread over the
 * settings and the filter. Reading the log level and applying it are separate steps, so the caller
 * decides when the debug mask changes.
 */
#include "config/ConfigurationFile.h"

#include "support/HarrowUtils.h"
#include "support/Numbers.h"

namespace qm {

namespace {

constexpr const char* kConnectionSection = "Connection";
constexpr const char* kDisplaySection = "Display";

constexpr std::size_t kSummaryLimit = 3;
// The largest PlayInterval accepted. An out-of-range value is clamped to this, not to the default
// 0.
constexpr int kLongestPlayInterval = 2;

// Echoes the value in force, as 0 or 1, whether it came from the file or from the default.
bool ReadEchoedBool(const ProfileFile* file, const char* section, const char* key, bool defaultValue)
{
    const bool value = ReadBool(file, section, key, defaultValue);
    WriteDebug(LOG_DETAIL, "INI/Default %s=%d", key, value ? 1 : 0);
    return value;
}

}  // namespace

int ReadLogLevel(const ProfileFile* file)
{
    // Read as text so that a value with trailing characters still gives its leading number.
    return LeadingInt32(ReadText(file, kConnectionSection, "LogLevel", "1"));
}

void ApplyLogLevel(int logLevel)
{
    CHarrowUtils::Instance().SetLevelMask(logLevel);
    WriteDebug(LOG_DETAIL, "LogLevel=%d", logLevel);
}

StartupFilterTexts ReadStartupFilterTexts(const ProfileFile* file)
{
    StartupFilterTexts texts;
    texts.srcIP = ReadText(file, kDisplaySection, "SrcIPFlt", "");
    texts.dstIP = ReadText(file, kDisplaySection, "DstIPFlt", "");
    texts.service = ReadText(file, kDisplaySection, "SvcFlt", "");
    texts.ipProtocol = ReadText(file, kDisplaySection, "IPProtFlt", "");
    texts.direction = ReadText(file, kDisplaySection, "OrigIntFlt", "");
    texts.sourcePort = ReadText(file, kDisplaySection, "SourcePrtFlt", "");
    texts.policyId = ReadText(file, kDisplaySection, "PolicyIDFlt", "");
    return texts;
}

ConnectionSwitches ReadConnectionSwitches(const ProfileFile* file, int logLevel)
{
    ConnectionSwitches switches;
    switches.logLevel = logLevel;
    switches.offlineData = ReadEchoedBool(file, kConnectionSection, "OfflineData", false);
    switches.validateRawData = ReadEchoedBool(file, kConnectionSection, "ValidateRawData", true);
    switches.useShowConfig = ReadEchoedBool(file, kConnectionSection, "UseShowConfig", false);
    switches.historicalLogging = ReadEchoedBool(file, kConnectionSection, "HistoricalLogging", true);
    return switches;
}

DisplayValues ReadDisplayValues(const ProfileFile* file)
{
    DisplayValues display;
    display.playInterval = ReadInt(file, kDisplaySection, "PlayInterval", 0);
    // A value of 7 or -1 both become 2, while 0, 1 and 2 pass unchanged.
    if (display.playInterval < 0 || display.playInterval > kLongestPlayInterval) {
        display.playInterval = kLongestPlayInterval;
    }
    WriteDebug(LOG_DETAIL, "INI/Default PlayInterval=%d", display.playInterval);
    display.fixup = ReadEchoedBool(file, kDisplaySection, "Fixup", true);
    // Cut to three characters, so "4*AB" becomes "4*A". The default "3*" is unaffected.
    display.summary = ReadText(file, kDisplaySection, "Summary", "3*").substr(0, kSummaryLimit);
    display.sortFields = ReadText(file, kDisplaySection, "SrtFld", "01");
    display.zoomInPause = ReadEchoedBool(file, kDisplaySection, "ZoomInPause", false);
    return display;
}

void ApplyDisplayValues(const DisplayValues& display, ConfigurationFileValues& values)
{
    values.playInterval = display.playInterval;
    values.fixup = display.fixup;
    values.zoomInPause = display.zoomInPause;
    values.filter.summary = display.summary;
    values.filter.sortFields = display.sortFields;
}

DisplayTables ReadDisplayTables(const ProfileFile* file)
{
    return DisplayTables(BuildPortTable(ReadSectionPairs(file, "Ports")),
                         BuildProtocolTable(ReadSectionPairs(file, "Protocols")),
                         BuildColourTable(ReadSectionPairs(file, "Colours")));
}

ConfigurationFileValues ReadConfigurationFileValues(const ProfileFile* file)
{
    ConfigurationFileValues values;
    const int logLevel = ReadLogLevel(file);
    // The filter must be assigned before ApplyDisplayValues. Assigning StartupFilterTexts resets
    // summary and sortFields to their defaults, and the display values then overwrite them.
    values.filter = ReadStartupFilterTexts(file);
    values.connection = ReadConnectionSwitches(file, logLevel);
    ApplyDisplayValues(ReadDisplayValues(file), values);
    values.tables = ReadDisplayTables(file);
    return values;
}

}  // namespace qm
