#pragma once
// Program-wide settings that are not tied to one firewall, kept in the per-user settings.

#include "config/SettingsData.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace qm {

class SettingsStore;

// Address-to-name option bits.
inline constexpr std::int32_t kNameNetBiosAndReverseDns = 1;
inline constexpr std::int32_t kNameReverseDns = 2;
inline constexpr std::int32_t kNameFirewallConfig = 4;

inline constexpr std::int32_t kMaxRecordFileCount = 20000;
inline constexpr std::int32_t kTimeZoneOffsetUnset = 99;
inline constexpr std::int32_t kMaxTimeZoneOffset = 23;  // hours either way
// The capture limit in MiB: 8 GiB by default (the largest table the program supports).
inline constexpr std::int32_t kDefaultMaxCaptureMB = 8192;
inline constexpr std::int32_t kLargestMaxCaptureMB = 1 << 20;

struct GlobalSettings {
    std::filesystem::path dataFolder;
    std::string recordedDataLocation;  // record store root; the data folder's "RecordedData" by default
    std::int32_t maxFileCount = 250;
    bool useProfileNameInPath = true;
    // Sessions directly to a Cisco firewall that the table hides.
    bool hideCiscoEsp = true;
    bool hideCiscoSysLog = false;
    bool hideCiscoSsh = false;
    bool hideCiscoTelnet = false;
    bool hideCiscoHttp = false;
    bool hideCiscoHttps = false;
    bool hideCiscoPing = false;
    bool hideCiscoSnmp = false;
    bool hideCiscoAny = false;
    bool hideMonitorConnection = true;
    std::int32_t addressToName = kNameReverseDns | kNameFirewallConfig;
    std::int32_t pixVersionDecode = 8;
    bool autoUpdateCheck = true;
    bool fgtAccessBannerCheck = false;
    bool autoExport = false;
    bool autoExportDelete = false;
    bool exportOpenFolder = false;
    std::string defaultProfile;
    std::string defaultSessionFilterProfile;
    std::string defaultAlertProfile;
    bool cumTotalsReset = true;
    std::int32_t timeZoneOffset = 0;  // hours
    std::string smtpEmailFrom;
    std::string smtpEmailTo;
    std::string smtpServer;  // may end in ":port"
    std::string smtpUser;
    std::string smtpPassword;  // plain in memory, scrambled when stored
    bool smtpServerAuth = false;
    bool smtpAllowPlainText = false;  // authentication may go over a connection without TLS
    std::string alertText = "Quillmarten Alert";
    std::int32_t maxGraphHeight = 0;  // Kbits/s; 0 means variable
    // One capture file at most, in MiB (MaxCaptureMB); a firewall's output beyond it is
    // abandoned rather than left to fill the disk.
    std::int32_t maxCaptureMB = kDefaultMaxCaptureMB;
    std::string graphLeftFortinet = "INBOUND - Kbits/s over time by Service/Destination Port";
    std::string graphRightFortinet = "OUTBOUND - Kbits/s over time by Service/Destination Port";
    std::string graphLeftCisco = "INBOUND - sessions Kbits/s over time";
    std::string graphRightCisco = "OUTBOUND - sessions Kbits/s over time";
    bool restrictCiscoConfigAccess = false;
    bool sessionDoubleClick = false;
    std::string ipInformationPre = "https://whois.arin.net/rest/ip/";
    std::string ipInformationPost = ".html";
    bool sendAlertQMR = false;
    // The product web site for event reports, the update check and the model report; empty
    // means nothing is ever sent to it.
    std::string productWebSite;
    bool screenResIgnore = false;
    // Suppressed warnings.
    bool doNotShowSshRecommended = false;
    bool doNotShowMaxCount = false;
    bool doNotShowSpace = false;
    bool doNotShowZoom = false;
    // Startup password lock.
    bool startupPasswordEnabled = false;
    std::string startupPassword;

    bool HasGlobalDefaultFilter() const { return !defaultSessionFilterProfile.empty(); }
    bool HasGlobalDefaultAlert() const { return !defaultAlertProfile.empty(); }
};

// The defaults, with the record store root inside the given data folder.
GlobalSettings DefaultGlobalSettings(const std::filesystem::path& dataFolder);

// Reads every value (absent ones take their defaults) and echoes each to the debug log.
// DefaultProfile is read only when the command line named no profile.
GlobalSettings LoadGlobalSettings(const SettingsData& data, const std::filesystem::path& dataFolder,
                                  bool commandLineProfileGiven);

// Writes every settings-page value, the suppressed warnings and the startup password, with
// the confirmation log lines. A password that cannot be stored fails the whole write.
struct SettingsSaveResult;
SettingsSaveResult ApplyGlobalSettings(SettingsStore& store, const GlobalSettings& settings);

// One global setting that can be changed by its stored name.
enum class GlobalSettingKind {
    Number,       // a number within [min, max]
    Flag,         // stored as 0 or 1
    Text,         // one line of text
    MailServer,   // one line of text: a host, or a host, a colon and a port from 1 to 65535
    ProfileName,  // empty, or the name of a stored profile in the section named by min's table
    Secret,       // a password, stored scrambled
    Folder,       // an existing folder
    LockFlag,     // the startup password switch, stored as one raw byte
    LockSecret,   // the startup password, stored as scrambled raw bytes
};

using GlobalSettingMember = std::variant<std::int32_t GlobalSettings::*, bool GlobalSettings::*,
                                         std::string GlobalSettings::*>;

struct GlobalSettingInfo {
    const char* section;
    const char* name;
    GlobalSettingKind kind;
    GlobalSettingMember member;
    bool onSettingsPage;  // written when the settings sheet is confirmed
    std::int32_t min = 0;
    std::int32_t max = 0;
    const char* profileSection = nullptr;  // for ProfileName
};

std::span<const GlobalSettingInfo> GlobalSettingCatalogue();
const GlobalSettingInfo* FindGlobalSetting(std::string_view name);

// The value of a setting as text (secrets masked).
std::string GlobalSettingText(const GlobalSettings& settings, const GlobalSettingInfo& info);

// Validates value as the settings pages do and stores it under its name; the error says
// what is wrong, in words for the user.
struct SettingChange {
    bool changed = false;
    std::string error;
    std::string storedText;  // the value as stored, as GlobalSettingText shows it
};
SettingChange SetGlobalSetting(SettingsStore& store, std::string_view name, std::string_view value);

}  // namespace qm
