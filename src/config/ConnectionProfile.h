#pragma once
// The connection profile: everything needed to reach and monitor one firewall, kept per
// user under "QM-Profiles\<name>". Passwords are plain in memory and scrambled when stored.

#include "config/ConfigurationFile.h"
#include "config/GlobalSettings.h"
#include "config/SettingsData.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SettingsStore;

inline constexpr const char* kFirewallAsaPix = "asa/pix";
inline constexpr const char* kFirewallFortiGate = "fortigate";
inline constexpr std::int32_t kProtocolSsh = 0;
inline constexpr std::int32_t kProtocolTelnet = 1;
inline constexpr const char* kDefaultExternalInterfaces = "wan1, wan2, external, port2";
inline constexpr const char* kDefaultCiscoEnableCommand = "enable";

// The stored choice numbers of RecordInt and SocketTimeout, as seconds.
inline constexpr std::int32_t kRecordIntervalChoices[] = {1, 5, 10, 15, 30, 60, 300, 600};
inline constexpr std::int32_t kSocketTimeoutChoices[] = {5, 10, 20, 40};

inline constexpr const char* kLoginPasswordInvalidLength = "SSH/Telnet password invalid length - ignored";
inline constexpr const char* kEnablePasswordInvalidLength = "Enable password invalid length - ignored";

struct ConnectionProfile {
    std::string name;  // the stored profile's name; empty when working without one (quick connect)
    std::string address;
    std::string portText = "22";
    std::int32_t port = 22;
    std::int32_t protocol = kProtocolSsh;  // any non-zero value means Telnet
    std::string loginName;
    std::string loginPassword;
    std::string enableUserName;  // Cisco enable mode
    std::string enablePassword;
    std::string externalInterfaces = kDefaultExternalInterfaces;  // FortiGate, comma-and-blank separated
    std::string firewallType = kFirewallAsaPix;
    bool autoConnect = false;
    bool autoReconnect = true;
    std::string processIdText;  // set at start-up; empty in offline mode
    std::int32_t socketTimeout = 5;  // seconds
    bool monitorHA = false;
    std::string downloadFilter;  // FortiGate session filter applied before the list is fetched
    std::string programFolder;   // set at start-up
    bool fgtToken = false;
    // The one-time token a FortiGate asked for in the running login; a secret beside the
    // passwords while it is valid, never stored.
    std::string loginToken;
    std::string fgtVdom;
    std::string ciscoEnableCommand = kDefaultCiscoEnableCommand;
    // The configuration file's switches: kept by a reset, they come from the file alone.
    ConnectionSwitches switches;

    // Stored with the profile but applied elsewhere.
    std::int32_t recordInterval = 5;                     // seconds; the display settings' interval
    std::int32_t timeZoneOffset = kTimeZoneOffsetUnset;  // hours; unset keeps the global offset
    std::string defaultSessionFilterProfile;             // empty for none
    std::string defaultAlertProfile;                     // empty for none
    std::int32_t viewMode = 0;                           // 0 Basic, otherwise Advanced

    bool IsFortiGate() const { return firewallType == kFirewallFortiGate; }
    bool IsTelnet() const { return protocol != kProtocolSsh; }
    bool IsQuickConnect() const { return name.empty(); }
};

// Back to the reset values, keeping the configuration switches and the start-up texts
// (process id, program folder). The caller hands the external interfaces to the session
// engine.
void ResetConnectionProfile(ConnectionProfile& profile);

// The default port of a protocol: 22 for SSH, 23 for Telnet.
std::int32_t DefaultPort(std::int32_t protocol);

// The names of the stored profiles, in the store's order.
std::vector<std::string> ListConnectionProfiles(const SettingsData& data);
// The stored spelling of a profile's name (names match without regard to case), or no
// value when there is no such profile: an invalid name, or no Control value.
std::optional<std::string> FindConnectionProfile(const SettingsData& data, std::string_view name);

// The stored values of a profile over the reset values. A stored password is used only in
// its 40-byte form; any other is ignored with its debug line. No value when there is no
// such profile.
std::optional<ConnectionProfile> ReadConnectionProfile(const SettingsData& data, std::string_view name);

// What the start-up profile decides beyond its own record.
struct EffectiveProfileChoices {
    std::string sessionFilterProfile;  // the default session filter profile to load; empty for none
    std::string alertProfile;          // the default alert profile to load; empty for none
    std::int32_t timeZoneOffset = 0;   // hours
};

// The global choices as they stand when no profile names its own.
EffectiveProfileChoices GlobalProfileChoices(const GlobalSettings& global);

// The start-up load: applies the named profile's values over profile (which holds the reset
// values), echoing each to the debug log, and works out the effective defaults. An empty
// name, or a name without a stored profile, leaves the profile as it is with an empty name.
EffectiveProfileChoices LoadStartupProfile(const SettingsData& data, std::string_view name,
                                           const GlobalSettings& global, ConnectionProfile& profile);

// Which values a save writes: all of them, or only those of the quick-connect entries (the
// others then take their defaults when loaded).
enum class ProfileValueSet { All, QuickConnect };

// Why the profile cannot be stored under name, in words for the user; no value when it can.
// Covers the name, the password lengths, the port and the choice values.
std::optional<std::string> ConnectionProfileError(std::string_view name, const ConnectionProfile& profile);

// Writes the profile under the (trimmed) name with Control = 1 and scrambled passwords.
// Nothing is written when ConnectionProfileError has an objection, which is returned.
std::optional<std::string> WriteConnectionProfile(SettingsData& data, std::string_view name,
                                                  const ConnectionProfile& profile,
                                                  ProfileValueSet values = ProfileValueSet::All);

struct ProfileChange {
    bool done = false;
    std::string error;  // in words for the user
    explicit operator bool() const { return done; }
};

ProfileChange SaveConnectionProfile(SettingsStore& store, std::string_view name, const ConnectionProfile& profile,
                                    ProfileValueSet values = ProfileValueSet::All);
ProfileChange DeleteConnectionProfile(SettingsStore& store, std::string_view name);

// The stored choice number of a value in seconds, or no value when it is not a choice.
std::optional<std::int32_t> ChoiceOf(std::span<const std::int32_t> choices, std::int32_t seconds);

}  // namespace qm
