#pragma once
// Texts the login dialogues derive from what the firewall printed and from the profile:
// the learned prompt and its variants, the SSH login name, the Cisco enable command and the
// lines of the download filter.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct ConnectionProfile;

// What a Cisco unit prints once it has logged the user in, just before the first prompt.
inline constexpr const char* kCiscoHelpBanner = "Type help or '?' for a list of available commands.";

// At most this many characters of a learned prompt come from the firewall's text.
inline constexpr std::size_t kLongestLearnedPrompt = 255;

// Cisco: the last word of text, without any '>' or '#', followed by "#"; a user-mode
// "asa5505>" thus gives the privileged "asa5505#".
std::string HashRulePrompt(std::string_view text);
// FortiGate: the last word of text (its very last character always kept, so a trailing
// blank stays) followed by suffix; "\nFGT60C " with "#" gives "FGT60C #".
std::string SuffixRulePrompt(std::string_view text, std::string_view suffix);
// The last character of the learned prompt: "#", or "$" after a user prompt.
std::string PromptMark(std::string_view learnedPrompt);
// "FGT60C #" gives "FGT60C (global) #".
std::string GlobalPrompt(std::string_view learnedPrompt);
// The subsidiary unit's prompt from the text before its "$": the last line of that text (the
// echo of "execute ha manage" and line ends before it left out), followed by "$".
std::string SubsidiaryPrompt(std::string_view textBeforeDollar);

// Trims trailing white space from the stored login (the profile keeps the trimmed value) and
// returns the name to log in with: up to the first blank when the last blank is at index 2
// or later ("admin 15" logs in as "admin"), else the trimmed login.
std::string SshLoginName(ConnectionProfile& profile);
// "enable" and a line feed, or the profile's own command; "enable 15\n" for a login
// "admin 15". Trims the stored login like SshLoginName.
std::string CiscoEnableCommand(ConnectionProfile& profile);

// The lines a command with '|' separators sends; an empty text is one empty line.
std::vector<std::string> CommandLines(std::string_view text);
// The lines joined, each ended by a line feed.
std::string JoinedLines(const std::vector<std::string>& lines);

// The HA subsidiary unit identifier is used in a command only when it is a plain number.
bool IsUnitIndex(std::string_view text);

}  // namespace qm
