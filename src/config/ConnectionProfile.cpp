/*
 * Reads, checks, writes and deletes connection profiles kept as subsections of kProfilesSection in
 * the settings data. A profile exists only when its name passes ProfileNameError and its section
 * holds a Control value. FindConnectionProfile enforces this and returns the stored spelling,
 * which readers and writers then use to build the section path. Reading goes through StoredValues
 * and ReadStoredValues, which are shared by the silent ReadConnectionProfile and the echoing
 * start-up load. Writing passes ConnectionProfileError before any value is set.
 * SaveConnectionProfile and DeleteConnectionProfile run inside a SettingsStore edit and turn
 * failures into text for the user.
 */
#include "config/ConnectionProfile.h"

#include "config/PasswordScramble.h"
#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"
#include "support/Numbers.h"

#include <algorithm>

namespace qm {

namespace {

// A profile name must fit the command line's 255-byte buffer to be usable at start-up.
constexpr std::size_t kMaxProfileNameLength = 254;
// The fallback used when reading Control. A section that reads back this value, whether Control is
// missing or stored as 99, does not count as a profile.
constexpr std::int32_t kControlAbsent = 99;

std::string ProfileSection(std::string_view name)
{
    // Joins the profiles section and the name with a backslash to form the settings path of one
    // profile.
    return std::string(kProfilesSection) + "\\" + std::string(name);
}

const char* YesNo(bool value)
{
    return value ? "Yes" : "No";
}

bool HasControlCharacters(std::string_view text)
{
    // Catches bytes below 0x20, which include tab, CR and LF, and DEL. The unsigned cast keeps
    // bytes of 0x80 and above from counting, because char may be signed.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    // Equality is built from the ordering: equal lengths, and neither string is less than the
    // other.
    return a.size() == b.size() && !CaseInsensitiveLess{}(a, b) && !CaseInsensitiveLess{}(b, a);
}

// Reads one of the values the profile stores.
class StoredValues {
public:
    // Holds a reference to data, so it must not outlive it. Every read uses the section fixed
    // here.
    StoredValues(const SettingsData& data, std::string section) : data_(data), section_(std::move(section)) {}

    std::int32_t Number(const char* name, std::int32_t fallback) const { return data_.Number(section_, name, fallback); }
    // The flag is stored as a number. Any non-zero value is true, and a fallback of true becomes
    // 1.
    bool Flag(const char* name, bool fallback) const { return Number(name, fallback ? 1 : 0) != 0; }
    std::string Text(const char* name, std::string_view fallback) const { return data_.Text(section_, name, fallback); }

    // The plain password, or empty when the stored form is absent or not exactly 40 bytes.
    std::string Password(const char* name, const char* invalidLengthLine) const
    {
        // An absent value gives an empty password without a log line. A present value that cannot
        // be unscrambled logs invalidLengthLine and also gives empty.
        const auto stored = data_.Text(section_, name);
        if (!stored) return {};
        if (auto plain = UnscramblePassword(*stored)) return *plain;
        WriteDebug(LOG_GENERAL, "%s", invalidLengthLine);
        return {};
    }

private:
    const SettingsData& data_;
    std::string section_;
};

// Sets target to the seconds of a stored choice number; a number that is not a choice
// leaves it as it is.
void ApplyChoice(std::span<const std::int32_t> choices, std::int32_t choice, std::int32_t& target)
{
    // A negative or too-large number leaves target unchanged. For example, SocketTimeout 2 gives
    // kSocketTimeoutChoices[2], which is 20 seconds, while 4 keeps the previous value.
    if (choice >= 0 && static_cast<std::size_t>(choice) < choices.size()) target = choices[choice];
}

// Reads every stored value over profile in the order the start-up load echoes them.
void ReadStoredValues(const StoredValues& stored, ConnectionProfile& p, bool echo)
{
    // Each value is assigned before it is echoed, so the log shows what the profile now holds.
    p.address = stored.Text("Address", "");
    if (echo) WriteDebug(LOG_GENERAL, "Host=%s", p.address.c_str());
    p.portText = stored.Text("Port", "22");
    // portText keeps the stored text for editing and validation, and port takes its leading
    // number.
    p.port = LeadingInt32(p.portText);
    if (echo) WriteDebug(LOG_GENERAL, "Port=%s", p.portText.c_str());
    // Any non-zero stored number becomes kProtocolTelnet, so a stored 2 is normalised to 1.
    p.protocol = stored.Number("Protocol", kProtocolSsh) != 0 ? kProtocolTelnet : kProtocolSsh;
    if (echo) WriteDebug(LOG_GENERAL, "Protocol=%s", p.IsTelnet() ? "Telnet" : "SSH");
    p.loginName = stored.Text("SSHLogin", "");
    if (echo) WriteDebug(LOG_DETAIL, "SSH/Telnet LoginName=%s", p.loginName.c_str());
    // The passwords are never echoed; only a failed unscramble is logged, by StoredValues.
    p.loginPassword = stored.Password("SSHPassword", kLoginPasswordInvalidLength);
    p.enableUserName = stored.Text("EnableUsername", "");
    if (echo) WriteDebug(LOG_DETAIL, "Cisco Enable Login Name=%s", p.enableUserName.c_str());
    p.enablePassword = stored.Password("EnablePassword", kEnablePasswordInvalidLength);
    switch (stored.Number("Firewall", 0)) {
    case 0: p.firewallType = kFirewallAsaPix; break;
    case 1: p.firewallType = kFirewallFortiGate; break;
    default: break;  // an unknown type leaves the previous one
    }
    if (echo) WriteDebug(LOG_DETAIL, "Firewall=%s", p.firewallType.c_str());
    p.autoConnect = stored.Flag("AutoConnect", false);
    if (echo) WriteDebug(LOG_DETAIL, "Auto-Connect=%s", YesNo(p.autoConnect));
    p.autoReconnect = stored.Flag("AutoReconnect", true);
    if (echo) WriteDebug(LOG_DETAIL, "Auto-Reconnect=%s", YesNo(p.autoReconnect));
    p.monitorHA = stored.Flag("MonitorHA", false);
    if (echo) WriteDebug(LOG_DETAIL, "MonitorHA=%s", YesNo(p.monitorHA));
    p.fgtToken = stored.Flag("FGTToken", false);
    if (echo) WriteDebug(LOG_DETAIL, "FGTToken=%s", YesNo(p.fgtToken));

    // An offset beyond a day is damage, not a time zone: the global offset stands.
    const std::int32_t offset = stored.Number("TimeZoneOffset", kTimeZoneOffsetUnset);
    // An out-of-range offset is replaced by kTimeZoneOffsetUnset, not by the nearest limit. Only a
    // profile's own offset is echoed.
    p.timeZoneOffset = (offset >= -kMaxTimeZoneOffset && offset <= kMaxTimeZoneOffset) ? offset : kTimeZoneOffsetUnset;
    if (echo && p.timeZoneOffset != kTimeZoneOffsetUnset)
        WriteDebug(LOG_GENERAL, "Conneciton Profile TimeZoneOffset=%d", p.timeZoneOffset);

    // A missing value falls back to choice 0, which is 5 seconds.
    ApplyChoice(kSocketTimeoutChoices, stored.Number("SocketTimeout", 0), p.socketTimeout);
    if (echo) WriteDebug(LOG_DETAIL, "SocketTimeout=%d", p.socketTimeout);
    p.downloadFilter = stored.Text("SessionFilter", "");
    p.externalInterfaces = stored.Text("ExternalInt", kDefaultExternalInterfaces);
    if (echo) WriteDebug(LOG_DETAIL, "ExternalInterfaces=%s", p.externalInterfaces.c_str());
    p.fgtVdom = stored.Text("FGTVDOM", "");
    if (echo) WriteDebug(LOG_DETAIL, "FGTVDOM=%s", p.fgtVdom.c_str());
    p.ciscoEnableCommand = stored.Text("CiscoEnableToString", kDefaultCiscoEnableCommand);
    if (echo) WriteDebug(LOG_DETAIL, "CiscoEnableToString=%s", p.ciscoEnableCommand.c_str());
    // A missing value falls back to choice 1, so kRecordIntervalChoices[1] gives 5 seconds.
    ApplyChoice(kRecordIntervalChoices, stored.Number("RecordInt", 1), p.recordInterval);
    if (echo) WriteDebug(LOG_GENERAL, "Record Interval=%d", p.recordInterval);

    // These are not echoed here; LoadStartupProfile logs the choices that take effect.
    p.defaultSessionFilterProfile = stored.Text("DefaultSessionFilterProfile", "");
    p.defaultAlertProfile = stored.Text("DefaultAlertProfile", "");
    p.viewMode = stored.Number("ViewMode", 0);
}

std::optional<std::string> PasswordError(std::string_view password, const char* which)
{
    if (password.size() > kMaxPasswordLength)
        return std::string("Maximum supported ") + which + " password length is " +
               std::to_string(kMaxPasswordLength) + " characters";
    // The explicit length of 3 puts the NUL itself in the search set. Built from the plain
    // literal, the view would stop at the NUL and hold nothing.
    if (password.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
        return std::string("The ") + which + " password cannot contain line breaks";
    return std::nullopt;
}

std::string StoredPassword(std::string_view password)
{
    // Checked beforehand: every password that reaches here fits the stored form.
    return ScramblePassword(password).value_or(std::string{});
}

// A value that only the loaders honour is written when it differs from its default, so a
// profile keeps the form the editors give it.
void SetOrRemove(SettingsData& data, const std::string& section, const char* name, bool isDefault, SettingValue value)
{
    // Removing the value, rather than writing the default, lets a later load fall back to the same
    // default.
    if (isDefault) {
        data.Remove(section, name);
    } else {
        data.Set(section, name, std::move(value));
    }
}

}  // namespace

// Builds a default profile and carries over only the switches and the two start-up texts. The
// name, passwords, loginToken and every other field return to their defaults. The move-assignment
// replaces the moved-from strings.
void ResetConnectionProfile(ConnectionProfile& profile)
{
    ConnectionProfile reset;
    reset.switches = profile.switches;
    reset.processIdText = std::move(profile.processIdText);
    reset.programFolder = std::move(profile.programFolder);
    profile = std::move(reset);
}

std::int32_t DefaultPort(std::int32_t protocol)
{
    // Any value other than kProtocolSsh gives 23, matching IsTelnet.
    return protocol == kProtocolSsh ? 22 : 23;
}

std::optional<std::int32_t> ChoiceOf(std::span<const std::int32_t> choices, std::int32_t seconds)
{
    // Returns the index of the first match. For example, 300 in kRecordIntervalChoices gives 6,
    // while 7 gives no value.
    const auto found = std::find(choices.begin(), choices.end(), seconds);
    if (found == choices.end()) return std::nullopt;
    return static_cast<std::int32_t>(found - choices.begin());
}

std::vector<std::string> ListConnectionProfiles(const SettingsData& data)
{
    std::vector<std::string> names = data.Subsections(kProfilesSection);
    // Drops subsections that FindConnectionProfile rejects, such as a section without Control. The
    // remaining names keep their order.
    std::erase_if(names, [&](const std::string& name) { return !FindConnectionProfile(data, name); });
    return names;
}

std::optional<std::string> FindConnectionProfile(const SettingsData& data, std::string_view name)
{
    // An invalid name is rejected before any settings lookup.
    if (ProfileNameError(name)) return std::nullopt;
    if (data.Number(ProfileSection(name), "Control", kControlAbsent) == kControlAbsent) return std::nullopt;
    // Returns the first stored name that matches without regard to case, so the caller gets the
    // stored spelling.
    for (const std::string& stored : data.Subsections(kProfilesSection))
        if (EqualsIgnoreCase(stored, name)) return stored;
    return std::nullopt;
}

std::optional<ConnectionProfile> ReadConnectionProfile(const SettingsData& data, std::string_view name)
{
    const auto stored = FindConnectionProfile(data, name);
    if (!stored) return std::nullopt;
    // Starts from a fresh default profile, so the switches and start-up texts stay at their
    // defaults, and no values are echoed.
    ConnectionProfile profile;
    profile.name = *stored;
    ReadStoredValues(StoredValues(data, ProfileSection(*stored)), profile, false);
    return profile;
}

EffectiveProfileChoices GlobalProfileChoices(const GlobalSettings& global)
{
    EffectiveProfileChoices choices;
    choices.sessionFilterProfile = global.defaultSessionFilterProfile;
    choices.alertProfile = global.defaultAlertProfile;
    choices.timeZoneOffset = global.timeZoneOffset;
    return choices;
}

EffectiveProfileChoices LoadStartupProfile(const SettingsData& data, std::string_view name,
                                           const GlobalSettings& global, ConnectionProfile& profile)
{
    // Begins with the global choices, so each early return gives them unchanged.
    EffectiveProfileChoices choices = GlobalProfileChoices(global);
    profile.name.clear();
    if (name.empty()) return choices;
    const auto stored = FindConnectionProfile(data, name);
    if (!stored) return choices;  // dropped silently: the program works without a profile

    profile.name = *stored;
    WriteDebug(LOG_GENERAL, "Reg Profile=%s", profile.name.c_str());
    ReadStoredValues(StoredValues(data, ProfileSection(*stored)), profile, true);

    // Only a profile offset that survived the range check in ReadStoredValues overrides the global
    // offset.
    if (profile.timeZoneOffset != kTimeZoneOffsetUnset) choices.timeZoneOffset = profile.timeZoneOffset;
    // The profile's own default filter and alert profiles win over the global ones.
    if (!profile.defaultSessionFilterProfile.empty()) choices.sessionFilterProfile = profile.defaultSessionFilterProfile;
    // The session filter choice is logged whether or not the profile overrides it. The alert
    // profile is logged, to both the alert and debug logs, only when the profile names one.
    WriteDebug(LOG_DETAIL, "Default Session Filter Profile=%s", choices.sessionFilterProfile.c_str());
    if (!profile.defaultAlertProfile.empty()) {
        choices.alertProfile = profile.defaultAlertProfile;
        WriteAlert(LOG_GENERAL, "Load Connection Profile Alert Profile:%s", choices.alertProfile.c_str());
        WriteDebug(LOG_DETAIL, "Load Connection Profile Alert Profile:%s", choices.alertProfile.c_str());
    }
    return choices;
}

std::optional<std::string> ConnectionProfileError(std::string_view name, const ConnectionProfile& profile)
{
    // The checks run on the trimmed name, which is the one that gets written. The first failing
    // check returns, so the user sees one message at a time.
    const std::string trimmed = TrimProfileName(name);
    if (auto error = ProfileNameError(trimmed)) return error;
    if (trimmed.size() > kMaxProfileNameLength)
        return "Profile name cannot be longer than " + std::to_string(kMaxProfileNameLength) + " characters";
    // This is an exact, case-sensitive comparison against the two constants.
    if (profile.firewallType != kFirewallAsaPix && profile.firewallType != kFirewallFortiGate)
        return std::string("Firewall must be ") + kFirewallFortiGate + " or " + kFirewallAsaPix;
    // The whole port text must parse as a number within 1 to 65535.
    if (!ParseInt64(profile.portText, 1, 65535)) return "Port must be a whole number from 1 to 65535";
    if (auto error = PasswordError(profile.loginPassword, "SSH/Telnet")) return error;
    if (auto error = PasswordError(profile.enablePassword, "Enable")) return error;
    // These two checks let WriteConnectionProfile dereference ChoiceOf without testing it.
    if (!ChoiceOf(kRecordIntervalChoices, profile.recordInterval))
        return "Record interval must be 1, 5, 10, 15, 30, 60, 300 or 600 seconds";
    if (!ChoiceOf(kSocketTimeoutChoices, profile.socketTimeout))
        return "Socket timeout must be 5, 10, 20 or 40 seconds";
    if (profile.timeZoneOffset != kTimeZoneOffsetUnset &&
        (profile.timeZoneOffset < -kMaxTimeZoneOffset || profile.timeZoneOffset > kMaxTimeZoneOffset))
        return "Time zone offset must be from -23 to 23 hours";

    // These texts are sent to the firewall or name other profiles: one line each.
    const struct {
        const char* label;
        // These references point into profile, so the array is valid only during this call.
        const std::string& text;
    } texts[] = {
        {"Address", profile.address},
        {"Login name", profile.loginName},
        {"Enable login name", profile.enableUserName},
        {"External interface list", profile.externalInterfaces},
        {"Download filter", profile.downloadFilter},
        {"VDOM", profile.fgtVdom},
        {"Cisco enable command", profile.ciscoEnableCommand},
        {"Session filter profile", profile.defaultSessionFilterProfile},
        {"Alert profile", profile.defaultAlertProfile},
    };
    for (const auto& t : texts)
        if (HasControlCharacters(t.text)) return std::string(t.label) + " must be one line of text";
    // An empty name means none and is allowed. A non-empty name must be a valid profile name, and
    // its error text is returned.
    for (const std::string* other : {&profile.defaultSessionFilterProfile, &profile.defaultAlertProfile})
        if (!other->empty() && ProfileNameError(*other)) return ProfileNameError(*other);
    return std::nullopt;
}

std::optional<std::string> WriteConnectionProfile(SettingsData& data, std::string_view name,
                                                  const ConnectionProfile& profile, ProfileValueSet values)
{
    // Validation runs before any Set, so a rejected profile leaves data untouched.
    if (auto error = ConnectionProfileError(name, profile)) return error;
    const std::string trimmed = TrimProfileName(name);
    // An existing profile keeps its stored spelling: names match without regard to case.
    const std::string section = ProfileSection(FindConnectionProfile(data, trimmed).value_or(trimmed));
    auto set = [&](const char* valueName, SettingValue value) { data.Set(section, valueName, std::move(value)); };
    // Flags are stored as the int32 values 1 or 0.
    auto flag = [](bool value) { return SettingValue{std::int32_t{value ? 1 : 0}}; };

    set("Control", std::int32_t{1});
    set("Firewall", std::int32_t{profile.IsFortiGate() ? 1 : 0});
    set("Address", profile.address);
    set("Protocol", std::int32_t{profile.IsTelnet() ? kProtocolTelnet : kProtocolSsh});
    set("Port", std::string(TrimBlanks(profile.portText)));
    set("SSHLogin", profile.loginName);
    set("SSHPassword", StoredPassword(profile.loginPassword));
    set("EnableUsername", profile.enableUserName);
    set("EnablePassword", StoredPassword(profile.enablePassword));
    // A quick-connect save stops after the login values and leaves every later value in the
    // section as it was.
    if (values == ProfileValueSet::QuickConnect) return std::nullopt;

    set("SessionFilter", profile.downloadFilter);
    set("RecordInt", *ChoiceOf(kRecordIntervalChoices, profile.recordInterval));
    set("AutoConnect", flag(profile.autoConnect));
    set("AutoReconnect", flag(profile.autoReconnect));
    set("ExternalInt", profile.externalInterfaces);
    set("MonitorHA", flag(profile.monitorHA));
    set("FGTToken", flag(profile.fgtToken));
    set("SocketTimeout", *ChoiceOf(kSocketTimeoutChoices, profile.socketTimeout));
    set("DefaultSessionFilterProfile", profile.defaultSessionFilterProfile);
    set("DefaultAlertProfile", profile.defaultAlertProfile);
    // The offset is removed when unset, and the global offset then applies on load.
    SetOrRemove(data, section, "TimeZoneOffset", profile.timeZoneOffset == kTimeZoneOffsetUnset,
                profile.timeZoneOffset);
    SetOrRemove(data, section, "FGTVDOM", profile.fgtVdom.empty(), profile.fgtVdom);
    SetOrRemove(data, section, "CiscoEnableToString", profile.ciscoEnableCommand == kDefaultCiscoEnableCommand,
                profile.ciscoEnableCommand);
    // ViewMode 0 (Basic) is removed; any other mode is written.
    SetOrRemove(data, section, "ViewMode", profile.viewMode == 0, profile.viewMode);
    return std::nullopt;
}

ProfileChange SaveConnectionProfile(SettingsStore& store, std::string_view name, const ConnectionProfile& profile,
                                    ProfileValueSet values)
{
    std::optional<std::string> error;
    // The lambda returns false on a validation error, reporting failure to Edit.
    const auto saved = store.Edit([&](SettingsData& data) {
        error = WriteConnectionProfile(data, name, profile, values);
        return !error;
    });
    // The validation text is checked first, so it takes precedence over the store's own failure
    // message.
    if (error) return {false, *error};
    if (!saved) return {false, "The profile was not saved: " + saved.error};
    WriteDebug(LOG_GENERAL, "Connection profile saved: %s", TrimProfileName(name).c_str());
    return {true, {}};
}

ProfileChange DeleteConnectionProfile(SettingsStore& store, std::string_view name)
{
    std::string error;
    std::string deleted;
    const auto saved = store.Edit([&](SettingsData& data) {
        // The lookup runs on the same data being edited, so the section removed is the one found.
        const auto stored = FindConnectionProfile(data, TrimProfileName(name));
        if (!stored) {
            error = "There is no stored connection profile named \"" + TrimProfileName(name) + "\"";
            return false;
        }
        deleted = *stored;
        // RemoveSection's result becomes the edit's result.
        return data.RemoveSection(ProfileSection(*stored));
    });
    // error is set only when no profile was found.
    if (!error.empty()) return {false, error};
    if (!saved) return {false, "The profile was not deleted: " + saved.error};
    // Logs the stored spelling, which may differ in case from the name given.
    WriteDebug(LOG_GENERAL, "Connection profile deleted: %s", deleted.c_str());
    return {true, {}};
}

}  // namespace qm
