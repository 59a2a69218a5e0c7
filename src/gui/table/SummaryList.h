#pragma once
// The "Summarise Table by" list of the main window: its positions, texts and codes.

#include <array>
#include <string_view>

namespace qm::gui {

struct SummaryListEntry {
    const char* text;
    const char* code;
};

inline constexpr int kNoSummaryPosition = 0;
inline constexpr int kServicePortSummaryPosition = 2;

const std::array<SummaryListEntry, 8>& SummaryListEntries();

// The position that shows a summary code: its own entry, or the entry of the summary the
// table is built with ("3*", by direction and service, shows as "Service/Destination Port";
// text the table reads as no summary shows as "No summary").
int SummaryListPosition(std::string_view code);

// The code of a position; "0" outside the list.
std::string_view SummaryListCode(int position);

}  // namespace qm::gui
