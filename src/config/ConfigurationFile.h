#pragma once
// The values of the configuration file Quillmarten.ini. The start-up loader runs these
// steps in its fixed order around the registry loads; a null file means the file was
// missing, and every step then gives its defaults.

#include "config/DisplayTables.h"
#include "config/ProfileFile.h"

#include <string>

namespace qm {

inline constexpr const char* kConfigurationFileName = "Quillmarten.ini";

// Section "Connection".
struct ConnectionSwitches {
    int logLevel = 1;
    bool offlineData = false;
    bool validateRawData = true;
    bool useShowConfig = false;
    bool historicalLogging = true;
};

// Start-up values of the active session filter (section "Display").
struct StartupFilterTexts {
    std::string srcIP;
    std::string dstIP;
    std::string service;
    std::string ipProtocol;
    std::string direction;
    std::string sourcePort;
    std::string policyId;
    std::string summary = "3*";
    std::string sortFields = "01";
};

// The single values of section "Display".
struct DisplayValues {
    int playInterval = 0;  // 0, 1 or 2 seconds between replayed records
    bool fixup = true;
    bool zoomInPause = false;
    std::string summary = "3*";
    std::string sortFields = "01";
};

struct ConfigurationFileValues {
    ConnectionSwitches connection;
    StartupFilterTexts filter;
    int playInterval = 0;
    bool fixup = true;
    bool zoomInPause = false;
    DisplayTables tables;
};

// "LogLevel" as text (default "1") converted like atoi; non-numeric text gives 0.
int ReadLogLevel(const ProfileFile* file);
// Makes the level the debug log's mask, then echoes it ("LogLevel=%d"), so the echo is
// written exactly when the new mask asks for detail lines.
void ApplyLogLevel(int logLevel);

// The seven filter texts; summary and sort fields keep their defaults (ReadDisplayValues
// reads them, after the filter profile has been loaded).
StartupFilterTexts ReadStartupFilterTexts(const ProfileFile* file);

// The switches of section "Connection", each echoed to the debug log.
ConnectionSwitches ReadConnectionSwitches(const ProfileFile* file, int logLevel);

// PlayInterval (outside 0..2 becomes 2), Fixup, ZoomInPause (each echoed), Summary (at most
// 3 characters) and SrtFld.
DisplayValues ReadDisplayValues(const ProfileFile* file);
// Puts the display values where they belong: the three settings and the filter's summary
// and sort fields.
void ApplyDisplayValues(const DisplayValues& display, ConfigurationFileValues& values);

// The port, protocol and colour tables from the sections read whole.
DisplayTables ReadDisplayTables(const ProfileFile* file);

// Every file step in order, without the registry loads in between and without touching
// the log mask.
ConfigurationFileValues ReadConfigurationFileValues(const ProfileFile* file);

}  // namespace qm
