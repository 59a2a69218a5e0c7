/*
 * Implements the "show" and "replay" commands on record files. RunShow reads the file, reading
 * only its header when neither display options nor CSV were asked for. Without display options it
 * prints the header and/or writes the raw sessions as CSV. With them it hands the sessions to
 * ShowDisplayTable, which builds the filter through DisplayFilter, parses it, feeds the graphs,
 * builds the table and prints it through PrintTable or writes it as CSV. RunReplay checks the
 * starting file and lists what a ReplayNavigator over its directory's store would show next. Every
 * failure is one "quillmarten-cli: " line on err and exit code 1.
 */
#include "RecordCommands.h"

#include "config/DisplayTables.h"
#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "recording/RecordFileReader.h"
#include "recording/RecordStore.h"
#include "recording/ReplayNavigator.h"
#include "session/CsvExport.h"
#include "session/DisplayBuild.h"
#include "session/FilterProfiles.h"
#include "session/GraphFeed.h"
#include "support/ControlCharacters.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>

namespace qm::cli {

namespace {

// Formats seconds since the epoch as local time, such as "2024-03-01 14:05:09". localtime_r fills
// the caller's std::tm instead of a shared static one. The 32-byte buffer holds the 19 characters
// of a four-digit year with room to spare.
std::string LocalTimeText(std::int64_t seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void PrintHeader(std::ostream& out, const RecordFileContents& contents)
{
    const RecordHeader& h = contents.header;
    // Only version kRecordVersion212 gets the IPv6 note. The poll time is printed both as local
    // time and as the raw number, so either can be compared with other tools.
    out << "Version: " << h.version << (h.version == kRecordVersion212 ? " (with IPv6 addresses)" : "") << '\n'
        << "Model: " << h.model << '\n'
        << "Firmware: " << h.firmware << '\n'
        << "Build: " << h.build << '\n'
        << "Serial: " << h.serial << '\n'
        << "Host name: " << h.hostName << '\n'
        << "Address: " << h.configuredAddress << '\n'
        << "Poll time: " << LocalTimeText(h.pollTime) << " (" << h.pollTime << ")\n"
        << "Download filter: " << h.downloadFilter << '\n'
        << "Monitor address: " << h.monitorAddress << '\n'
        << "Monitor port: " << h.monitorPort << '\n'
        << "Sessions: " << contents.sessionCount << '\n';
}

// The filter the monitor would start with, or the named profile, with the options on top.
std::optional<SessionFilterRecord> DisplayFilter(std::ostream& err, const ProgramEnvironment& env,
                                                 const ShowOptions& options)
{
    // A named profile must exist in the stored settings or the display fails. Without one, the
    // startup filter comes from the configuration's default profile. The options are then applied
    // on top of either.
    SettingsStore store(env.settingsFile);
    std::optional<SessionFilterRecord> filter;
    if (options.filterProfile) {
        const std::string name = TrimProfileName(*options.filterProfile);
        filter = ReadFilterProfile(store.Load().data, name);
        if (!filter) {
            err << "quillmarten-cli: There is no filter profile named \"" << name << "\".\n";
            return std::nullopt;
        }
    } else {
        const LoadedConfiguration& config = env.configuration;
        filter = LoadStartupSessionFilter(store, config.values, config.global.defaultSessionFilterProfile);
    }
    // Every message from the options is printed before giving up, so the user sees all bad options
    // at once rather than only the first.
    const std::vector<std::string> messages = ApplyFilterOptions(options.filter, *filter);
    for (const std::string& message : messages) err << "quillmarten-cli: " << message << '\n';
    if (!messages.empty()) return std::nullopt;
    return filter;
}

// The table as the monitor's session list shows it: the first column left-aligned, the
// others right-aligned.
void PrintTable(std::ostream& out, const DisplayTable& table)
{
    // Each column starts as wide as its title and grows to its widest cell. For example, the title
    // "Port" (4) with cells "80" and "44300" gives width 5, so "80" is right-aligned behind three
    // spaces. Cells past the number of titles are not counted.
    const auto titles = DisplayColumnTitles(table.diagnosticColumns);
    std::vector<RowTexts> texts;
    texts.reserve(table.rows.size());
    const DisplayColumnContext context = table.CellContext();
    for (const SessionRecord& row : table.rows) texts.push_back(DisplayColumnTexts(row, context));
    std::vector<std::size_t> widths;
    for (const char* title : titles) widths.push_back(std::string_view(title).size());
    for (const RowTexts& row : texts)
        for (std::size_t c = 0; c < row.Count() && c < widths.size(); ++c) widths[c] = std::max(widths[c], row.Cell(c).size());

    std::string line;
    const auto printLine = [&](auto cellAt) {
        line.clear();
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const std::string_view cell = cellAt(c);
            // The std::min keeps the unsigned subtraction from wrapping if a cell were wider than
            // its column.
            const std::string padding(widths[c] - std::min(widths[c], cell.size()), ' ');
            if (c != 0) line += "  ";
            if (c == 0) line.append(cell).append(padding);
            else line.append(padding).append(cell);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    };
    printLine([&](std::size_t c) { return std::string_view(titles[c]); });
    for (const RowTexts& row : texts) printLine([&](std::size_t c) { return row.Cell(c); });
}

// Fails with 1 when the filter cannot be built or parsed. Otherwise it prints the table or writes
// it as CSV, and reports the shown/total sessions text.
int ShowDisplayTable(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ShowOptions& options,
                     const RecordFileContents& contents)
{
    const std::optional<SessionFilterRecord> filter = DisplayFilter(err, env, options);
    if (!filter) return 1;
    std::string error;
    const std::optional<ParsedSessionFilter> parsed = ParseSessionFilter(*filter, &error);
    if (!parsed) {
        err << "quillmarten-cli: " << error << '\n';
        return 1;
    }

    const ConfigurationFileValues& values = env.configuration.values;
    const HideSwitches hide = HideSwitchesFrom(env.configuration.global);
    const MonitorEndpoint monitor(contents.header.monitorAddress, contents.header.monitorPort);

    // As after every record load: the graph feed first (its lines and top ports decide the
    // Basic view and the row colours), then the table.
    const GraphLineSet configuredLines = GraphLineSet::FromColourTable(values.tables.Colours());
    GraphFeedInput feedInput;
    feedInput.lines = &configuredLines;
    feedInput.hide = hide;
    feedInput.monitor = monitor;
    feedInput.ftpFixup = values.fixup;
    const GraphFeedResult feed = FeedGraphsAndBandwidthAlerts(contents.sessions, feedInput);

    DisplayBuildInput input;
    input.filter = &*parsed;
    // The filter record supplies the summary, the sort order and the view mode, so the table
    // matches what that filter shows in the monitor.
    input.summary = ReadSummaryCode(filter->summarise);
    input.sortKeys = filter->sortFields;
    input.ascending = filter->sortAscending;
    input.viewMode = filter->viewMode;
    input.hide = hide;
    input.monitor = monitor;
    input.lines = &feed.lines;
    input.topPorts = feed.top;
    input.tables = std::make_shared<const DisplayTables>(values.tables);
    // The diagnostic columns appear only when the configured log level is above 1.
    input.diagnosticColumns = values.connection.logLevel > 1;
    const DisplayTable table = BuildDisplayTable(contents.sessions, input);
    const std::string sessionsText = "Sessions: " + table.sessionsText;

    if (options.csv.empty()) {
        PrintTable(out, table);
        out << sessionsText << '\n';
        // The exit code follows the stream state, so a failed write to standard output, such as to
        // a closed pipe, gives 1.
        return out ? 0 : 1;
    }
    // The user's export writes the rows shown.
    const CsvExportContext csv{values.tables, input.viewMode, nullptr};
    // With "-" the CSV takes standard output alone, and the sessions text moves to err so it does
    // not mix with the rows.
    if (options.csv == "-") {
        WriteSessionsCsv(out, table.rows, csv);
        out.flush();
        err << sessionsText << '\n';
        return out ? 0 : 1;
    }
    if (!ExportSessionsCsv(table.rows, options.csv, csv)) {
        err << "quillmarten-cli: cannot write " << options.csv << '\n';
        return 1;
    }
    out << sessionsText << '\n';
    return 0;
}

}  // namespace

// The header goes to err whenever the CSV goes to standard output, for the same reason as in
// ShowDisplayTable.
int RunShow(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ShowOptions& options)
{
    // The header alone needs only the header read, however many sessions follow it.
    RecordReadOptions read;
    // A full read is needed only when sessions are shown or exported.
    read.headerOnly = !options.DisplayRequested() && options.csv.empty();
    const RecordFileContents contents = ReadRecordFile(options.file, read);
    if (!contents.ok) {
        err << "quillmarten-cli: " << contents.message << '\n';
        return 1;
    }
    if (options.DisplayRequested()) {
        if (options.header) PrintHeader(options.csv == "-" ? err : out, contents);
        return ShowDisplayTable(out, err, env, options, contents);
    }
    // A plain show with neither CSV nor display options prints the header by default. With CSV the
    // header appears only when --header is given.
    const bool printHeader = options.header || options.csv.empty();
    if (printHeader) PrintHeader(options.csv == "-" ? err : out, contents);
    if (options.csv.empty()) return 0;

    // The raw export uses view mode 0 rather than a filter's view mode, since no filter applies
    // here.
    const CsvExportContext csv{env.configuration.values.tables, 0, nullptr};
    if (options.csv == "-") {
        WriteSessionsCsv(out, contents.sessions, csv);
        out.flush();
        return out ? 0 : 1;
    }
    if (!ExportSessionsCsv(contents.sessions, options.csv, csv)) {
        err << "quillmarten-cli: cannot write " << options.csv << '\n';
        return 1;
    }
    return 0;
}

// Returns 1 when the starting path is not a regular file or its header cannot be read, and 0
// otherwise, even when nothing follows it.
int RunReplay(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ReplayOptions& options)
{
    (void)env;
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    // The path is printed with control characters neutralised.
    if (!std::filesystem::is_regular_file(options.from, error)) {
        err << "quillmarten-cli: no record file " << NeutraliseControls(options.from.string()) << '\n';
        return 1;
    }
    // Replay starts only at a file it could show.
    RecordReadOptions read;
    read.headerOnly = true;
    if (const RecordFileContents start = ReadRecordFile(options.from, read); !start.ok) {
        err << "quillmarten-cli: " << start.message << '\n';
        return 1;
    }
    // Replay walks the store the file lies in; nothing is recorded or rotated here.
    RecordStoreSettings settings;
    settings.maxFileCount = 0;
    RecordStore store(settings);
    ReplayNavigator navigator(store);
    // The path is made absolute and lexically normalised, so "/r/x/../a.rec" reaches the navigator
    // as "/r/a.rec".
    navigator.OpenFile(std::filesystem::absolute(options.from, error).lexically_normal());
    // With count 0 the loop ends only when the navigator returns an empty path. With count 3 at
    // most three paths are printed.
    for (std::int64_t shown = 0; options.count == 0 || shown < options.count; ++shown) {
        const NextFile next = navigator.NextFileToShow();
        if (next.file.empty()) break;
        out << NeutraliseControls(next.file.string()) << '\n';
    }
    return 0;
}

}  // namespace qm::cli
