#pragma once
// Command lines as the devices read them: blank-separated words, each of which may be
// shortened to a prefix of the keyword ("diag sys session list", "sh conn").

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qm::fwsim {

struct CommandWord {
    std::string_view text;
    std::size_t offset = 0;  // where the word starts in the line
};

std::vector<CommandWord> SplitWords(std::string_view line);

// True when typed is a non-empty prefix of keyword (case-insensitive).
bool Abbreviates(std::string_view typed, std::string_view keyword);

// How many leading words of typed abbreviate the pattern's keywords in turn.
std::size_t MatchedWords(const std::vector<CommandWord>& typed, std::initializer_list<std::string_view> pattern);

// True when the typed words start with the whole pattern.
bool StartsWith(const std::vector<CommandWord>& typed, std::initializer_list<std::string_view> pattern);

// True when the typed words are exactly the pattern.
bool IsExactly(const std::vector<CommandWord>& typed, std::initializer_list<std::string_view> pattern);

// The words from index first on, joined by single blanks.
std::string JoinWords(const std::vector<CommandWord>& words, std::size_t first);

}  // namespace qm::fwsim
