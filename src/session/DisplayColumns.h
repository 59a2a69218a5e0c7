#pragma once
// The texts and colour of one session table row.

#include "session/GraphLines.h"
#include "session/SessionRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm {

class AddressNameResolver;
class DisplayTables;

inline constexpr std::size_t kDisplayColumnCount = 12;
// With a log level above 1: "Duration", "Status" and "Session ID" as well.
inline constexpr std::size_t kDiagnosticColumnCount = 15;

// The column headers, 12 or 15 of them.
std::span<const char* const> DisplayColumnTitles(bool diagnosticColumns);

struct DisplayColumnContext {
    const DisplayTables* tables = nullptr;       // port and protocol names; none: numbers only
    std::int32_t viewMode = 0;                   // 0 Basic: long port names; 1 Advanced: short ones
    const AddressNameResolver* names = nullptr;  // none: the addresses themselves
    bool diagnosticColumns = false;
};

// One row's cell texts in a single buffer: a table of a million rows is a million small
// allocations, not fifteen million.
class RowTexts {
public:
    std::size_t Count() const { return count_; }
    std::string_view Cell(std::size_t column) const;
    void Append(std::string_view text);

private:
    std::string buffer_;
    std::array<std::uint32_t, kDiagnosticColumnCount> ends_{};
    std::size_t count_ = 0;
};

RowTexts DisplayColumnTexts(const SessionRecord& row, const DisplayColumnContext& context);

// The inbound graph line's colour for the row's port and protocol, else for its port; for
// a row of a top port the busiest-port line's colour; else white.
std::uint32_t RowColour(const SessionRecord& row, const GraphLineSet& lines, const TopPorts& top);

}  // namespace qm
