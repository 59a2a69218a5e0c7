#pragma once
// Alert profiles: named sets of the three threshold alerts (inbound and outbound bandwidth,
// session count), kept per user under "QM-Alerts\<name>", and the choice of the one in force.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SettingsData;
class SettingsStore;
struct ConnectionProfile;
struct GlobalSettings;

// Thresholds and durations are whole numbers in this range.
inline constexpr std::int32_t kMaxAlertNumber = 1000000;

// Stored value names, in the order a save writes them after Control.
inline constexpr const char* kAlertInEnabled = "AlertOnInBandwidthEnabled01";
inline constexpr const char* kAlertInThreshold = "AlertOnInBandwidthThreshold01";
inline constexpr const char* kAlertInDuration = "AlertOnInBandwidthDuration01";
inline constexpr const char* kAlertOutEnabled = "AlertOnOutBandwidthEnabled01";
inline constexpr const char* kAlertOutThreshold = "AlertOnOutBandwidthThreshold01";
inline constexpr const char* kAlertOutDuration = "AlertOnOutBandwidthDuration01";
inline constexpr const char* kAlertSessionEnabled = "AlertOnSessionEnabled01";
inline constexpr const char* kAlertSessionThreshold = "AlertOnSessionThreshold01";
inline constexpr const char* kAlertSessionDuration = "AlertOnSessionDuration01";

// One threshold alert's settings: bandwidth in Kbits/s or a number of sessions, and the
// seconds the quantity must stay above it.
struct ThresholdSettings {
    bool enabled = false;
    std::int32_t threshold = 0;
    std::int32_t duration = 0;

    bool operator==(const ThresholdSettings&) const = default;
};

struct AlertProfile {
    ThresholdSettings inbound;
    ThresholdSettings outbound;
    ThresholdSettings sessions;

    bool operator==(const AlertProfile&) const = default;
};

// "QM-Alerts\<name>".
std::string AlertProfileSection(std::string_view name);

// Names of the stored profiles (those with Control), in the lists' order.
std::vector<std::string> AlertProfileNames(const SettingsData& data);

// The stored spelling of a profile name (names match without regard to case); no value when
// there is no such profile.
std::optional<std::string> FindAlertProfile(const SettingsData& data, std::string_view name);

// The stored values, absent ones 0; no value when the profile does not exist.
std::optional<AlertProfile> ReadAlertProfile(const SettingsData& data, std::string_view name);

// Why the profile cannot be stored under the (trimmed) name, in words for the user; no value
// when it can.
std::optional<std::string> AlertProfileError(std::string_view name, const AlertProfile& profile);

// Writes Control 1 and the nine values under the trimmed name, replacing a stored profile of
// that name; nothing is written when AlertProfileError objects, and the objection is returned.
std::optional<std::string> WriteAlertProfile(SettingsData& data, std::string_view name, const AlertProfile& profile);

struct AlertProfileChange {
    bool done = false;
    std::string error;  // in words for the user
    explicit operator bool() const { return done; }
};

AlertProfileChange SaveAlertProfile(SettingsStore& store, std::string_view name, const AlertProfile& profile);
AlertProfileChange DeleteAlertProfile(SettingsStore& store, std::string_view name);

// A number field of the editor: blanks removed, empty read as 0, digits only, at most
// kMaxAlertNumber. The error names the field by its label.
struct AlertNumberField {
    std::optional<std::int32_t> value;
    std::string error;
};
AlertNumberField ParseAlertNumberField(std::string_view label, std::string_view text);

// The alert profile in force: the connection profile's own choice, else the global one;
// empty for none.
std::string EffectiveAlertProfileName(const ConnectionProfile& connection, const GlobalSettings& global);

// Where a profile is applied from; the two write different alert-log lines.
enum class AlertProfileOrigin { StartUp, MainWindow };

// Reads the named profile for use, with its debug lines (level 128) and its three alert-log
// lines (level 1). A missing profile, or no name, gives all three alerts disabled.
AlertProfile LoadAlertProfileForUse(const SettingsData& data, std::string_view name, AlertProfileOrigin origin);

}  // namespace qm
