/*
 * Loads, saves and edits the program's global settings through a settings store. kCatalogue gives,
 * for each stored value, its section, name, kind, the GlobalSettings member it maps to, whether
 * the settings page writes it, and its numeric limits or profile section. ApplyGlobalSettings
 * walks the catalogue to write the page's values in one edit. FindGlobalSetting, GlobalSettingText
 * and SetGlobalSetting use it to read or change a single named value. LoadGlobalSettings reads
 * each value one by one, starting from DefaultGlobalSettings, with its own range checks and
 * logging. The mail password is stored scrambled, while the startup password is stored as a salted
 * hash.
 */
#include "config/GlobalSettings.h"

#include "config/PasswordScramble.h"
#include "config/StartupPassword.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"
#include "support/Numbers.h"

#include <algorithm>
#include <array>

namespace qm {

namespace {

using Kind = GlobalSettingKind;
using GS = GlobalSettings;

constexpr const char* kGlobal = kGlobalSettingsSection;
constexpr const char* kDoNotShow = kDoNotShowSection;
constexpr const char* kLock = kWindowPositionSection;
// This is the largest int32_t, used as the upper bound for numbers that have no tighter limit.
constexpr std::int32_t kMaxNumber = 2147483647;

// Stored names in the order they are written.
const std::array kCatalogue = {
    GlobalSettingInfo{kGlobal, "AddressToName", Kind::Number, &GS::addressToName, true, 0, 7},
    GlobalSettingInfo{kGlobal, "QMRDataLocation", Kind::Folder, &GS::recordedDataLocation, true},
    GlobalSettingInfo{kGlobal, "QMRMaxFileCount", Kind::Number, &GS::maxFileCount, true, 0, kMaxRecordFileCount},
    GlobalSettingInfo{kGlobal, "UseProfileNameInQMRPath", Kind::Flag, &GS::useProfileNameInPath, true},
    GlobalSettingInfo{kGlobal, "HideCiscoDirectConnectionESP", Kind::Flag, &GS::hideCiscoEsp, true},
    GlobalSettingInfo{kGlobal, "HideCiscoDirectConnectionSysLog", Kind::Flag, &GS::hideCiscoSysLog, true},
    GlobalSettingInfo{kGlobal, "HideCiscoDirectConnectionSSH", Kind::Flag, &GS::hideCiscoSsh, true},
    GlobalSettingInfo{kGlobal, "HideCiscoDirectConnectionTel", Kind::Flag, &GS::hideCiscoTelnet, true},
    GlobalSettingInfo{kGlobal, "HideCiscoDirectConnectionHTTP", Kind::Flag, &GS::hideCiscoHttp, true},
    GlobalSettingInfo{kGlobal, "HideCiscoDirectConnectionHTTPS", Kind::Flag, &GS::hideCiscoHttps, true},
    GlobalSettingInfo{kGlobal, "HideCiscoDirectConnectionPing", Kind::Flag, &GS::hideCiscoPing, true},
    GlobalSettingInfo{kGlobal, "HideCiscoDirectConnectionSNMP", Kind::Flag, &GS::hideCiscoSnmp, true},
    GlobalSettingInfo{kGlobal, "HideCiscoDirectConnectionANY", Kind::Flag, &GS::hideCiscoAny, true},
    GlobalSettingInfo{kGlobal, "HideQuillmartenMonitorConnection", Kind::Flag, &GS::hideMonitorConnection, true},
    GlobalSettingInfo{kGlobal, "PIXVersionDetailAllDecode", Kind::Number, &GS::pixVersionDecode, false, 0, kMaxNumber},
    GlobalSettingInfo{kGlobal, "MiscAutoUpdateCheck", Kind::Flag, &GS::autoUpdateCheck, true},
    GlobalSettingInfo{kGlobal, "FGT-AccessBannerCheck", Kind::Flag, &GS::fgtAccessBannerCheck, true},
    GlobalSettingInfo{kGlobal, "AutoExportFeature", Kind::Flag, &GS::autoExport, true},
    GlobalSettingInfo{kGlobal, "AutoExportDelete", Kind::Flag, &GS::autoExportDelete, true},
    GlobalSettingInfo{kGlobal, "ExportOpenFolder", Kind::Flag, &GS::exportOpenFolder, true},
    GlobalSettingInfo{kGlobal, "DefaultProfile", Kind::ProfileName, &GS::defaultProfile, true, 0, 0, kProfilesSection},
    GlobalSettingInfo{kGlobal, "DefaultSessionFilterProfile", Kind::ProfileName, &GS::defaultSessionFilterProfile,
                      true, 0, 0, kFiltersSection},
    GlobalSettingInfo{kGlobal, "DefaultAlertProfile", Kind::ProfileName, &GS::defaultAlertProfile, true, 0, 0,
                      kAlertsSection},
    GlobalSettingInfo{kGlobal, "CumTotalsReset", Kind::Flag, &GS::cumTotalsReset, true},
    GlobalSettingInfo{kGlobal, "TimeZoneOffset", Kind::Number, &GS::timeZoneOffset, false, -kMaxTimeZoneOffset,
                      kMaxTimeZoneOffset},
    GlobalSettingInfo{kGlobal, "SMTPEmailFrom", Kind::Text, &GS::smtpEmailFrom, true},
    GlobalSettingInfo{kGlobal, "SMTPEmailTo", Kind::Text, &GS::smtpEmailTo, true},
    GlobalSettingInfo{kGlobal, "SMTPServer", Kind::MailServer, &GS::smtpServer, true},
    GlobalSettingInfo{kGlobal, "SMTPUser", Kind::Text, &GS::smtpUser, true},
    GlobalSettingInfo{kGlobal, "SMTPPass", Kind::Secret, &GS::smtpPassword, true},
    GlobalSettingInfo{kGlobal, "SMTPServerAuth", Kind::Flag, &GS::smtpServerAuth, true},
    GlobalSettingInfo{kGlobal, "SMTPAllowPlainText", Kind::Flag, &GS::smtpAllowPlainText, true},
    GlobalSettingInfo{kGlobal, "AlertText", Kind::Text, &GS::alertText, true},
    GlobalSettingInfo{kGlobal, "MaxGraphHeight", Kind::Number, &GS::maxGraphHeight, true, 0, kMaxNumber},
    GlobalSettingInfo{kGlobal, "MaxCaptureMB", Kind::Number, &GS::maxCaptureMB, false, 1, kLargestMaxCaptureMB},
    GlobalSettingInfo{kGlobal, "Graph.Left.Fortinet", Kind::Text, &GS::graphLeftFortinet, false},
    GlobalSettingInfo{kGlobal, "Graph.Right.Fortinet", Kind::Text, &GS::graphRightFortinet, false},
    GlobalSettingInfo{kGlobal, "Graph.Left.Cisco", Kind::Text, &GS::graphLeftCisco, false},
    GlobalSettingInfo{kGlobal, "Graph.Right.Cisco", Kind::Text, &GS::graphRightCisco, false},
    GlobalSettingInfo{kGlobal, "RestrictCiscoConfigAccess", Kind::Flag, &GS::restrictCiscoConfigAccess, false},
    GlobalSettingInfo{kGlobal, "SessionDoubleClick", Kind::Flag, &GS::sessionDoubleClick, false},
    GlobalSettingInfo{kGlobal, "IP-Information-Pre", Kind::Text, &GS::ipInformationPre, false},
    GlobalSettingInfo{kGlobal, "IP-Information-Post", Kind::Text, &GS::ipInformationPost, false},
    GlobalSettingInfo{kGlobal, "SendAlertQMR", Kind::Flag, &GS::sendAlertQMR, false},
    GlobalSettingInfo{kGlobal, "ProductWebSite", Kind::Text, &GS::productWebSite, true},
    GlobalSettingInfo{kGlobal, "ScreenResIgnore", Kind::Flag, &GS::screenResIgnore, false},
    GlobalSettingInfo{kDoNotShow, "SSHRec", Kind::Flag, &GS::doNotShowSshRecommended, true},
    GlobalSettingInfo{kDoNotShow, "QMR-MaxCount", Kind::Flag, &GS::doNotShowMaxCount, true},
    GlobalSettingInfo{kDoNotShow, "QMR-Space", Kind::Flag, &GS::doNotShowSpace, true},
    GlobalSettingInfo{kDoNotShow, "Zoom", Kind::Flag, &GS::doNotShowZoom, true},
    GlobalSettingInfo{kLock, "WP1", Kind::LockFlag, &GS::startupPasswordEnabled, true},
    GlobalSettingInfo{kLock, "WP2", Kind::LockSecret, &GS::startupPassword, true},
};

// Friendlier names for the two startup password values.
struct Alias {
    // This is the name a user may type.
    const char* alias;
    // This is the stored catalogue name that the alias stands for.
    const char* name;
};
// FindGlobalSetting replaces a matching alias with its stored name before it searches the
// catalogue.
constexpr std::array kAliases = {Alias{"StartupPasswordEnabled", "WP1"}, Alias{"StartupPassword", "WP2"}};

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

// Two texts are equal when their sizes match and CaseInsensitiveLess orders neither one before the
// other, so "wp1" matches "WP1".
bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && !CaseInsensitiveLess{}(a, b) && !CaseInsensitiveLess{}(b, a);
}

// The fallback is passed as 1 or 0, and any nonzero stored number reads as true, so a stored 2
// gives true.
bool FlagFrom(const SettingsData& data, const char* section, const char* name, bool fallback)
{
    return data.Number(section, name, fallback ? 1 : 0) != 0;
}

std::size_t Utf8Characters(std::string_view text)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" (2 bytes) counts
    // as one character.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The startup password as the settings carry it: its stored hash, or the plain text of a
// value still in the older scrambled form (accepted once at start, then re-stored hashed).
std::string StartupPasswordFromBytes(const SettingBytes& bytes)
{
    // The stored bytes are taken as text.
    const std::string stored(bytes.begin(), bytes.end());
    // A stored hash is passed through unchanged, so comparing against it stays with the hashing
    // code.
    if (IsStartupPasswordHash(stored)) return stored;
    std::string plain = stored;
    // A scrambled value of kScrambledLength + 1 bytes that ends in NUL loses the NUL before it is
    // unscrambled.
    if (plain.size() == kScrambledLength + 1 && plain.back() == '\0') plain.pop_back();
    // If the old value cannot be unscrambled, the password becomes empty.
    return UnscramblePassword(plain).value_or(std::string{});
}

// The startup password is stored only as a salted hash; a hash already held is kept.
std::optional<SettingBytes> StartupPasswordBytes(const std::string& password)
{
    // Keeping an existing hash as it is means re-saving settings that were loaded with a hash does
    // not hash that hash again.
    if (IsStartupPasswordHash(password)) return SettingBytes(password.begin(), password.end());
    // The limit counts characters, not bytes.
    if (Utf8Characters(password) > kMaxStartupPasswordLength) return std::nullopt;
    const auto hash = HashStartupPassword(password);
    if (!hash) return std::nullopt;
    return SettingBytes(hash->begin(), hash->end());
}


// Converts one member into the form it is stored in: Number and Flag become int32_t, LockFlag
// becomes a single byte, the text kinds become strings, Secret becomes scrambled text, and
// LockSecret becomes hash bytes. On failure it sets *error and still returns an empty value, so
// the caller must check error after every call.
SettingValue StoredValue(const GlobalSettings& settings, const GlobalSettingInfo& info, std::string* error)
{
    switch (info.kind) {
    // Each catalogue row must pair its kind with a member of the matching type, or std::get throws
    // std::bad_variant_access.
    case Kind::Number: return settings.*std::get<std::int32_t GS::*>(info.member);
    case Kind::Flag: return std::int32_t{settings.*std::get<bool GS::*>(info.member) ? 1 : 0};
    // The single byte 0 or 1 is what LoadGlobalSettings tests through the first byte of WP1.
    case Kind::LockFlag: return SettingBytes{static_cast<std::uint8_t>(settings.*std::get<bool GS::*>(info.member))};
    case Kind::Text:
    case Kind::MailServer:
    case Kind::ProfileName:
    case Kind::Folder: return settings.*std::get<std::string GS::*>(info.member);
    case Kind::Secret: {
        const std::string& plain = settings.*std::get<std::string GS::*>(info.member);
        if (plain.empty()) return std::string{};  // an empty password is stored as empty text
        auto scrambled = ScramblePassword(plain);
        // The error text stops ApplyGlobalSettings before this empty value is written.
        if (!scrambled) *error = std::string(info.name) + ": the password is too long to be stored";
        return scrambled.value_or(std::string{});
    }
    case Kind::LockSecret: {
        auto bytes = StartupPasswordBytes(settings.*std::get<std::string GS::*>(info.member));
        if (!bytes) {
            *error = "Startup password: the password is too long to be stored";
            return SettingBytes{};
        }
        return *bytes;
    }
    }
    // Reached only for a kind value outside the cases above.
    return std::int32_t{0};
}

}  // namespace

// Only the data folder and the recorded-data folder under it are set here; every other field keeps
// the GlobalSettings defaults.
GlobalSettings DefaultGlobalSettings(const std::filesystem::path& dataFolder)
{
    GlobalSettings settings;
    settings.dataFolder = dataFolder;
    settings.recordedDataLocation = (dataFolder / "RecordedData").string();
    return settings;
}

// Reads the values in a fixed order, each with the default as its fallback, and logs most of them.
// When a profile was given on the command line, DefaultProfile is not read.
GlobalSettings LoadGlobalSettings(const SettingsData& data, const std::filesystem::path& dataFolder,
                                  bool commandLineProfileGiven)
{
    const GlobalSettings defaults = DefaultGlobalSettings(dataFolder);
    // Starting from a copy of the defaults means any value not read below keeps its default.
    GlobalSettings s = defaults;
    auto number = [&](const char* name, std::int32_t fallback) { return data.Number(kGlobal, name, fallback); };
    auto flag = [&](const char* name, bool fallback) { return FlagFrom(data, kGlobal, name, fallback); };
    auto text = [&](const char* name, const std::string& fallback) { return data.Text(kGlobal, name, fallback); };

    s.addressToName = number("AddressToName", defaults.addressToName);
    WriteDebug(LOG_GENERAL, "AddressToName=%d", s.addressToName);

    // The stored location is used only if it is an existing directory; otherwise the default stays
    // and the bad value is logged. The error_code overload keeps is_directory from throwing.
    if (auto location = data.Text(kGlobal, "QMRDataLocation")) {
        std::error_code ignored;
        if (std::filesystem::is_directory(*location, ignored)) {
            s.recordedDataLocation = *location;
        } else {
            WriteDebug(LOG_GENERAL, "QMR Data Location invalid=%s", location->c_str());
        }
    }
    WriteDebug(LOG_GENERAL, "QMR Data Location=%s", s.recordedDataLocation.c_str());
    // A value above kMaxRecordFileCount is cut down to that limit, and a negative value, for
    // example -5, falls back to the default.
    s.maxFileCount = std::min(number("QMRMaxFileCount", defaults.maxFileCount), kMaxRecordFileCount);
    if (s.maxFileCount < 0) s.maxFileCount = defaults.maxFileCount;
    WriteDebug(LOG_DETAIL, "QMRMaxFileCount=%d", s.maxFileCount);
    s.useProfileNameInPath = flag("UseProfileNameInQMRPath", defaults.useProfileNameInPath);
    WriteDebug(LOG_DETAIL, "UseProfileNameInQMRPath=%s", TrueFalse(s.useProfileNameInPath));

    // Pairs each hide flag with its member so that one loop reads and logs them all.
    const struct {
        const char* name;
        bool GS::*member;
    } hides[] = {
        {"HideCiscoDirectConnectionESP", &GS::hideCiscoEsp},       {"HideCiscoDirectConnectionSysLog", &GS::hideCiscoSysLog},
        {"HideCiscoDirectConnectionSSH", &GS::hideCiscoSsh},       {"HideCiscoDirectConnectionTel", &GS::hideCiscoTelnet},
        {"HideCiscoDirectConnectionHTTP", &GS::hideCiscoHttp},     {"HideCiscoDirectConnectionHTTPS", &GS::hideCiscoHttps},
        {"HideCiscoDirectConnectionPing", &GS::hideCiscoPing},     {"HideCiscoDirectConnectionSNMP", &GS::hideCiscoSnmp},
        {"HideCiscoDirectConnectionANY", &GS::hideCiscoAny},
        {"HideQuillmartenMonitorConnection", &GS::hideMonitorConnection},
    };
    for (const auto& hide : hides) {
        s.*hide.member = flag(hide.name, defaults.*hide.member);
        WriteDebug(LOG_DETAIL, "%s=%s", hide.name, TrueFalse(s.*hide.member));
    }

    s.pixVersionDecode = number("PIXVersionDetailAllDecode", defaults.pixVersionDecode);
    if (s.pixVersionDecode != 8) WriteDebug(LOG_DETAIL, "PIXVersionDetailAllDecode=%d", s.pixVersionDecode);
    s.autoUpdateCheck = flag("MiscAutoUpdateCheck", defaults.autoUpdateCheck);
    WriteDebug(LOG_DETAIL, "MiscAutoUpdateCheck=%s", TrueFalse(s.autoUpdateCheck));

    s.fgtAccessBannerCheck = flag("FGT-AccessBannerCheck", defaults.fgtAccessBannerCheck);
    WriteDebug(LOG_DETAIL, "FGT AccessBannerCheck=%s", TrueFalse(s.fgtAccessBannerCheck));
    s.autoExport = flag("AutoExportFeature", defaults.autoExport);
    s.autoExportDelete = flag("AutoExportDelete", defaults.autoExportDelete);
    WriteDebug(LOG_DETAIL, "Auto Export Feature=%s", TrueFalse(s.autoExport));
    WriteDebug(LOG_DETAIL, "Auto Export Delete=%s", TrueFalse(s.autoExportDelete));
    // Not part of the start-up load proper, but the settings page shows the stored value.
    s.exportOpenFolder = flag("ExportOpenFolder", defaults.exportOpenFolder);

    // A profile named on the command line takes precedence, so the stored default is not read and
    // not logged.
    if (!commandLineProfileGiven) {
        s.defaultProfile = text("DefaultProfile", defaults.defaultProfile);
        WriteDebug(LOG_DETAIL, "Default Connection Profile=%s", s.defaultProfile.c_str());
    }
    s.defaultSessionFilterProfile = text("DefaultSessionFilterProfile", defaults.defaultSessionFilterProfile);
    WriteDebug(LOG_DETAIL, "Default Session Filter Profile=%s", s.defaultSessionFilterProfile.c_str());
    s.defaultAlertProfile = text("DefaultAlertProfile", defaults.defaultAlertProfile);
    WriteDebug(LOG_DETAIL, "Default Alert Profile=%s", s.defaultAlertProfile.c_str());
    WriteAlert(LOG_GENERAL, "Load Global Alert Profile:%s", s.defaultAlertProfile.c_str());

    s.cumTotalsReset = flag("CumTotalsReset", defaults.cumTotalsReset);
    WriteDebug(LOG_DETAIL, "Cumulative totals reset=%s", TrueFalse(s.cumTotalsReset));
    // A missing value reads as kTimeZoneOffsetUnset. Any value outside plus or minus
    // kMaxTimeZoneOffset, including that marker if it lies outside, becomes 0 rather than the
    // default.
    s.timeZoneOffset = number("TimeZoneOffset", kTimeZoneOffsetUnset);
    if (s.timeZoneOffset < -kMaxTimeZoneOffset || s.timeZoneOffset > kMaxTimeZoneOffset) s.timeZoneOffset = 0;
    WriteDebug(LOG_GENERAL, "Global Time Zone Offset=%d", s.timeZoneOffset);

    const struct {
        const char* name;
        std::string GS::*member;
    } mail[] = {{"SMTPEmailFrom", &GS::smtpEmailFrom},
                {"SMTPEmailTo", &GS::smtpEmailTo},
                {"SMTPServer", &GS::smtpServer},
                {"SMTPUser", &GS::smtpUser}};
    for (const auto& field : mail) {
        s.*field.member = text(field.name, defaults.*field.member);
        WriteDebug(LOG_DETAIL, "%s=%s", field.name, (s.*field.member).c_str());
    }
    // The stored password is scrambled text. An empty value leaves the default, and a value that
    // cannot be unscrambled gives an empty password.
    const std::string storedPassword = text("SMTPPass", "");
    if (!storedPassword.empty()) s.smtpPassword = UnscramblePassword(storedPassword).value_or(std::string{});
    // Only kMaskedSecret or empty text is logged, never the password itself.
    WriteDebug(LOG_DETAIL, "SMTPPass=%s", s.smtpPassword.empty() ? "" : kMaskedSecret);
    s.smtpServerAuth = flag("SMTPServerAuth", defaults.smtpServerAuth);
    WriteDebug(LOG_DETAIL, "SMTPServerAuth=%s.", s.smtpServerAuth ? "True" : "False");
    s.smtpAllowPlainText = flag("SMTPAllowPlainText", defaults.smtpAllowPlainText);
    WriteDebug(LOG_DETAIL, "SMTPAllowPlainText=%s.", s.smtpAllowPlainText ? "True" : "False");
    s.alertText = text("AlertText", defaults.alertText);
    WriteDebug(LOG_DETAIL, "AlertText=%s", s.alertText.c_str());

    s.maxGraphHeight = number("MaxGraphHeight", defaults.maxGraphHeight);
    WriteDebug(LOG_DETAIL, "MaxGraphHeight=%d", s.maxGraphHeight);
    s.maxCaptureMB = number("MaxCaptureMB", defaults.maxCaptureMB);
    // A value outside 1 to kLargestMaxCaptureMB falls back to the default rather than being
    // clamped.
    if (s.maxCaptureMB < 1 || s.maxCaptureMB > kLargestMaxCaptureMB) s.maxCaptureMB = defaults.maxCaptureMB;
    WriteDebug(LOG_DETAIL, "MaxCaptureMB=%d", s.maxCaptureMB);

    // Values no settings page edits, read where their users need them.
    s.graphLeftFortinet = text("Graph.Left.Fortinet", defaults.graphLeftFortinet);
    s.graphRightFortinet = text("Graph.Right.Fortinet", defaults.graphRightFortinet);
    s.graphLeftCisco = text("Graph.Left.Cisco", defaults.graphLeftCisco);
    s.graphRightCisco = text("Graph.Right.Cisco", defaults.graphRightCisco);
    s.restrictCiscoConfigAccess = flag("RestrictCiscoConfigAccess", defaults.restrictCiscoConfigAccess);
    s.sessionDoubleClick = flag("SessionDoubleClick", defaults.sessionDoubleClick);
    s.ipInformationPre = text("IP-Information-Pre", defaults.ipInformationPre);
    s.ipInformationPost = text("IP-Information-Post", defaults.ipInformationPost);
    s.sendAlertQMR = flag("SendAlertQMR", defaults.sendAlertQMR);
    s.productWebSite = text("ProductWebSite", defaults.productWebSite);
    WriteDebug(LOG_DETAIL, "ProductWebSite=%s", s.productWebSite.c_str());
    s.screenResIgnore = flag("ScreenResIgnore", defaults.screenResIgnore);
    // The "do not show" flags live in their own section and default to false.
    s.doNotShowSshRecommended = FlagFrom(data, kDoNotShow, "SSHRec", false);
    s.doNotShowMaxCount = FlagFrom(data, kDoNotShow, "QMR-MaxCount", false);
    s.doNotShowSpace = FlagFrom(data, kDoNotShow, "QMR-Space", false);
    s.doNotShowZoom = FlagFrom(data, kDoNotShow, "Zoom", false);

    // WP1 is stored as bytes, and only a present, non-empty value whose first byte is nonzero
    // enables the startup password.
    const auto lockFlag = data.Bytes(kLock, "WP1");
    s.startupPasswordEnabled = lockFlag && !lockFlag->empty() && (*lockFlag)[0] != 0;
    WriteDebug(LOG_DETAIL, "Startup Password=%s", TrueFalse(s.startupPasswordEnabled));
    // WP2 is read only while the password is enabled; otherwise startupPassword keeps its default.
    if (s.startupPasswordEnabled) {
        if (auto stored = data.Bytes(kLock, "WP2")) s.startupPassword = StartupPasswordFromBytes(*stored);
    }
    return s;
}

// Writes every catalogue row marked onSettingsPage inside one store edit, converting each value
// with StoredValue. Rows not so marked, such as TimeZoneOffset or MaxCaptureMB, are never written
// here. The summary is logged only after a successful save.
SettingsSaveResult ApplyGlobalSettings(SettingsStore& store, const GlobalSettings& settings)
{
    WriteDebug(LOG_GENERAL, "Global settings update");
    std::string error;
    auto result = store.Edit([&](SettingsData& data) {
        for (const GlobalSettingInfo& info : kCatalogue) {
            if (!info.onSettingsPage) continue;
            SettingValue value = StoredValue(settings, info, &error);
            // error is shared by all rows, so the first value that cannot be stored ends the loop
            // and returns false to Edit, and no later row is set.
            if (!error.empty()) return false;
            data.Set(info.section, info.name, std::move(value));
        }
        return true;
    });
    // When a value could not be converted, its message replaces the store's own error text.
    if (!error.empty()) result.error = error;
    if (!result) {
        WriteDebug(LOG_GENERAL, "Global settings not saved: %s", result.error.c_str());
        return result;
    }
    const GlobalSettings& s = settings;
    WriteDebug(LOG_GENERAL, "rDNS: %d.", s.addressToName);
    WriteDebug(LOG_GENERAL, "UseProfileName: %s, Max QMR: %d, QMR Path %s.", TrueFalse(s.useProfileNameInPath),
               s.maxFileCount, s.recordedDataLocation.c_str());
    WriteDebug(LOG_GENERAL,
               "Cisco direct connect hide - ESP: %s, SysLog: %s, SSH: %s, Telnet: %s, HTTP: %s, HTTPS: %s, Ping: %s, "
               "SNMP: %s, ANY: %s",
               TrueFalse(s.hideCiscoEsp), TrueFalse(s.hideCiscoSysLog), TrueFalse(s.hideCiscoSsh),
               TrueFalse(s.hideCiscoTelnet), TrueFalse(s.hideCiscoHttp), TrueFalse(s.hideCiscoHttps),
               TrueFalse(s.hideCiscoPing), TrueFalse(s.hideCiscoSnmp), TrueFalse(s.hideCiscoAny));
    WriteDebug(LOG_GENERAL, "Hide Quillmarten monitor connection: %s.", TrueFalse(s.hideMonitorConnection));
    WriteDebug(LOG_GENERAL, "Automatic Update Check: %s.", TrueFalse(s.autoUpdateCheck));
    WriteDebug(LOG_GENERAL, "Auto Export Feature: %s.", TrueFalse(s.autoExport));
    WriteDebug(LOG_GENERAL, "Auto Export Delete: %s.", TrueFalse(s.autoExportDelete));
    WriteDebug(LOG_GENERAL, "Export Open Folder: %s.", TrueFalse(s.exportOpenFolder));
    WriteDebug(LOG_GENERAL, "FortiGate Access Banner Check: %s.", TrueFalse(s.fgtAccessBannerCheck));
    WriteDebug(LOG_GENERAL, "Cumulative Totals Reset when Quillmarten loads: %s.", TrueFalse(s.cumTotalsReset));
    WriteDebug(LOG_GENERAL, "SMTPEmailFrom: %s.", s.smtpEmailFrom.c_str());
    WriteDebug(LOG_GENERAL, "SMTPEmailTo: %s.", s.smtpEmailTo.c_str());
    WriteDebug(LOG_GENERAL, "SMTPServer: %s.", s.smtpServer.c_str());
    WriteDebug(LOG_GENERAL, "SMTPUser: %s.", s.smtpUser.c_str());
    // Only the password's length is logged.
    WriteDebug(LOG_GENERAL, "SMTPPass length: %d.", static_cast<int>(s.smtpPassword.size()));
    WriteDebug(LOG_GENERAL, "SMTPServerAuth: %s.", s.smtpServerAuth ? "True" : "False");
    WriteDebug(LOG_GENERAL, "AlertText: %s.", s.alertText.c_str());
    WriteDebug(LOG_GENERAL, "Startup Password Enabled: %s.", s.startupPasswordEnabled ? "True" : "False");
    return result;
}

// The span covers the catalogue in the order the values are written.
std::span<const GlobalSettingInfo> GlobalSettingCatalogue()
{
    return kCatalogue;
}

// The lookup ignores case. For example, "startuppassword" becomes "WP2" through kAliases and then
// matches the WP2 row. It returns nullptr when nothing matches.
const GlobalSettingInfo* FindGlobalSetting(std::string_view name)
{
    for (const Alias& alias : kAliases)
        if (EqualsIgnoreCase(name, alias.alias)) name = alias.name;
    for (const GlobalSettingInfo& info : kCatalogue)
        if (EqualsIgnoreCase(name, info.name)) return &info;
    return nullptr;
}

// Gives the text shown for a value. Flags show as "1" or "0", and a non-empty secret shows as
// kMaskedSecret.
std::string GlobalSettingText(const GlobalSettings& settings, const GlobalSettingInfo& info)
{
    switch (info.kind) {
    case Kind::Number: return std::to_string(settings.*std::get<std::int32_t GS::*>(info.member));
    case Kind::Flag:
    case Kind::LockFlag: return settings.*std::get<bool GS::*>(info.member) ? "1" : "0";
    case Kind::Secret:
    case Kind::LockSecret: return (settings.*std::get<std::string GS::*>(info.member)).empty() ? "" : kMaskedSecret;
    case Kind::Text:
    case Kind::MailServer:
    case Kind::ProfileName:
    case Kind::Folder: return settings.*std::get<std::string GS::*>(info.member);
    }
    return {};
}

namespace {

// Leading and trailing blanks are trimmed and case is ignored, so " Yes " gives true. Any other
// word, such as "2", gives nullopt.
std::optional<bool> ParseFlag(std::string_view text)
{
    text = TrimBlanks(text);
    for (const char* yes : {"1", "true", "yes", "on"})
        if (EqualsIgnoreCase(text, yes)) return true;
    for (const char* no : {"0", "false", "no", "off"})
        if (EqualsIgnoreCase(text, no)) return false;
    return std::nullopt;
}

bool HasControlCharacters(std::string_view text)
{
    // Tab and newline count as control characters too, so this rejects multi-line text and text
    // containing tabs.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Turns the user's text into the value to store, or says why it cannot be stored.
std::optional<SettingValue> ValueToStore(const GlobalSettingInfo& info, const SettingsData& data,
                                         std::string_view value, std::string* error)
{
    switch (info.kind) {
    case Kind::Number: {
        // The catalogue's min and max bound the accepted number. The cast below relies on those
        // bounds fitting in int32_t.
        const auto number = ParseInt64(value, info.min, info.max);
        if (!number) {
            *error = std::string(info.name) + " takes a whole number from " + std::to_string(info.min) + " to " +
                     std::to_string(info.max) + ".";
            return std::nullopt;
        }
        return SettingValue{static_cast<std::int32_t>(*number)};
    }
    case Kind::Flag:
    case Kind::LockFlag: {
        const auto flag = ParseFlag(value);
        if (!flag) {
            *error = std::string(info.name) + " takes 1 or 0 (true or false).";
            return std::nullopt;
        }
        // A lock flag is stored as one byte, matching how LoadGlobalSettings reads WP1.
        if (info.kind == Kind::LockFlag) return SettingValue{SettingBytes{static_cast<std::uint8_t>(*flag)}};
        return SettingValue{std::int32_t{*flag ? 1 : 0}};
    }
    case Kind::Text:
        if (HasControlCharacters(value)) {
            *error = std::string(info.name) + " must be one line of text.";
            return std::nullopt;
        }
        return SettingValue{std::string(value)};
    // Without a colon, any single line is accepted. With a colon, "host:25" passes, but ":25"
    // (blank host), "host:0" and "host:x" fail. The value is trimmed before it is stored.
    case Kind::MailServer: {
        const std::size_t colon = value.find(':');
        const bool portGiven = colon != std::string_view::npos;
        if (HasControlCharacters(value) || (portGiven && (TrimBlanks(value.substr(0, colon)).empty() ||
                                                          !ParseInt64(value.substr(colon + 1), 1, 65535)))) {
            *error = std::string(info.name) + " takes a server name or address, optionally followed by a colon and a "
                                              "port from 1 to 65535.";
            return std::nullopt;
        }
        return SettingValue{std::string(TrimBlanks(value))};
    }
    case Kind::ProfileName: {
        // An empty name is accepted and clears the default profile.
        if (value.empty()) return SettingValue{std::string{}};
        // The section's own spelling is stored, so typing "office" stores "Office" if that is how
        // the section is spelled.
        for (const std::string& stored : data.Subsections(info.profileSection))
            if (EqualsIgnoreCase(stored, value)) return SettingValue{stored};  // sections match any case
        *error = "There is no stored profile named \"" + std::string(value) + "\" in " + info.profileSection + ".";
        return std::nullopt;
    }
    case Kind::Folder: {
        std::error_code ignored;
        const std::filesystem::path folder(value);
        // The folder must already exist. It is stored absolute and lexically normalised, so a
        // relative "data/../rec" becomes a full path without "..".
        if (value.empty() || !std::filesystem::is_directory(folder, ignored)) {
            *error = "Path " + std::string(value) + " does not exist. Please Browse to a valid path.";
            return std::nullopt;
        }
        return SettingValue{std::filesystem::absolute(folder, ignored).lexically_normal().string()};
    }
    case Kind::LockSecret: {
        // Checked here so the message can state the limit; a later failure of StartupPasswordBytes
        // gives the general message.
        if (Utf8Characters(value) > kMaxStartupPasswordLength) {
            *error = "The password is longer than " + std::to_string(kMaxStartupPasswordLength) +
                     " characters and cannot be stored.";
            return std::nullopt;
        }
        auto bytes = StartupPasswordBytes(std::string(value));
        if (!bytes) {
            *error = "The password cannot be stored.";
            return std::nullopt;
        }
        return SettingValue{std::move(*bytes)};
    }
    case Kind::Secret: {
        // An empty password is scrambled too, but it is stored as empty text, just as StoredValue
        // does.
        auto scrambled = ScramblePassword(value);
        if (!scrambled) {
            *error = "The password is longer than " + std::to_string(kMaxPasswordLength) +
                     " characters and cannot be stored.";
            return std::nullopt;
        }
        return SettingValue{value.empty() ? std::string{} : *scrambled};
    }
    }
    return std::nullopt;
}

// A value about to be stored as GlobalSettingText shows it.
std::string StoredValueText(const GlobalSettingInfo& info, const SettingValue& value)
{
    // Secrets are masked. The startup password is held as bytes, not text, so it always shows
    // masked, even when it is empty.
    if (info.kind == Kind::Secret || info.kind == Kind::LockSecret) {
        const auto* text = std::get_if<std::string>(&value);
        return text != nullptr && text->empty() ? "" : kMaskedSecret;
    }
    if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    // Only the lock flag is stored as bytes, so its first byte gives "1" or "0".
    if (const auto* bytes = std::get_if<SettingBytes>(&value)) return !bytes->empty() && (*bytes)[0] != 0 ? "1" : "0";
    return {};
}

}  // namespace

// Finds the setting by name or alias, then converts and writes it inside one store edit, so a
// ProfileName can be checked against the stored sections. On success it returns the stored value
// as GlobalSettingText would show it.
SettingChange SetGlobalSetting(SettingsStore& store, std::string_view name, std::string_view value)
{
    const GlobalSettingInfo* info = FindGlobalSetting(name);
    if (info == nullptr) return {false, "There is no global setting named \"" + std::string(name) + "\".", {}};
    std::string error;
    std::string storedText;
    const auto saved = store.Edit([&](SettingsData& data) {
        auto stored = ValueToStore(*info, data, value, &error);
        if (!stored) return false;
        storedText = StoredValueText(*info, *stored);
        data.Set(info->section, info->name, std::move(*stored));
        return true;
    });
    // The conversion error is checked first; otherwise the store's failure from the rejected edit
    // would hide the reason.
    if (!error.empty()) return {false, error, {}};
    if (!saved) return {false, "The settings were not saved: " + saved.error, {}};
    // storedText is already masked for secrets, so logging it does not reveal a password.
    WriteDebug(LOG_GENERAL, "Global settings update: %s=%s", info->name, storedText.c_str());
    return {true, {}, storedText};
}

}  // namespace qm
