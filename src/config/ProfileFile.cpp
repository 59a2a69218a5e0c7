/*
 * Parses a sectioned key=value text once into memory and answers lookups from that copy. FromText
 * splits on '\n', trims blanks at both ends (so '\r' of CRLF lines goes too), drops comments and
 * lines outside a section, and keeps only the first section of each name. Lookup and SectionLines
 * search the kept sections without regard to ASCII case. The free readers wrap Lookup with a
 * default for a null file, a length cap for texts and parsing for flags and numbers, and
 * ParseSectionPairs re-tokenises a whole section's lines into pairs.
 */
#include "config/ProfileFile.h"

#include "support/Numbers.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace qm {

namespace {

// The profile reader's blanks include ^Z, the end-of-file mark of old DOS editors.
bool IsProfileBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view TrimProfileBlanks(std::string_view text)
{
    while (!text.empty() && IsProfileBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsProfileBlank(text.back())) text.remove_suffix(1);
    return text;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold; any other byte must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string_view StripOuterQuotes(std::string_view value)
{
    // Stripped only when both ends hold the same quote character: "'a'" gives "a", but "'a\"" and
    // a lone quote stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Cuts to the limit without leaving half of a UTF-8 character at the end.
std::string CapText(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) return std::string(text);
    // text[limit] is the first byte dropped; while it is a UTF-8 continuation byte the cut moves
    // back. Example: limit 1023 with a 3-byte character at 1022..1024 gives cut 1022, so the whole
    // character is dropped.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::optional<ProfileFile> ProfileFile::Load(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code form does not throw; a missing path or a folder gives no value.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    // Read in binary so nothing is translated; '\r' is later removed by the blank trimming.
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // Only a hard read error fails; reaching the end of the file is normal here.
    if (stream.bad()) return std::nullopt;
    return FromText(text);
}

ProfileFile ProfileFile::FromText(std::string_view text)
{
    // Removed once so that a file saved with a byte order mark still starts its first line with
    // '['.
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());

    ProfileFile file;
    Section* current = nullptr;  // null before the first header and inside a repeated section
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = TrimProfileBlanks(text.substr(0, end));
        // Without a '\n' the rest of the text is the last line and is consumed whole, which ends
        // the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // A ';' counts as a comment only as the first non-blank character; later in a line it is
        // part of the value.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // Without a ']' the name runs to the end of the line, so "[Main" names "Main"; "[ Main
            // ]" also gives "Main" after trimming.
            const std::string_view name = TrimProfileBlanks(line.substr(1, line.find(']', 1) - 1));
            // Only the first section of a name is ever consulted, so later ones are dropped.
            if (file.FindSection(name) != nullptr) {
                // With current null, the repeated section's lines fall into the skip below;
                // "[MAIN]" after "[Main]" counts as a repeat.
                current = nullptr;
            } else {
                current = &file.sections_.emplace_back(Section{std::string(name), {}});
            }
            continue;
        }
        // Lines before the first header, or inside a repeated section, are dropped.
        if (current == nullptr) continue;

        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            current->lines.push_back(Line{std::string(line), std::nullopt});
        } else {
            // Split at the first '=', so "a=b=c" gives key "a" and value "b=c".
            current->lines.push_back(Line{std::string(TrimProfileBlanks(line.substr(0, equals))),
                                          std::string(TrimProfileBlanks(line.substr(equals + 1)))});
        }
    }
    return file;
}

const ProfileFile::Section* ProfileFile::FindSection(std::string_view name) const
{
    for (const Section& section : sections_) {
        if (EqualsNoCase(section.name, name)) return &section;
    }
    return nullptr;
}

bool ProfileFile::HasSection(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

std::optional<std::string> ProfileFile::Lookup(std::string_view section, std::string_view key) const
{
    const Section* found = FindSection(section);
    if (found == nullptr) return std::nullopt;
    for (const Line& line : found->lines) {
        // The first matching key decides: if that line has no '=', a later line with the same key
        // and a value is never reached.
        if (!EqualsNoCase(line.key, key)) continue;
        if (!line.value) return std::nullopt;
        return std::string(StripOuterQuotes(*line.value));
    }
    return std::nullopt;
}

std::vector<std::string> ProfileFile::SectionLines(std::string_view section) const
{
    std::vector<std::string> result;
    const Section* found = FindSection(section);
    if (found == nullptr) return result;
    result.reserve(found->lines.size());
    for (const Line& line : found->lines) {
        // Rejoined without blanks around '=', as trimmed at parse time; quotes are not stripped
        // here.
        result.push_back(line.value ? line.key + "=" + *line.value : line.key);
    }
    return result;
}

std::string ReadText(const ProfileFile* file, std::string_view section, std::string_view key,
                     std::string_view defaultValue)
{
    std::optional<std::string> value;
    if (file != nullptr) value = file->Lookup(section, key);
    // The cap applies to the default as well as to a read value.
    return CapText(value ? std::string_view(*value) : defaultValue, kProfileTextLimit);
}

bool ReadBool(const ProfileFile* file, std::string_view section, std::string_view key, bool defaultValue)
{
    if (file == nullptr) return defaultValue;
    const std::optional<std::string> value = file->Lookup(section, key);
    if (!value) return defaultValue;
    // Only these two spellings count; "TRUE" or "1" gives the default.
    if (*value == "True" || *value == "true") return true;
    if (*value == "False" || *value == "false") return false;
    return defaultValue;
}

std::int32_t ReadInt(const ProfileFile* file, std::string_view section, std::string_view key,
                     std::int32_t defaultValue)
{
    if (file == nullptr) return defaultValue;
    const std::optional<std::string> value = file->Lookup(section, key);
    // "Key=" gives the default rather than 0.
    if (!value || value->empty()) return defaultValue;
    return LeadingInt32(*value);
}

std::vector<SIniData> ParseSectionPairs(const std::vector<std::string>& lines)
{
    std::vector<SIniData> pairs;
    std::string key;
    std::string token;
    for (const std::string& line : lines) {
        for (const char c : line) {
            // An '=' closes the token; a non-empty token becomes the current key, so "=v" keeps
            // the previous key. For "a=b=c", "a" and then "b" become the key and "c" the value.
            if (c == '=') {
                if (!token.empty()) key = token;
                token.clear();
            } else {
                token += c;
            }
        }
        // The end of a line is where the section buffer had its zero byte.
        if (!token.empty()) pairs.push_back(SIniData{key, token});
        // The token is cleared per line but the key is not, so a value-only line pairs with the
        // last key seen, or with an empty key before any key.
        token.clear();
    }
    return pairs;
}

std::vector<SIniData> ReadSectionPairs(const ProfileFile* file, std::string_view section)
{
    if (file == nullptr) return {};
    return ParseSectionPairs(file->SectionLines(section));
}

}  // namespace qm
