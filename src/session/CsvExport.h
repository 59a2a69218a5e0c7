#pragma once
// Session lists as comma-separated text for spreadsheets: the rows shown ("Export Session
// Table") and the raw live sessions of every poll (automatic export).

#include "session/CUnitData.h"
#include "session/SessionRecord.h"

#include <filesystem>
#include <ostream>
#include <ranges>
#include <string>
#include <utility>

namespace qm {

class AddressNameResolver;
class DisplayTables;

struct CsvExportContext {
    const DisplayTables& tables;                 // port and protocol names
    int viewMode = 0;                            // 0 Basic: long port names; 1 Advanced: short ones
    const AddressNameResolver* names = nullptr;  // none: every name column shows the address
};

// Writes one line at a time, so a list of a million sessions is never held as text.
class CsvSessionWriter {
public:
    CsvSessionWriter(std::ostream& out, const CsvExportContext& context);

    void WriteHeader();
    void WriteSession(const SessionRecord& record);

private:
    void AppendField(std::string_view text);
    void AppendNumberField(std::int64_t value);

    std::ostream& out_;
    const CsvExportContext& context_;
    std::string line_;  // reused for every line
};

// The header and one line per session in list order; nothing at all for an empty list.
// Takes a list of records or the live list.
template <std::ranges::input_range Sessions>
void WriteSessionsCsv(std::ostream& out, const Sessions& sessions, const CsvExportContext& context)
{
    CsvSessionWriter writer(out, context);
    bool first = true;
    for (const auto& element : sessions) {
        if (first) writer.WriteHeader();
        first = false;
        writer.WriteSession(element);
    }
}

// Creates or truncates the file and writes the list into it. False, with the debug line
// "Error exporting to CSV (...)", when the file cannot be created or written.
bool ExportSessionsCsv(const SessionList& list, const std::filesystem::path& path, const CsvExportContext& context);
bool ExportSessionsCsv(const LiveSessionList& list, const std::filesystem::path& path,
                       const CsvExportContext& context);

}  // namespace qm
