/*
 * Splits a command line into words separated by blanks or tabs, each keeping its offset in the
 * line, and matches those words against keyword patterns in which every typed word may be any
 * case-insensitive prefix of its keyword. MatchedWords counts the leading words that match,
 * StartsWith and IsExactly are built on that count, and JoinWords rebuilds text from the words
 * with single blanks.
 */
#include "server/CommandWords.h"

namespace qm::fwsim {
namespace {

char Lower(char c)
{
    // Only ASCII A to Z are folded, so other bytes must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::vector<CommandWord> SplitWords(std::string_view line)
{
    std::vector<CommandWord> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        // Skipping the blanks at the end of the line leaves start equal to at, so no empty word is
        // added; "  sh  conn" gives "sh" at 2 and "conn" at 6.
        if (at > start) words.push_back({line.substr(start, at - start), start});
    }
    return words;
}

bool Abbreviates(std::string_view typed, std::string_view keyword)
{
    if (typed.empty() || typed.size() > keyword.size()) return false;
    for (std::size_t i = 0; i < typed.size(); ++i)
        if (Lower(typed[i]) != Lower(keyword[i])) return false;
    return true;
}

std::size_t MatchedWords(const std::vector<CommandWord>& typed, std::initializer_list<std::string_view> pattern)
{
    std::size_t matched = 0;
    for (const std::string_view keyword : pattern) {
        // Extra typed words past the pattern are not looked at: "diag sys x" against diagnose,
        // sys, session gives 2.
        if (matched >= typed.size() || !Abbreviates(typed[matched].text, keyword)) break;
        ++matched;
    }
    return matched;
}

bool StartsWith(const std::vector<CommandWord>& typed, std::initializer_list<std::string_view> pattern)
{
    return MatchedWords(typed, pattern) == pattern.size();
}

bool IsExactly(const std::vector<CommandWord>& typed, std::initializer_list<std::string_view> pattern)
{
    return typed.size() == pattern.size() && StartsWith(typed, pattern);
}

std::string JoinWords(const std::vector<CommandWord>& words, std::size_t first)
{
    std::string joined;
    // A first at or past the end gives an empty string, and runs of blanks in the line come back
    // as one.
    for (std::size_t i = first; i < words.size(); ++i) {
        if (!joined.empty()) joined += ' ';
        joined.append(words[i].text);
    }
    return joined;
}

}  // namespace qm::fwsim
