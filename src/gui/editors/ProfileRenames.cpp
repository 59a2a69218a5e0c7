/*
 * Renames stored connection, filter and alert profiles, each as one edit of the settings store.
 * EditOnce runs the kind's edit inside SettingsStore::Edit; the edit removes the old section and
 * writes the target, or records an objection and returns false. EditOnce then turns the objection,
 * a failed save or success into a RenameResult, and logs success. Each new name is trimmed first,
 * and the checks, the written section and the log use the trimmed form.
 */
#include "gui/editors/ProfileRenames.h"

#include "alerts/AlertProfile.h"
#include "config/ConnectionProfile.h"
#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "session/FilterProfiles.h"
#include "support/HarrowUtils.h"

#include <functional>

namespace qm::gui {

namespace {

// Names are the same when neither sorts before the other under the case-insensitive order, as with
// "Home" and "HOME".
bool SameName(std::string_view a, std::string_view b)
{
    const CaseInsensitiveLess less;
    return !less(a, b) && !less(b, a);
}

struct RenameTexts {
    const char* kind;           // "Connection", "Filter", "Alert": what the log says was renamed
    const char* failurePrefix;  // before the store's reason when it could not save
};

// Runs edit as one change of the store; edit reports an objection in error and vetoes the
// change by returning false.
RenameResult EditOnce(SettingsStore& store, const std::string& target, const RenameTexts& texts,
                      const std::function<bool(SettingsData&, std::string&)>& edit)
{
    RenameResult result;
    // The edit writes its objection straight into the result's error string.
    const SettingsSaveResult saved = store.Edit([&](SettingsData& data) { return edit(data, result.error); });
    // An objection is returned as it stands, without the failure prefix, whatever Edit reported.
    if (!result.error.empty()) return result;
    if (!saved) {
        // Only a failed save gets the kind's prefix, e.g. "The filter profile was not renamed: "
        // before the store's reason.
        result.error = std::string(texts.failurePrefix) + saved.error;
        return result;
    }
    result.done = true;
    WriteDebug(LOG_GENERAL, "%s profile renamed to: %s", texts.kind, target.c_str());
    return result;
}

// Vetoes the change with text as the objection.
bool Refuse(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

std::string NoSuchProfile(const char* kind, std::string_view name)
{
    // NoSuchProfile("alert profile", "X") gives: There is no stored alert profile named "X".
    return std::string("There is no stored ") + kind + " named \"" + std::string(name) + "\"";
}

// The filter values a rename carries over, in the order a save writes them.
constexpr const char* kCopiedFilterValues[] = {
    kFilterOrigIntFlt, kFilterDstSvcFlt,  kFilterSrcIPFlt,       kFilterSourcePrtFlt, kFilterDstIPFlt,
    kFilterIPProtFlt,  kFilterPolicyIDFlt, kFilterSortFields,    kFilterSortColumn,   kFilterSortAscending,
    kFilterSummarise,  kFilterViewMode,    kFilterPauseOnMatch,
};

}  // namespace

RenameResult RenameConnectionProfile(SettingsStore& store, std::string_view source, std::string_view newName,
                                     const ConnectionProfile& values)
{
    const std::string target = TrimProfileName(newName);
    return EditOnce(store, target, {"Connection", "The profile was not renamed: "},
                    [&](SettingsData& data, std::string& error) {
                        // The target name and the values are checked before the old section is
                        // removed.
                        if (auto objection = ConnectionProfileError(target, values)) return Refuse(error, *objection);
                        // The section removed is named from the lookup's result, not from source
                        // as given.
                        const auto stored = FindConnectionProfile(data, source);
                        if (!stored) return Refuse(error, NoSuchProfile("connection profile", source));
                        // Removed first, so that a change of letter case takes the new spelling.
                        data.RemoveSection(std::string(kProfilesSection) + "\\" + *stored);
                        if (auto objection = WriteConnectionProfile(data, target, values))
                            return Refuse(error, *objection);
                        return true;
                    });
}

RenameResult RenameFilterProfile(SettingsStore& store, std::string_view source, std::string_view newName)
{
    const std::string target = TrimProfileName(newName);
    return EditOnce(
        store, target, {"Filter", "The filter profile was not renamed: "}, [&](SettingsData& data, std::string& error) {
            // Filter renames check the name here: a blank target first, then ProfileNameError's
            // rules.
            if (target.empty()) return Refuse(error, "Filter name cannot be blank");
            if (auto objection = ProfileNameError(target)) return Refuse(error, *objection);
            const std::string sourceSection = FilterProfileSection(source);
            const SettingsData::Values* stored = data.Section(sourceSection);
            if (stored == nullptr) return Refuse(error, NoSuchProfile("filter profile", source));
            SettingsData::Values copied;
            // Only the listed values are copied; anything else in the old section goes with it.
            for (const char* name : kCopiedFilterValues)
                if (auto found = stored->find(name); found != stored->end()) copied.emplace(name, found->second);
            // The alert-on-match flag moves only when source and target differ in letter case
            // alone, as "Lan" to "LAN"; a rename to another name leaves it out.
            const bool sameProfile = SameName(source, target);
            if (sameProfile) {
                if (auto flag = stored->find(kFilterAlertOnFilterMatchEnabled); flag != stored->end())
                    copied.emplace(kFilterAlertOnFilterMatchEnabled, flag->second);
            }

            const std::string targetSection = FilterProfileSection(target);
            // Both sections are removed before writing, so the target holds only the copied values
            // even when a profile of that name was stored, and a change of letter case takes the
            // new spelling.
            data.RemoveSection(sourceSection);
            data.RemoveSection(targetSection);
            // The control value 1 is written first, and each later Set is and-ed in, so one failed
            // write vetoes the edit.
            bool written = data.Set(targetSection, kFilterControl, std::int32_t{1});
            for (const char* name : kCopiedFilterValues)
                if (auto value = copied.find(name); value != copied.end()) written &= data.Set(targetSection, name, value->second);
            if (auto flag = copied.find(kFilterAlertOnFilterMatchEnabled); flag != copied.end())
                written &= data.Set(targetSection, kFilterAlertOnFilterMatchEnabled, flag->second);
            if (!written) error = "The filter profile cannot be stored under \"" + target + "\"";
            return written;
        });
}

RenameResult RenameAlertProfile(SettingsStore& store, std::string_view source, std::string_view newName)
{
    const std::string target = TrimProfileName(newName);
    return EditOnce(store, target, {"Alert", "The alert profile was not renamed: "},
                    [&](SettingsData& data, std::string& error) {
                        const auto stored = FindAlertProfile(data, source);
                        // A missing profile and one whose values cannot be read both count as no
                        // such profile.
                        const auto values = stored ? ReadAlertProfile(data, *stored) : std::nullopt;
                        if (!values) return Refuse(error, NoSuchProfile("alert profile", source));
                        // As with connection profiles, the old section goes before the values read
                        // are written under the trimmed target.
                        data.RemoveSection(AlertProfileSection(*stored));
                        if (auto objection = WriteAlertProfile(data, target, *values)) return Refuse(error, *objection);
                        return true;
                    });
}

}  // namespace qm::gui
