/*
 * Formats a session filter as space-separated name=value pairs in a fixed order, using "*" for any
 * part that is unset.
 */
#include "gui/table/ActiveFilterText.h"

#include <string_view>

namespace qm::gui {

namespace {

std::string_view DirectionText(std::string_view code)
{
    // Only the first character of the code counts: for example, "1" or "10" gives "Outbound",
    // while an empty or other code gives "*".
    if (code.starts_with('1')) return "Outbound";
    if (code.starts_with('0')) return "Inbound";
    return "*";
}

std::string_view OrAny(const std::string& text)
{
    return text.empty() ? std::string_view("*") : std::string_view(text);
}

}  // namespace

std::string ActiveFilterText(const SessionFilterRecord& filter)
{
    std::string text;
    text.reserve(64);
    const auto add = [&](std::string_view name, std::string_view value) {
        // The separator goes before every pair but the first, so the text has no leading or
        // trailing blank.
        if (!text.empty()) text += ' ';
        text += name;
        text += '=';
        text += value;
    };
    add("D", DirectionText(filter.origIntFlt));
    add("S/DP", OrAny(filter.dstSvcFlt));
    add("SIP", OrAny(filter.srcIPFlt));
    add("SP", OrAny(filter.sourcePrtFlt));
    add("DIP", OrAny(filter.dstIPFlt));
    add("IPP", OrAny(filter.ipProtFlt));
    add("PID", OrAny(filter.policyIDFlt));
    return text;
}

}  // namespace qm::gui
