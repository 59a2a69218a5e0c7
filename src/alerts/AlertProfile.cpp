/*
 * Stores, finds, checks, deletes and applies named alert profiles in the settings data, each as
 * one section holding a Control marker and three values per alert. The kStoredAlerts table drives
 * every loop over the three alerts through a pointer to the AlertProfile member, so reading,
 * writing, checking and logging stay in the same order. Names match without regard to case, and
 * FindAlertProfile turns any spelling into the stored one before a section is read, replaced or
 * removed. SaveAlertProfile and DeleteAlertProfile run their work inside SettingsStore::Edit and
 * put the user-facing reason into AlertProfileChange.
 */
#include "alerts/AlertProfile.h"

#include "config/ConnectionProfile.h"
#include "config/GlobalSettings.h"
#include "config/ProfileName.h"
#include "config/SettingsData.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"

#include <algorithm>
#include <array>

namespace qm {

namespace {

// A section counts as a stored profile only when this value reads as a number; WriteAlertProfile
// always writes it as 1, and Exists tests for it.
constexpr const char* kControl = "Control";

// One row per threshold alert. The member pointer picks the AlertProfile field, so a single loop
// handles all three alerts. The labels name the editor's fields in error texts.
struct StoredAlert {
    ThresholdSettings AlertProfile::*member;
    const char* enabledName;
    const char* thresholdName;
    const char* durationName;
    const char* startUpLine;     // alert-log line when applied at start-up
    const char* mainWindowLine;  // alert-log line when chosen in the main window
    const char* thresholdLabel;
    const char* durationLabel;
};

// Rows are in the order inbound, outbound, sessions, which sets both the write order and the order
// of the alert-log lines. The two bandwidth rows share one main-window line.
constexpr std::array kStoredAlerts = {
    StoredAlert{&AlertProfile::inbound, kAlertInEnabled, kAlertInThreshold, kAlertInDuration,
                "In Bandwidth Alert %s, Threshold:%d, Duration:%d", "Bandwidth Alert %s, Threshold:%d, Duration:%d",
                "Inbound Bandwidth Alert Threshold", "Inbound Bandwidth Alert Duration"},
    StoredAlert{&AlertProfile::outbound, kAlertOutEnabled, kAlertOutThreshold, kAlertOutDuration,
                "Out Bandwidth Alert %s, Threshold:%d, Duration:%d", "Bandwidth Alert %s, Threshold:%d, Duration:%d",
                "Outbound Bandwidth Alert Threshold", "Outbound Bandwidth Alert Duration"},
    StoredAlert{&AlertProfile::sessions, kAlertSessionEnabled, kAlertSessionThreshold, kAlertSessionDuration,
                "Session Alert %s, Threshold:%d, Duration:%d", "Session Alert %s, Threshold:%d, Duration:%d",
                "Session Alert Threshold", "Session Alert Duration"},
};

// Two names are equal when neither sorts before the other, so "Night" and "NIGHT" match.
bool SameName(std::string_view a, std::string_view b)
{
    return !CaseInsensitiveLess{}(a, b) && !CaseInsensitiveLess{}(b, a);
}

// Only the Control value is checked, so a subsection that has alert values but no Control is not
// listed.
bool Exists(const SettingsData& data, std::string_view name)
{
    return data.Number(AlertProfileSection(name), kControl).has_value();
}

// A negative value gets the same text as non-digit input, because the minus sign is what the
// editor's parser rejects. The range is 0 to kMaxAlertNumber inclusive: 1000000 passes and 1000001
// fails.
std::optional<std::string> NumberError(const char* label, std::int32_t value)
{
    if (value < 0) return std::string(label) + ": characters can only be '1234567890'.";
    if (value > kMaxAlertNumber)
        return std::string(label) + ": value (" + std::to_string(value) + ") should not exceed 1000000.";
    return std::nullopt;
}

}  // namespace

// The name is appended as given, without trimming or case folding; callers pass the stored
// spelling.
std::string AlertProfileSection(std::string_view name)
{
    return std::string(kAlertsSection) + "\\" + std::string(name);
}

// Keeps the order in which Subsections returns them and drops subsections without Control.
std::vector<std::string> AlertProfileNames(const SettingsData& data)
{
    std::vector<std::string> names;
    for (std::string& name : data.Subsections(kAlertsSection))
        if (Exists(data, name)) names.push_back(std::move(name));
    return names;
}

// A name that is blank after trimming never matches. When several stored names differ only in
// case, the first one listed wins.
std::optional<std::string> FindAlertProfile(const SettingsData& data, std::string_view name)
{
    const std::string trimmed = TrimProfileName(name);
    if (trimmed.empty()) return std::nullopt;
    for (const std::string& stored : AlertProfileNames(data))
        if (SameName(stored, trimmed)) return stored;
    return std::nullopt;
}

// The stored spelling is used for the section, so " night " reads the section stored as "Night".
std::optional<AlertProfile> ReadAlertProfile(const SettingsData& data, std::string_view name)
{
    const auto stored = FindAlertProfile(data, name);
    if (!stored) return std::nullopt;
    const std::string section = AlertProfileSection(*stored);
    AlertProfile profile;
    for (const StoredAlert& alert : kStoredAlerts) {
        ThresholdSettings& settings = profile.*alert.member;
        // Any nonzero stored value counts as enabled, and an absent one as disabled.
        settings.enabled = data.Number(section, alert.enabledName, 0) != 0;
        settings.threshold = data.Number(section, alert.thresholdName, 0);
        settings.duration = data.Number(section, alert.durationName, 0);
    }
    return profile;
}

// Checks run in this order: blank name, name rules, then threshold before duration for each row.
// The first objection is returned.
std::optional<std::string> AlertProfileError(std::string_view name, const AlertProfile& profile)
{
    const std::string trimmed = TrimProfileName(name);
    if (trimmed.empty()) return std::string("Alert profile name cannot be blank");
    if (auto error = ProfileNameError(trimmed)) return error;
    for (const StoredAlert& alert : kStoredAlerts) {
        const ThresholdSettings& settings = profile.*alert.member;
        if (auto error = NumberError(alert.thresholdLabel, settings.threshold)) return error;
        if (auto error = NumberError(alert.durationLabel, settings.duration)) return error;
    }
    return std::nullopt;
}

std::optional<std::string> WriteAlertProfile(SettingsData& data, std::string_view name, const AlertProfile& profile)
{
    if (auto error = AlertProfileError(name, profile)) return error;
    // A profile stored under another letter case is replaced, not duplicated.
    const std::string stored = FindAlertProfile(data, name).value_or(TrimProfileName(name));
    const std::string section = AlertProfileSection(stored);
    // Removing the section first drops any values that a later write would not overwrite.
    data.RemoveSection(section);
    data.Set(section, kControl, std::int32_t{1});
    for (const StoredAlert& alert : kStoredAlerts) {
        const ThresholdSettings& settings = profile.*alert.member;
        data.Set(section, alert.enabledName, std::int32_t{settings.enabled ? 1 : 0});
        data.Set(section, alert.thresholdName, settings.threshold);
        data.Set(section, alert.durationName, settings.duration);
    }
    return std::nullopt;
}

AlertProfileChange SaveAlertProfile(SettingsStore& store, std::string_view name, const AlertProfile& profile)
{
    AlertProfileChange change;
    // The callback returns false when the profile is refused, with the reason left in
    // change.error.
    const auto saved = store.Edit([&](SettingsData& data) {
        if (auto error = WriteAlertProfile(data, name, profile)) {
            change.error = *error;
            return false;
        }
        return true;
    });
    // The store's failure text is used only when validation gave no reason of its own.
    if (change.error.empty() && !saved) change.error = "The alert profile was not saved: " + saved.error;
    change.done = saved.saved;
    return change;
}

AlertProfileChange DeleteAlertProfile(SettingsStore& store, std::string_view name)
{
    AlertProfileChange change;
    const auto saved = store.Edit([&](SettingsData& data) {
        // The lookup runs against the data being edited, so the name is resolved to its stored
        // spelling at the moment of removal.
        const auto stored = FindAlertProfile(data, name);
        if (!stored) {
            change.error = "There is no stored alert profile named \"" + TrimProfileName(name) + "\"";
            return false;
        }
        data.RemoveSection(AlertProfileSection(*stored));
        return true;
    });
    if (change.error.empty() && !saved) change.error = "The alert profile was not deleted: " + saved.error;
    change.done = saved.saved;
    return change;
}

// Spaces and tabs are removed anywhere, so "1 000" reads as 1000. Blank input gives 0 with no
// error. On error, value stays empty.
AlertNumberField ParseAlertNumberField(std::string_view label, std::string_view text)
{
    std::string digits;
    for (const char c : text)
        if (c != ' ' && c != '\t') digits.push_back(c);
    AlertNumberField field;
    if (digits.empty()) {
        field.value = 0;
        return field;
    }
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        field.error = std::string(label) + ": characters can only be '1234567890'.";
        return field;
    }
    // Leading zeros aside, more than seven digits is past the limit whatever they say.
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    const std::string_view significant =
        firstNonZero == std::string::npos ? std::string_view("0") : std::string_view(digits).substr(firstNonZero);
    std::int64_t value = 0;
    if (significant.size() <= 7)
        for (const char c : significant) value = value * 10 + (c - '0');
    if (significant.size() > 7 || value > kMaxAlertNumber) {
        field.error = std::string(label) + ": value (" + digits + ") should not exceed 1000000.";
        return field;
    }
    field.value = static_cast<std::int32_t>(value);
    return field;
}

std::string EffectiveAlertProfileName(const ConnectionProfile& connection, const GlobalSettings& global)
{
    // A non-empty choice on the connection profile wins; otherwise the global default is used,
    // which may itself be empty.
    return connection.defaultAlertProfile.empty() ? global.defaultAlertProfile : connection.defaultAlertProfile;
}

AlertProfile LoadAlertProfileForUse(const SettingsData& data, std::string_view name, AlertProfileOrigin origin)
{
    // For a missing profile or a blank name, no debug or alert-log lines are written and all three
    // alerts come back disabled.
    const auto profile = ReadAlertProfile(data, name);
    if (!profile) return AlertProfile{};
    for (const StoredAlert& alert : kStoredAlerts) {
        const ThresholdSettings& settings = (*profile).*alert.member;
        WriteDebug(LOG_DETAIL, "%s=%s", alert.enabledName, settings.enabled ? "Yes" : "No");
        WriteDebug(LOG_DETAIL, "%s=%d", alert.thresholdName, settings.threshold);
        WriteDebug(LOG_DETAIL, "%s=%d", alert.durationName, settings.duration);
        // The origin only picks which log line is written; the profile values are the same either
        // way.
        const char* line = origin == AlertProfileOrigin::StartUp ? alert.startUpLine : alert.mainWindowLine;
        WriteAlert(LOG_GENERAL, line, settings.enabled ? "Enabled" : "Disabled", settings.threshold, settings.duration);
    }
    return *profile;
}

}  // namespace qm
