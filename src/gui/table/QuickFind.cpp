/*
 * Turns quick-find text into filter terms and applies or withdraws them. ParseQuickFind normalises
 * and splits the text, then tries in order: an address followed by other words, a list of only
 * address and port terms, and finally the whole text as a service name looked up in the port
 * table. WithQuickFind writes the terms into the filter; WithoutQuickFind later removes them only
 * from the fields that still hold them.
 */
#include "gui/table/QuickFind.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qm::gui {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Splits on single blanks and skips empty pieces, so "a  b" gives two words.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(' ', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start) words.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return words;
}

bool IsAddressTerm(const std::string& word)
{
    std::string text = word;
    std::vector<std::string> messages;
    // The dot test keeps a bare number such as 80 from counting as an address, leaving it to
    // IsPortTerm.
    return word.find('.') != std::string::npos && ValidateAddressList(text, "", messages);
}

bool IsPortTerm(const std::string& word)
{
    std::string text = word;
    std::vector<std::string> messages;
    return std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) &&
           ValidateNumberList(text, "", messages);
}

// The set makes the list ascending without repeats: {443, 80} gives "80 443".
std::string JoinPorts(const std::set<std::int32_t>& ports)
{
    std::string text;
    for (const std::int32_t port : ports) {
        if (!text.empty()) text += ' ';
        text += std::to_string(port);
    }
    return text;
}

// Ports named by a service name; the table's marker entry for "other ports" never counts.
std::set<std::int32_t> PortsNamed(const std::string& name, const std::vector<SPortText>& ports)
{
    const std::string wanted = Lower(name);
    std::set<std::int32_t> exact;
    std::set<std::int32_t> partial;
    for (const SPortText& entry : ports) {
        // Only ports a filter number can hold, 0 to kMaxFilterNumber, are considered.
        if (entry.port < 0 || entry.port > static_cast<std::int32_t>(kMaxFilterNumber)) continue;
        const std::string shortName = Lower(entry.shortName);
        const std::string longName = Lower(entry.longName);
        if (shortName == wanted || longName == wanted) exact.insert(entry.port);
        else if (shortName.find(wanted) != std::string::npos || longName.find(wanted) != std::string::npos)
            partial.insert(entry.port);
    }
    // An exact name wins over substrings: with entries 80 "http" and 443 "https", "http" gives
    // {80} and "htt" gives {80, 443}.
    return exact.empty() ? partial : exact;
}

}  // namespace

QuickFindParse ParseQuickFind(std::string_view text, const std::vector<SPortText>& ports)
{
    QuickFindParse parse;
    const std::string normal = NormaliseFilterText(text);
    if (normal.empty()) return parse;
    const std::vector<std::string> words = Words(normal);
    const bool allTerms =
        std::all_of(words.begin(), words.end(), [](const std::string& word) { return IsAddressTerm(word) || IsPortTerm(word); });
    // An address followed by a service finds both; followed by anything else it is a named
    // address as the table shows one, and finds the address.
    if (!allTerms && IsAddressTerm(words.front())) {
        // Reached only with two or more words, because a lone address term makes allTerms true.
        parse.terms.addresses = words.front();
        // The text after the first word and its blank is looked up as a service; no match leaves
        // the ports empty and the address alone.
        const std::set<std::int32_t> named = PortsNamed(normal.substr(words.front().size() + 1), ports);
        if (!named.empty()) parse.terms.ports = JoinPorts(named);
        return parse;
    }
    if (allTerms) {
        for (const std::string& word : words) {
            std::string& list = IsAddressTerm(word) ? parse.terms.addresses : parse.terms.ports;
            if (!list.empty()) list += ' ';
            list += word;
        }
        return parse;
    }
    const std::set<std::int32_t> named = PortsNamed(normal, ports);
    if (named.empty()) {
        parse.error = "No address, port or service matches \"" + normal + "\"";
        return parse;
    }
    parse.terms.ports = JoinPorts(named);
    return parse;
}

SessionFilterRecord WithQuickFind(SessionFilterRecord filter, const QuickFindTerms& terms)
{
    if (!terms.addresses.empty()) {
        filter.srcIPFlt = terms.addresses;
        filter.dstIPFlt = terms.addresses;
    }
    if (!terms.ports.empty()) filter.dstSvcFlt = terms.ports;
    return filter;
}

SessionFilterRecord WithoutQuickFind(SessionFilterRecord filter, const QuickFindTerms& terms)
{
    if (!terms.addresses.empty()) {
        if (filter.srcIPFlt == terms.addresses) filter.srcIPFlt.clear();
        if (filter.dstIPFlt == terms.addresses) filter.dstIPFlt.clear();
    }
    if (!terms.ports.empty() && filter.dstSvcFlt == terms.ports) filter.dstSvcFlt.clear();
    return filter;
}

}  // namespace qm::gui
