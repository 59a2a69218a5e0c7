#pragma once
// Named session filter profiles in the per-user settings, one section "QM-Filters\<name>"
// each, and the start-up filter built from the configuration file and the default profile.

#include "session/SessionFilter.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SettingsData;
class SettingsStore;
struct ConfigurationFileValues;

// Value names of a stored profile, in the order a save writes them.
inline constexpr const char* kFilterControl = "Control";
inline constexpr const char* kFilterOrigIntFlt = "OrigIntFlt";
inline constexpr const char* kFilterDstSvcFlt = "DstSvcFlt";
inline constexpr const char* kFilterSrcIPFlt = "SrcIPFlt";
inline constexpr const char* kFilterSourcePrtFlt = "SourcePrtFlt";
inline constexpr const char* kFilterDstIPFlt = "DstIPFlt";
inline constexpr const char* kFilterIPProtFlt = "IPProtFlt";
inline constexpr const char* kFilterPolicyIDFlt = "PolicyIDFlt";
inline constexpr const char* kFilterSortFields = "SortFields";
inline constexpr const char* kFilterSortColumn = "SortColumn";
inline constexpr const char* kFilterSortAscending = "SortAscending";
inline constexpr const char* kFilterSummarise = "Summarise";
inline constexpr const char* kFilterViewMode = "ViewMode";
inline constexpr const char* kFilterPauseOnMatch = "PauseOnMatch";
inline constexpr const char* kFilterAlertOnFilterMatchEnabled = "AlertOnFilterMatchEnabled";  // set by hand only

// "QM-Filters\<name>".
std::string FilterProfileSection(std::string_view name);

// Absent values read differently when a profile is applied and when the editor shows it
// (sort order ascending and summary "0" there).
enum class FilterProfileDefaults { Applying, EditorDisplay };

// A stored profile with absent values at their defaults; no value when the profile does not
// exist (its section has no Control).
std::optional<SessionFilterRecord> ReadFilterProfile(const SettingsData& data, std::string_view name,
                                                     FilterProfileDefaults defaults = FilterProfileDefaults::Applying);

// Names of the stored profiles, in the order the lists show them.
std::vector<std::string> FilterProfileNames(const SettingsData& data);
// The name at a 0-based list position; no value past the end.
std::optional<std::string> FilterProfileAt(const SettingsData& data, std::size_t index);

// Loads a profile into filter (texts, summary, sort fields, flags, sort column and order, view
// mode) with the log lines. A profile without Control is removed and false returned; filter
// is then unchanged. Clearing the filter-match alert state is the caller's part.
bool ApplyFilterProfile(SettingsStore& store, std::string_view name, SessionFilterRecord& filter);

struct FilterProfileResult {
    bool ok = false;
    std::vector<std::string> messages;  // why not, in the user's words
    explicit operator bool() const { return ok; }
};

enum class ExistingFilterProfile { Overwrite, Refuse };

// Validates the name and every field (texts normalised in place, sort column derived from
// the sort fields), then writes Control 1 and the values. AlertOnFilterMatchEnabled is never
// written, so a hand-set value survives an overwrite. A write the store refuses is a failure.
FilterProfileResult SaveFilterProfile(SettingsStore& store, std::string_view name, SessionFilterRecord& filter,
                                      ExistingFilterProfile existing);

// Removes the profile's values and section; a name with no stored section is a failure.
FilterProfileResult DeleteFilterProfile(SettingsStore& store, std::string_view name);

// The filter in force at start-up: the configuration file's texts, then the default profile
// when it names a stored one (with its sort column, order and view mode), then the file's
// summary and sort fields, which replace the profile's.
SessionFilterRecord LoadStartupSessionFilter(SettingsStore& store, const ConfigurationFileValues& values,
                                             std::string_view defaultProfileName);

}  // namespace qm
