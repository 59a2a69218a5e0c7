/*
 * Maps positions in the summary list to summary codes and back. Codes pass through ReadSummaryCode
 * and SummaryCode first, so any spelling the table accepts finds the entry of its canonical code.
 */
#include "gui/table/SummaryList.h"

#include "session/SessionFilter.h"

namespace qm::gui {

const std::array<SummaryListEntry, 8>& SummaryListEntries()
{
    static constexpr std::array<SummaryListEntry, 8> entries = {{
        {"No summary", "0"},
        {"Direction", "5"},
        {"Service/Destination Port", "3"},
        {"Source IP", "1"},
        {"Source Port", "7"},
        {"Destination IP", "2"},
        {"IP Protocol", "4"},
        {"Policy ID", "6"},
    }};
    return entries;
}

int SummaryListPosition(std::string_view code)
{
    const SummaryMode mode = ReadSummaryCode(code);
    // By direction and service has no entry of its own, so it shows on position 2.
    if (mode == SummaryMode::DirectionAndService) return kServicePortSummaryPosition;
    const std::string_view canonical = SummaryCode(mode);
    const auto& entries = SummaryListEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (canonical == entries[i].code) return static_cast<int>(i);
    // A canonical code with no entry shows as position 0.
    return kNoSummaryPosition;
}

std::string_view SummaryListCode(int position)
{
    const auto& entries = SummaryListEntries();
    if (position < 0 || position >= static_cast<int>(entries.size())) return kSummaryNone;
    return entries[static_cast<std::size_t>(position)].code;
}

}  // namespace qm::gui
