/*
 * Reads, applies, saves and deletes named filter profiles kept as sections of the settings, and
 * builds the start-up filter. A section counts as a profile only while its Control value reads as
 * something other than the absent default, so reading and applying test HasControl before
 * ReadValues fills a record, and saving writes Control 1 ahead of the values. Saves and deletes
 * change the settings inside the store's Edit callback and report back through
 * FilterProfileResult, whose messages carry the reason for any failure.
 */
#include "session/FilterProfiles.h"

#include "config/ConfigurationFile.h"
#include "config/ProfileName.h"
#include "config/SettingsData.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"

namespace qm {

namespace {

// Control's default when reading; any other value marks the profile as stored.
constexpr std::int32_t kControlAbsent = 99;

const char* YesNo(bool value)
{
    return value ? "Yes" : "No";
}

bool HasControl(const SettingsData& data, std::string_view section)
{
    // A stored Control equal to 99 reads the same as a missing one, so such a section is treated
    // as no profile.
    return data.Number(section, kFilterControl, kControlAbsent) != kControlAbsent;
}

// The record with every value as stored or at its default.
SessionFilterRecord ReadValues(const SettingsData& data, const std::string& section, FilterProfileDefaults defaults)
{
    // Only the editor's view changes defaults: there a missing sort order reads as ascending and a
    // missing summary as kSummaryNone, while applying reads them as descending and empty.
    const bool editor = defaults == FilterProfileDefaults::EditorDisplay;
    SessionFilterRecord filter;
    filter.srcIPFlt = data.Text(section, kFilterSrcIPFlt, "");
    filter.dstIPFlt = data.Text(section, kFilterDstIPFlt, "");
    filter.dstSvcFlt = data.Text(section, kFilterDstSvcFlt, "");
    filter.ipProtFlt = data.Text(section, kFilterIPProtFlt, "");
    filter.origIntFlt = data.Text(section, kFilterOrigIntFlt, "");
    filter.policyIDFlt = data.Text(section, kFilterPolicyIDFlt, "");
    filter.sourcePrtFlt = data.Text(section, kFilterSourcePrtFlt, "");
    // Held to the lengths the record has always kept.
    filter.summarise = data.Text(section, kFilterSummarise, editor ? kSummaryNone : "").substr(0, kMaxSummaryCodeLength);
    filter.sortFields = data.Text(section, kFilterSortFields, "").substr(0, kMaxSortFieldsLength);
    filter.sortColumn = data.Number(section, kFilterSortColumn, 0);
    filter.sortAscending = data.Number(section, kFilterSortAscending, editor ? 1 : 0) != 0;
    // Any stored view mode other than kViewBasic, unknown numbers included, becomes kViewAdvanced,
    // so the record only ever holds one of the two.
    filter.viewMode = data.Number(section, kFilterViewMode, kViewBasic) != kViewBasic ? kViewAdvanced : kViewBasic;
    filter.pauseOnMatch = data.Number(section, kFilterPauseOnMatch, 0) != 0;
    filter.alertOnFilterMatchEnabled = data.Number(section, kFilterAlertOnFilterMatchEnabled, 0) != 0;
    return filter;
}

// Logs the values in the order a save writes them, without Control; the alert flag gets its own
// line from the caller.
void EchoValues(const SessionFilterRecord& filter)
{
    WriteDebug(LOG_DETAIL, "%s=%s", kFilterOrigIntFlt, filter.origIntFlt.c_str());
    WriteDebug(LOG_DETAIL, "%s=%s", kFilterDstSvcFlt, filter.dstSvcFlt.c_str());
    WriteDebug(LOG_DETAIL, "%s=%s", kFilterSrcIPFlt, filter.srcIPFlt.c_str());
    WriteDebug(LOG_DETAIL, "%s=%s", kFilterSourcePrtFlt, filter.sourcePrtFlt.c_str());
    WriteDebug(LOG_DETAIL, "%s=%s", kFilterDstIPFlt, filter.dstIPFlt.c_str());
    WriteDebug(LOG_DETAIL, "%s=%s", kFilterIPProtFlt, filter.ipProtFlt.c_str());
    WriteDebug(LOG_DETAIL, "%s=%s", kFilterPolicyIDFlt, filter.policyIDFlt.c_str());
    WriteDebug(LOG_DETAIL, "%s=%s", kFilterSortFields, filter.sortFields.c_str());
    WriteDebug(LOG_DETAIL, "%s=%d", kFilterSortColumn, filter.sortColumn);
    WriteDebug(LOG_DETAIL, "%s=%d", kFilterSortAscending, filter.sortAscending ? 1 : 0);
    WriteDebug(LOG_DETAIL, "%s=%s", kFilterSummarise, filter.summarise.c_str());
    WriteDebug(LOG_DETAIL, "%s=%d", kFilterViewMode, filter.viewMode);
    WriteDebug(LOG_DETAIL, "%s=%d", kFilterPauseOnMatch, filter.pauseOnMatch ? 1 : 0);
}

// Control goes first and always as 1, which is what lets HasControl find the profile afterwards;
// AlertOnFilterMatchEnabled is not among the values written, so whatever the section holds for it
// stays.
void WriteValues(SettingsData& data, const std::string& section, const SessionFilterRecord& filter)
{
    data.Set(section, kFilterControl, std::int32_t{1});
    data.Set(section, kFilterOrigIntFlt, filter.origIntFlt);
    data.Set(section, kFilterDstSvcFlt, filter.dstSvcFlt);
    data.Set(section, kFilterSrcIPFlt, filter.srcIPFlt);
    data.Set(section, kFilterSourcePrtFlt, filter.sourcePrtFlt);
    data.Set(section, kFilterDstIPFlt, filter.dstIPFlt);
    data.Set(section, kFilterIPProtFlt, filter.ipProtFlt);
    data.Set(section, kFilterPolicyIDFlt, filter.policyIDFlt);
    data.Set(section, kFilterSortFields, filter.sortFields);
    data.Set(section, kFilterSortColumn, filter.sortColumn);
    data.Set(section, kFilterSortAscending, std::int32_t{filter.sortAscending ? 1 : 0});
    data.Set(section, kFilterSummarise, filter.summarise);
    data.Set(section, kFilterViewMode, std::int32_t{filter.viewMode == kViewBasic ? kViewBasic : kViewAdvanced});
    data.Set(section, kFilterPauseOnMatch, std::int32_t{filter.pauseOnMatch ? 1 : 0});
}

FilterProfileResult Failure(std::string message)
{
    FilterProfileResult result;
    result.messages.push_back(std::move(message));
    return result;
}

}  // namespace

std::string FilterProfileSection(std::string_view name)
{
    // For the name "Work" this is kFiltersSection, a backslash, then "Work"; the name is used
    // exactly as given, with no trimming.
    return std::string(kFiltersSection) + "\\" + std::string(name);
}

std::optional<SessionFilterRecord> ReadFilterProfile(const SettingsData& data, std::string_view name,
                                                     FilterProfileDefaults defaults)
{
    const std::string section = FilterProfileSection(name);
    // No record at all when Control is missing, so callers can tell an absent profile from one
    // whose values are all defaults.
    if (!HasControl(data, section)) return std::nullopt;
    return ReadValues(data, section, defaults);
}

std::vector<std::string> FilterProfileNames(const SettingsData& data)
{
    return data.Subsections(kFiltersSection);
}

std::optional<std::string> FilterProfileAt(const SettingsData& data, std::size_t index)
{
    // The whole name list is read on every call, so walking the indexes one by one reads the names
    // again each time.
    std::vector<std::string> names = FilterProfileNames(data);
    if (index >= names.size()) return std::nullopt;
    return std::move(names[index]);
}

bool ApplyFilterProfile(SettingsStore& store, std::string_view name, SessionFilterRecord& filter)
{
    const std::string section = FilterProfileSection(name);
    const SettingsLoad load = store.Load();
    // A section without Control is no profile: it is not applied, and applying never
    // deletes anything from the store.
    if (!HasControl(load.data, section)) return false;
    const std::string nameText(name);
    WriteDebug(LOG_GENERAL, "Load Filter Profile: %s", nameText.c_str());
    // filter is overwritten only after the Control test passes; on a false return it keeps its
    // earlier contents.
    filter = ReadValues(load.data, section, FilterProfileDefaults::Applying);
    EchoValues(filter);
    WriteDebug(LOG_DETAIL, "AlertOnFilterMatchEnabled: %s", YesNo(filter.alertOnFilterMatchEnabled));
    return true;
}

FilterProfileResult SaveFilterProfile(SettingsStore& store, std::string_view name, SessionFilterRecord& filter,
                                      ExistingFilterProfile existing)
{
    // The name is trimmed first, so a name of only blanks fails as blank, and the trimmed form
    // names both the section and the log line.
    const std::string trimmed = TrimProfileName(name);
    if (trimmed.empty()) return Failure("Filter profile name cannot be blank");
    if (auto error = ProfileNameError(trimmed)) return Failure(*error);

    FilterProfileResult result;
    // ValidateSessionFilter appends its own messages to result, which is returned as it stands;
    // the later checks each return a fresh result holding their single message.
    if (!ValidateSessionFilter(filter, result.messages)) return result;
    if (auto error = SummaryCodeError(filter.summarise)) return Failure(*error);
    if (auto error = SortFieldsError(filter.sortFields)) return Failure(*error);
    // The stored sort column is always derived from the sort fields, whatever the caller put in
    // it.
    filter.sortColumn = SortColumnFor(filter.sortFields);

    const std::string section = FilterProfileSection(trimmed);
    bool refused = false;
    // With Refuse the existence test runs inside the edit, on the data being changed, and the
    // lambda returns false without writing anything.
    const SettingsSaveResult saved = store.Edit([&](SettingsData& data) {
        if (existing == ExistingFilterProfile::Refuse && HasControl(data, section)) {
            refused = true;
            return false;
        }
        WriteValues(data, section, filter);
        return true;
    });
    // refused is tested before saved, so a refusal gets its own message whatever Edit reports for
    // it.
    if (refused) return Failure("Filter profile already exists");
    if (!saved) return Failure("The filter profile was not saved: " + saved.error);
    WriteDebug(LOG_GENERAL, "Save Filter Profile: %s", trimmed.c_str());
    result.ok = true;
    return result;
}

FilterProfileResult DeleteFilterProfile(SettingsStore& store, std::string_view name)
{
    const std::string trimmed = TrimProfileName(name);
    if (auto error = ProfileNameError(trimmed)) return Failure(*error);
    const std::string section = FilterProfileSection(trimmed);
    bool found = false;
    const SettingsSaveResult saved = store.Edit([&](SettingsData& data) {
        found = data.HasSection(section);
        // RemoveSection runs only when the section exists; found is set either way so a missing
        // profile is told apart from a failed write.
        return found && data.RemoveSection(section);
    });
    if (!found) return Failure("There is no filter profile named \"" + trimmed + "\".");
    if (!saved) return Failure("The filter profile was not deleted: " + saved.error);
    WriteDebug(LOG_GENERAL, "Delete Filter Profile: %s", trimmed.c_str());
    return {true, {}};
}

SessionFilterRecord LoadStartupSessionFilter(SettingsStore& store, const ConfigurationFileValues& values,
                                             std::string_view defaultProfileName)
{
    // The file's texts come first, then a stored default profile overwrites them along with sort
    // column, order and view mode, then the file's summary and sort fields overwrite the
    // profile's, clipped to the record's lengths; a missing profile is passed over without a
    // message.
    SessionFilterRecord filter = StartupSessionFilter(values.filter);
    if (!defaultProfileName.empty()) ApplyFilterProfile(store, defaultProfileName, filter);
    filter.summarise = values.filter.summary.substr(0, kMaxSummaryCodeLength);
    filter.sortFields = values.filter.sortFields.substr(0, kMaxSortFieldsLength);
    return filter;
}

}  // namespace qm
