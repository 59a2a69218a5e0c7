/*
 * Builds the texts the login dialogues send or wait for. Prompts are learned by scanning back from
 * the end of the firewall's output, and the global and subsidiary variants are built from them.
 * The SSH login name and the enable command are split from a stored login that may end in a
 * privilege level. Both login helpers trim the profile's stored login in place before reading it,
 * so the caller's profile holds the trimmed value afterwards.
 */
#include "acquisition/DialogueTexts.h"

#include "config/ConnectionProfile.h"

#include <algorithm>
#include <cctype>

namespace qm {

namespace {

// Printable non-blank ASCII and every byte above 0x7f count as visible; control characters, the
// space and DEL end a scanned word.
bool IsVisible(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7f;
}

void TrimTrailingSpace(std::string& text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.pop_back();
}

// The index of the last blank of a trimmed login when it splits off a privilege level.
std::size_t PrivilegeBlank(const std::string& login)
{
    const std::size_t blank = login.rfind(' ');
    // A blank before index 2 is not taken as a privilege split: "ab 15" has its last blank at 2
    // and splits, while "a 15" (blank at 1) keeps the whole login.
    return blank != std::string::npos && blank >= 2 ? blank : std::string::npos;
}

}  // namespace

std::string HashRulePrompt(std::string_view text)
{
    std::string collected;
    // Scans backward, so the word is collected reversed and flipped afterwards; the cap counts
    // only kept characters, so skipped '>' and '#' do not use it up.
    for (std::size_t i = text.size(); i > 0 && collected.size() < kLongestLearnedPrompt; --i) {
        const char c = text[i - 1];
        if (!IsVisible(c)) break;
        if (c == '>' || c == '#') continue;
        collected.push_back(c);
    }
    std::reverse(collected.begin(), collected.end());
    return collected + "#";
}

std::string SuffixRulePrompt(std::string_view text, std::string_view suffix)
{
    std::string collected;
    for (std::size_t i = text.size(); i > 0 && collected.size() < kLongestLearnedPrompt; --i) {
        const char c = text[i - 1];
        // The visibility test is skipped for the very last character, so a trailing blank
        // survives; any earlier non-visible byte, such as the line feed in "\nFGT60C ", stops the
        // scan.
        if (!IsVisible(c) && i != text.size()) break;
        collected.push_back(c);
    }
    std::reverse(collected.begin(), collected.end());
    return collected + std::string(suffix);
}

std::string PromptMark(std::string_view learnedPrompt)
{
    // An empty learned prompt gives "#", the same mark HashRulePrompt appends.
    return learnedPrompt.empty() ? std::string("#") : std::string(1, learnedPrompt.back());
}

std::string GlobalPrompt(std::string_view learnedPrompt)
{
    if (learnedPrompt.empty()) return "(global) #";
    // The text is spliced in before the final mark, so "host$" gives "host(global) $".
    return std::string(learnedPrompt.substr(0, learnedPrompt.size() - 1)) + "(global) " + learnedPrompt.back();
}

std::string SubsidiaryPrompt(std::string_view textBeforeDollar)
{
    // The line the prompt stands on, whatever length the echoed command had.
    const std::size_t lineEnd = textBeforeDollar.find_last_of("\r\n");
    std::string_view rest = lineEnd == std::string_view::npos ? textBeforeDollar : textBeforeDollar.substr(lineEnd + 1);
    // Only the last 255 characters are kept, the same cap as the learned prompts.
    if (rest.size() > kLongestLearnedPrompt) rest = rest.substr(rest.size() - kLongestLearnedPrompt);
    return std::string(rest) + "$";
}

std::string SshLoginName(ConnectionProfile& profile)
{
    // Trimmed first so trailing blanks cannot pose as the privilege split: untrimmed, "admin "
    // would have its last blank at index 5.
    TrimTrailingSpace(profile.loginName);
    const std::string& login = profile.loginName;
    if (PrivilegeBlank(login) == std::string::npos) return login;
    return login.substr(0, login.find(' '));
}

std::string CiscoEnableCommand(ConnectionProfile& profile)
{
    std::string command = profile.ciscoEnableCommand + "\n";
    // An empty profile command leaves only the line feed, which falls back to the plain "enable".
    if (command == "\n") command = "enable\n";
    TrimTrailingSpace(profile.loginName);
    const std::size_t blank = PrivilegeBlank(profile.loginName);
    // substr(blank) keeps the blank itself, so a login of "admin 15" gives "enable 15\n"; a
    // privilege level in the login overrides the profile's own command.
    if (blank != std::string::npos) command = "enable" + profile.loginName.substr(blank) + "\n";
    return command;
}

std::vector<std::string> CommandLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        // Text between separators is kept as it is, so "a||b" gives "a", "" and "b", and a
        // trailing '|' adds an empty last line.
        lines.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return lines;
}

std::string JoinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

bool IsUnitIndex(std::string_view text)
{
    // One to three ASCII digits only; signs, blanks and the empty text are refused.
    return !text.empty() && text.size() <= 3 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace qm
