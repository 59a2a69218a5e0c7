#pragma once
// Names in the record store: <root>/<address> <label>/<yy-mm-dd>/<HH>-hour/<yymmdd-HHMMSS>.qmr,
// all formed from the poll time in local time. Every part of a name is zero-padded, so
// within one folder the names sort by time and all names of one kind have one length.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

inline constexpr const char* kRecordExtension = ".qmr";
inline constexpr const char* kTemporaryExtension = ".tmp";
inline constexpr const char* kCsvExtension = ".csv";
inline constexpr const char* kHourFolderSuffix = "-hour";

// Wall-clock time without a zone, counted in seconds as if it were UTC.
using CivilSeconds = std::int64_t;

// The time a record file is named after: the local wall-clock time, and whether the clock
// shows it for the second time (the hour that repeats when the clocks go back). A repeated
// time's file is named with "_" in place of "-" ("261025_023000"), in the same hour folder,
// so that it sorts after the first pass through that hour and before the next hour.
struct RecordName {
    CivilSeconds civil = 0;
    bool repeated = false;

    // The order in which the names sort.
    friend bool operator<(const RecordName& a, const RecordName& b) { return a.Key() < b.Key(); }
    friend bool operator==(const RecordName& a, const RecordName& b) = default;
    // One second later; a repeated hour ends where the next hour begins.
    RecordName Next() const;

private:
    struct SortKey {
        std::int64_t hour;
        bool repeated;
        std::int64_t secondOfHour;
        auto operator<=>(const SortKey&) const = default;
    };
    SortKey Key() const;
};

// The three files of one poll: the temporary file differs from the others in the extension
// and in the process id before it (TemporaryRecordPath).
struct PollPaths {
    std::filesystem::path temporaryPath;  // written here
    std::filesystem::path finalPath;      // renamed to this once complete
    std::filesystem::path csvPath;        // the poll's CSV export
    std::filesystem::path firewallFolder;
    RecordName name;                  // what the names are formed from
};

// A name from outside (address, host name, profile name) made safe as one folder name:
// "/", "\", control characters, a leading "." and every ".." become "_", and the text is cut
// to a length every file system accepts.
std::string SafeFolderNamePart(std::string_view text);

// "<address> <label>": the label is the profile name when useProfileName is on and there is
// a profile name, else the host name. Both parts are made safe.
std::string FirewallFolderName(std::string_view address, std::string_view hostName, std::string_view profileName,
                               bool useProfileName);

CivilSeconds LocalCivilSeconds(std::time_t time);    // the local wall-clock time of a moment
// The name time of a moment: its local wall-clock time, repeated when the clock went back
// over it within the last hours.
RecordName LocalRecordName(std::time_t time);
CivilSeconds CivilSecondsOf(const std::tm& fields);  // from broken-down fields (no zone applied)
std::tm CivilFields(CivilSeconds seconds);

std::string DateFolderName(CivilSeconds time);   // "yy-mm-dd"
std::string HourFolderName(CivilSeconds time);   // "HH-hour"
std::string RecordFileStem(RecordName time);  // "yymmdd-HHMMSS", "yymmdd_HHMMSS" when repeated

// The moment a record file's name stands for ("yymmdd-HHMMSS", or "yymmdd_HHMMSS" in an hour
// the clocks repeat, RecordName); none for a name of another form.
std::optional<std::time_t> RecordFileTime(const std::filesystem::path& recordFile);

// The hour folder of a time below the firewall folder: <firewall>/<yy-mm-dd>/<HH>-hour.
std::filesystem::path HourFolderPath(const std::filesystem::path& firewallFolder, CivilSeconds time);
// The three paths of a poll whose name is formed from time.
PollPaths FormPollPaths(const std::filesystem::path& firewallFolder, RecordName time);
inline PollPaths FormPollPaths(const std::filesystem::path& firewallFolder, CivilSeconds time)
{
    return FormPollPaths(firewallFolder, RecordName{time, false});
}

// Case-insensitive (ASCII) ordering of names and paths: the order of every folder listing.
int CompareNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// "??-??-??": eight characters with a minus sign as third and sixth.
bool HasDateFolderForm(std::string_view name);
// The store's own folders, as the walk takes them: "yy-mm-dd" and "HH-hour", digits where
// the names have digits ("-hour" in any case).
bool IsDateFolderName(std::string_view name);
bool IsHourFolderName(std::string_view name);

}  // namespace qm
