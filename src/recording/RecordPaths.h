#pragma once
// Names in the record store: <root>/<address> <label>/<yy-mm-dd>/<HH>-hour/<yymmdd-HHMMSS>.qmr,
// all formed from the poll time in local time. Every part of a name is zero-padded, so
// within one folder the names sort by time and all names of one kind have one length.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

inline constexpr const char* kRecordExtension = ".qmr";
inline constexpr const char* kTemporaryExtension = ".tmp";
inline constexpr const char* kCsvExtension = ".csv";
inline constexpr const char* kHourFolderSuffix = "-hour";

// The three files of one poll; they differ only in the extension.
struct PollPaths {
    std::filesystem::path temporaryPath;  // written here
    std::filesystem::path finalPath;      // renamed to this once complete
    std::filesystem::path csvPath;        // the poll's CSV export
};

// A name from outside (address, host name, profile name) made safe as one folder name:
// "/", "\", control characters, a leading "." and every ".." become "_", and the text is cut
// to a length every file system accepts.
std::string SafeFolderNamePart(std::string_view text);

// "<address> <label>": the label is the profile name when useProfileName is on and there is
// a profile name, else the host name. Both parts are made safe.
std::string FirewallFolderName(std::string_view address, std::string_view hostName, std::string_view profileName,
                               bool useProfileName);

// Wall-clock time without a zone, counted in seconds as if it were UTC. Names are formed from
// it, and it orders names exactly as they sort.
using CivilSeconds = std::int64_t;
CivilSeconds LocalCivilSeconds(std::time_t time);    // the local wall-clock time of a moment
CivilSeconds CivilSecondsOf(const std::tm& fields);  // from broken-down fields (no zone applied)
std::tm CivilFields(CivilSeconds seconds);

std::string DateFolderName(CivilSeconds time);   // "yy-mm-dd"
std::string HourFolderName(CivilSeconds time);   // "HH-hour"
std::string RecordFileStem(CivilSeconds time);   // "yymmdd-HHMMSS"

// The hour folder of a time below the firewall folder: <firewall>/<yy-mm-dd>/<HH>-hour.
std::filesystem::path HourFolderPath(const std::filesystem::path& firewallFolder, CivilSeconds time);
// The three paths of a poll whose name is formed from time.
PollPaths FormPollPaths(const std::filesystem::path& firewallFolder, CivilSeconds time);

// Case-insensitive (ASCII) ordering of names and paths: the order of every folder listing.
int CompareNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// "??-??-??": eight characters with a minus sign as third and sixth.
bool HasDateFolderForm(std::string_view name);

}  // namespace qm
