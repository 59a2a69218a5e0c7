#include "RecordCommands.h"

#include "recording/RecordFileReader.h"
#include "recording/RecordStore.h"
#include "recording/ReplayNavigator.h"
#include "session/CsvExport.h"

#include <ctime>
#include <fstream>
#include <iostream>

namespace qm::cli {

namespace {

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
    out << "Version: " << h.version << '\n'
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
        << "Sessions: " << contents.sessions.size() << '\n';
}

}  // namespace

int RunShow(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ShowOptions& options)
{
    const RecordFileContents contents = ReadRecordFile(options.file);
    if (!contents.ok) {
        err << "quillmarten-cli: " << contents.message << '\n';
        return 1;
    }
    const bool printHeader = options.header || options.csv.empty();
    if (printHeader) PrintHeader(options.csv == "-" ? err : out, contents);
    if (options.csv.empty()) return 0;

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

int RunReplay(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const ReplayOptions& options)
{
    (void)env;
    std::error_code error;
    if (!std::filesystem::is_regular_file(options.from, error)) {
        err << "quillmarten-cli: no record file " << options.from.string() << '\n';
        return 1;
    }
    // Replay walks the store the file lies in; nothing is recorded or rotated here.
    RecordStoreSettings settings;
    settings.maxFileCount = 0;
    RecordStore store(settings);
    ReplayNavigator navigator(store);
    navigator.OpenFile(std::filesystem::absolute(options.from, error).lexically_normal());
    for (std::int64_t shown = 0; options.count == 0 || shown < options.count; ++shown) {
        const NextFile next = navigator.NextFileToShow();
        if (next.file.empty()) break;
        out << next.file.string() << '\n';
    }
    return 0;
}

}  // namespace qm::cli
