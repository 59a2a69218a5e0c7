/*
 * Forms and parses the store's folder and file names from poll times. Wall-clock time travels as
 * CivilSeconds: localtime_r turns a moment into calendar fields, and chrono day arithmetic turns
 * those fields into seconds and back. LocalRecordName flags a time the clock shows a second time,
 * and RecordFileTime turns a file name back into a moment by trying the zone offsets of the day
 * before, the day itself and the day after. Outside names are made safe one part at a time, and
 * store folders are recognized by shape and compared case-insensitively in ASCII.
 */
#include "recording/RecordPaths.h"

#include "recording/StoreFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qm {

namespace {

// Each part of "<address> <label>" stays below half of the 255 bytes a folder name may have.
constexpr std::size_t kMaxNamePartBytes = 120;

// How far back the naming looks for the clock having been put back.
constexpr std::time_t kRepeatLookBack = 3 * 3600;

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsUnsafeCharacter(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\';
}

// Cuts text to at most maxBytes without splitting a UTF-8 sequence.
void CutToBytes(std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return;
    // The loop steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a lead
    // byte. For example, with a two-byte character at bytes 119–120, end moves from 120 to 119 and
    // the whole character is dropped.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

std::string TwoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

std::string SafeFolderNamePart(std::string_view text)
{
    std::string safe(text);
    for (char& c : safe)
        if (IsUnsafeCharacter(static_cast<unsigned char>(c))) c = '_';
    // Every dot of a run of two or more dots, so no ".." survives.
    for (std::size_t i = 0; i + 1 < safe.size(); ++i) {
        if (safe[i] == '.' && safe[i + 1] == '.') {
            std::size_t end = i;
            while (end < safe.size() && safe[end] == '.') safe[end++] = '_';
            // i jumps past the run. The character after the run is not a dot, so the loop's ++i
            // skipping it loses nothing.
            i = end;
        }
    }
    // A single leading dot, as in ".hidden", becomes "_hidden". Runs of dots were already replaced
    // above.
    if (!safe.empty() && safe.front() == '.') safe.front() = '_';
    CutToBytes(safe, kMaxNamePartBytes);
    return safe;
}

std::string FirewallFolderName(std::string_view address, std::string_view hostName, std::string_view profileName,
                               bool useProfileName)
{
    // An empty profile name falls back to the host name even when useProfileName is on.
    const std::string_view label = (useProfileName && !profileName.empty()) ? profileName : hostName;
    return SafeFolderNamePart(address) + " " + SafeFolderNamePart(label);
}

CivilSeconds CivilSecondsOf(const std::tm& fields)
{
    using namespace std::chrono;
    const year_month_day date{year{fields.tm_year + 1900}, month{static_cast<unsigned>(fields.tm_mon + 1)},
                              day{static_cast<unsigned>(fields.tm_mday)}};
    // The count is in days since 1970-01-01, so 1970-01-02 03:00:00 gives 86400 + 10800 = 97200.
    // The fields are used as given, not normalized.
    const std::int64_t days = sys_days{date}.time_since_epoch().count();
    return days * 86400 + fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

CivilSeconds LocalCivilSeconds(std::time_t time)
{
    std::tm fields{};
    // When localtime_r fails, the moment serves as its own civil time, with an offset of zero.
    if (::localtime_r(&time, &fields) == nullptr) return static_cast<CivilSeconds>(time);
    return CivilSecondsOf(fields);
}

RecordName LocalRecordName(std::time_t time)
{
    RecordName name{LocalCivilSeconds(time), false};
    // When the clock went back by d seconds at some moment, the readings of the d seconds
    // after it were shown once before, d seconds earlier. Clocks go back by an hour or less,
    // never twice within a few hours.
    const std::time_t earlier = time - kRepeatLookBack;
    const std::int64_t offsetNow = name.civil - static_cast<std::int64_t>(time);
    const std::int64_t offsetBefore = LocalCivilSeconds(earlier) - static_cast<std::int64_t>(earlier);
    // Example: the offset drops from +7200 to +3600. For a moment that reads 02:30 under the new
    // offset, wentBack is 3600, and the moment an hour earlier also read 02:30 under the old
    // offset, so the name is repeated. At 03:00 under the new offset, the hour-earlier moment is
    // the switch itself, which reads 02:00, so the name is not repeated.
    const std::int64_t wentBack = offsetBefore - offsetNow;
    name.repeated = wentBack > 0 && LocalCivilSeconds(time - static_cast<std::time_t>(wentBack)) == name.civil;
    return name;
}

RecordName RecordName::Next() const
{
    RecordName next{civil + 1, repeated};
    // Crossing an hour boundary clears repeated, so a repeated 02:59:59 is followed by a plain
    // 03:00:00.
    if (next.civil / 3600 != civil / 3600) next.repeated = false;
    return next;
}

RecordName::SortKey RecordName::Key() const
{
    // Names order by hour, then first pass before repeat, then second. A repeated 02:10 therefore
    // sorts after the first pass's 02:59 and before 03:00.
    return {civil / 3600, repeated, civil % 3600};
}

std::tm CivilFields(CivilSeconds seconds)
{
    using namespace std::chrono;
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    // Division truncates toward zero, so -1 first gives days 0 and secondOfDay -1. After the
    // adjustment it is days -1 at 86399, the last second of 1969-12-31.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const year_month_day date{sys_days{std::chrono::days{days}}};
    std::tm fields{};
    fields.tm_year = static_cast<int>(date.year()) - 1900;
    fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    fields.tm_hour = static_cast<int>(secondOfDay / 3600);
    fields.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    fields.tm_sec = static_cast<int>(secondOfDay % 60);
    return fields;
}

std::string DateFolderName(CivilSeconds time)
{
    const std::tm f = CivilFields(time);
    return TwoDigits(f.tm_year % 100) + "-" + TwoDigits(f.tm_mon + 1) + "-" + TwoDigits(f.tm_mday);
}

std::string HourFolderName(CivilSeconds time)
{
    return TwoDigits(CivilFields(time).tm_hour) + kHourFolderSuffix;
}

std::string RecordFileStem(RecordName time)
{
    const std::tm f = CivilFields(time.civil);
    return TwoDigits(f.tm_year % 100) + TwoDigits(f.tm_mon + 1) + TwoDigits(f.tm_mday) + (time.repeated ? "_" : "-") +
           TwoDigits(f.tm_hour) + TwoDigits(f.tm_min) + TwoDigits(f.tm_sec);
}

std::optional<std::time_t> RecordFileTime(const std::filesystem::path& recordFile)
{
    const std::string stem = recordFile.stem().string();
    // The stem is 13 characters, "yymmdd" then a separator at index 6 then "HHMMSS". The separator
    // is "-" for a first pass and "_" for a repeat.
    if (stem.size() != 13 || (stem[6] != '-' && stem[6] != '_')) return std::nullopt;
    for (std::size_t k = 0; k < stem.size(); ++k)
        if (k != 6 && (stem[k] < '0' || stem[k] > '9')) return std::nullopt;
    const auto two = [&stem](std::size_t at) { return (stem[at] - '0') * 10 + (stem[at + 1] - '0'); };
    std::tm fields{};
    // A two-digit year is read as 20yy.
    fields.tm_year = 100 + two(0);
    fields.tm_mon = two(2) - 1;
    fields.tm_mday = two(4);
    fields.tm_hour = two(7);
    fields.tm_min = two(9);
    fields.tm_sec = two(11);
    const RecordName name{CivilSecondsOf(fields), stem[6] == '_'};
    // The zone offsets in force around that day, each giving a moment; the one whose name this
    // is wins (the first, for a time the clocks skipped).
    std::optional<std::time_t> first;
    for (const std::time_t probe : {name.civil - 86400, name.civil, name.civil + 86400}) {
        // Each probe's offset (civil minus moment) yields a candidate moment. The first candidate
        // that round-trips through LocalRecordName, repeated flag included, wins.
        const std::time_t moment = static_cast<std::time_t>(name.civil - (LocalCivilSeconds(probe) - probe));
        if (LocalRecordName(moment) == name) return moment;
        if (!first) first = moment;
    }
    // If no candidate round-trips, the candidate from the day-before offset is returned.
    return first;
}

std::filesystem::path HourFolderPath(const std::filesystem::path& firewallFolder, CivilSeconds time)
{
    return firewallFolder / DateFolderName(time) / HourFolderName(time);
}

PollPaths FormPollPaths(const std::filesystem::path& firewallFolder, RecordName time)
{
    const std::filesystem::path stem = HourFolderPath(firewallFolder, time.civil) / RecordFileStem(time);
    PollPaths paths;
    paths.temporaryPath = TemporaryRecordPath(stem);
    // The extension is appended to the stem's text; the stem itself has no dot.
    paths.finalPath = stem.native() + kRecordExtension;
    paths.csvPath = stem.native() + kCsvExtension;
    paths.firewallFolder = firewallFolder;
    paths.name = time;
    return paths;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // When one name is a prefix of the other, the shorter one orders first: "ab" comes before
    // "abc".
    return a.size() < b.size() ? -1 : 1;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && CompareNoCase(text.substr(text.size() - suffix.size()), suffix) == 0;
}

bool HasDateFolderForm(std::string_view name)
{
    // Only the shape is checked here. IsDateFolderName also requires the digits.
    return name.size() == 8 && name[2] == '-' && name[5] == '-';
}

namespace {

bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsDateFolderName(std::string_view name)
{
    return HasDateFolderForm(name) && AllDigits(name.substr(0, 2)) && AllDigits(name.substr(3, 2)) &&
           AllDigits(name.substr(6, 2));
}

bool IsHourFolderName(std::string_view name)
{
    // A valid hour folder name is seven characters: two digits followed by "-hour" in any case.
    return name.size() == 7 && AllDigits(name.substr(0, 2)) && EndsWithNoCase(name, kHourFolderSuffix);
}

}  // namespace qm
