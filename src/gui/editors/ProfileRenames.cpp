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

bool SameName(std::string_view a, std::string_view b)
{
    const CaseInsensitiveLess less;
    return !less(a, b) && !less(b, a);
}

// Runs edit as one change of the store; edit reports an objection in error and vetoes the
// change by returning false.
RenameResult EditOnce(SettingsStore& store, const std::function<bool(SettingsData&, std::string&)>& edit,
                      const char* failurePrefix)
{
    RenameResult result;
    const SettingsSaveResult saved = store.Edit([&](SettingsData& data) { return edit(data, result.error); });
    if (!result.error.empty()) return result;
    if (!saved) {
        result.error = std::string(failurePrefix) + saved.error;
        return result;
    }
    result.done = true;
    return result;
}

std::string NoSuchProfile(const char* kind, std::string_view name)
{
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
    RenameResult result = EditOnce(
        store,
        [&](SettingsData& data, std::string& error) {
            if (auto objection = ConnectionProfileError(target, values)) {
                error = *objection;
                return false;
            }
            const auto stored = FindConnectionProfile(data, source);
            if (!stored) {
                error = NoSuchProfile("connection profile", source);
                return false;
            }
            // Removed first, so that a change of letter case takes the new spelling.
            data.RemoveSection(std::string(kProfilesSection) + "\\" + *stored);
            if (auto objection = WriteConnectionProfile(data, target, values)) {
                error = *objection;
                return false;
            }
            return true;
        },
        "The profile was not renamed: ");
    if (result) WriteDebug(LOG_GENERAL, "Connection profile renamed to: %s", target.c_str());
    return result;
}

RenameResult RenameFilterProfile(SettingsStore& store, std::string_view source, std::string_view newName)
{
    const std::string target = TrimProfileName(newName);
    RenameResult result = EditOnce(
        store,
        [&](SettingsData& data, std::string& error) {
            if (target.empty()) {
                error = "Filter name cannot be blank";
                return false;
            }
            if (auto objection = ProfileNameError(target)) {
                error = *objection;
                return false;
            }
            const std::string sourceSection = FilterProfileSection(source);
            const SettingsData::Values* stored = data.Section(sourceSection);
            if (stored == nullptr) {
                error = NoSuchProfile("filter profile", source);
                return false;
            }
            SettingsData::Values copied;
            for (const char* name : kCopiedFilterValues)
                if (auto found = stored->find(name); found != stored->end()) copied.emplace(name, found->second);
            const bool sameProfile = SameName(source, target);
            if (sameProfile) {
                if (auto flag = stored->find(kFilterAlertOnFilterMatchEnabled); flag != stored->end())
                    copied.emplace(kFilterAlertOnFilterMatchEnabled, flag->second);
            }

            const std::string targetSection = FilterProfileSection(target);
            data.RemoveSection(sourceSection);
            data.RemoveSection(targetSection);
            bool written = data.Set(targetSection, kFilterControl, std::int32_t{1});
            for (const char* name : kCopiedFilterValues)
                if (auto value = copied.find(name); value != copied.end()) written &= data.Set(targetSection, name, value->second);
            if (auto flag = copied.find(kFilterAlertOnFilterMatchEnabled); flag != copied.end())
                written &= data.Set(targetSection, kFilterAlertOnFilterMatchEnabled, flag->second);
            if (!written) error = "The filter profile cannot be stored under \"" + target + "\"";
            return written;
        },
        "The filter profile was not renamed: ");
    if (result) WriteDebug(LOG_GENERAL, "Filter profile renamed to: %s", target.c_str());
    return result;
}

RenameResult RenameAlertProfile(SettingsStore& store, std::string_view source, std::string_view newName)
{
    const std::string target = TrimProfileName(newName);
    RenameResult result = EditOnce(
        store,
        [&](SettingsData& data, std::string& error) {
            const auto stored = FindAlertProfile(data, source);
            const auto values = stored ? ReadAlertProfile(data, *stored) : std::nullopt;
            if (!values) {
                error = NoSuchProfile("alert profile", source);
                return false;
            }
            data.RemoveSection(AlertProfileSection(*stored));
            if (auto objection = WriteAlertProfile(data, target, *values)) {
                error = *objection;
                return false;
            }
            return true;
        },
        "The alert profile was not renamed: ");
    if (result) WriteDebug(LOG_GENERAL, "Alert profile renamed to: %s", target.c_str());
    return result;
}

}  // namespace qm::gui
