/*
 * Holds the per-user settings as sections of named values, each a 32-bit number, a text or raw
 * bytes, and converts them to and from a line-based text form. Serialise writes each section as a
 * header followed by name=value lines formatted by FormatValue; Parse reads that form back through
 * ParseValue and Set, so names read from disk pass the same IsStorableName check as names set in
 * code. Bad lines are skipped and only the first problem is reported, so a damaged file still
 * yields every readable value.
 */
#include "config/SettingsData.h"

#include "support/Numbers.h"

#include <algorithm>
#include <cctype>

namespace qm {

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes 0x80 and above are not controls, so UTF-8 text is not escaped by this test.
bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// The lead byte sets how many continuation bytes follow: 0xC2-0xDF one, 0xE0-0xEF two, 0xF0-0xF4
// three; any other lead, including a stray continuation byte, fails.
bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c < 0x80) extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2) extra = 1;
        else if ((c & 0xF0) == 0xE0) extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        // Fails when the sequence would run past the end: "\xE2\x82" has size 2, so at i = 0 with
        // extra 2, 2 >= 2 fails.
        if (extra > 0 && i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    // Two names are equal when neither orders before the other under the case-folding comparison.
    return a.size() == b.size() && !CaseInsensitiveLess{}(a, b) && !CaseInsensitiveLess{}(b, a);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    // Used with a "parent\" prefix to find child sections.
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Texts are written in double quotes with C-style escapes; bytes that are not valid UTF-8
// (scrambled passwords) are written as \xHH so the file stays plain text.
std::string QuoteText(std::string_view text)
{
    // Decided once for the whole text: valid UTF-8 keeps its high bytes as they are, while any
    // invalid sequence makes every byte 0x80 and above an escape, so a scrambled password
    // round-trips byte for byte.
    const bool escapeHigh = !IsValidUtf8(text);
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The named escapes come first so that '\n', '\r' and '\t' are not written in hex.
        switch (ch) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        // Example: byte 0x01 is written as \x01, and a lone 0xE9 in invalid text as \xe9; always
        // two lowercase digits, which UnquoteText reads back exactly.
        if (IsControl(c) || (escapeHigh && c >= 0x80)) {
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> UnquoteText(std::string_view quoted)
{
    // Needs a quote at both ends; a single '"' is too short.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        // An unescaped quote inside cannot come from QuoteText, so the whole value is refused.
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= quoted.size()) return std::nullopt;
        switch (quoted[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Both hex digits must lie inside the quotes; inner text \x4 fails because i + 2
            // reaches its size.
            if (i + 2 >= quoted.size()) return std::nullopt;
            const int high = HexValue(quoted[i + 1]);
            const int low = HexValue(quoted[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        // An unknown escape such as \a is refused rather than kept.
        default: return std::nullopt;
        }
    }
    return out;
}

std::string HexBytes(const SettingBytes& bytes)
{
    std::string out = "hex:";
    for (const std::uint8_t b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0xF];
    }
    return out;
}

std::optional<SettingBytes> ParseHexBytes(std::string_view text)
{
    // An odd digit count cannot form whole bytes; "hex:" with no digits gives an empty byte list.
    if (text.size() % 2 != 0) return std::nullopt;
    SettingBytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::optional<SettingValue> ParseValue(std::string_view text)
{
    // The first characters pick the kind: a quote means text, "hex:" means bytes, anything else
    // must be a number, so unquoted text is refused.
    if (!text.empty() && text.front() == '"') {
        if (auto unquoted = UnquoteText(text)) return SettingValue{std::move(*unquoted)};
        return std::nullopt;
    }
    if (text.starts_with("hex:")) {
        if (auto bytes = ParseHexBytes(text.substr(4))) return SettingValue{std::move(*bytes)};
        return std::nullopt;
    }
    // The bounds keep the number within int32, so the cast cannot change it.
    if (auto number = ParseInt64(text, INT32_MIN, INT32_MAX)) return SettingValue{static_cast<std::int32_t>(*number)};
    return std::nullopt;
}

std::string FormatValue(const SettingValue& value)
{
    if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return QuoteText(*text);
    // A value that is neither a number nor a text is formatted as bytes.
    return HexBytes(std::get<SettingBytes>(value));
}

}  // namespace

// Compares after lowering ASCII letters; a prefix orders first, so "ab" < "ABC".
bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

// Names must survive Serialise and Parse unchanged.
bool IsStorableName(std::string_view name)
{
    // Parse trims names, so leading or trailing blanks would be lost.
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    // A name starting with ';' or '#' would be read back as a comment.
    if (name.front() == ';' || name.front() == '#') return false;
    return std::none_of(name.begin(), name.end(), [](char ch) {
        // Controls would split the line, '=' would split name from value, and brackets would look
        // like a header.
        return IsControl(static_cast<unsigned char>(ch)) || ch == '=' || ch == '[' || ch == ']';
    });
}

const SettingValue* SettingsData::Find(std::string_view section, std::string_view name) const
{
    const auto s = sections_.find(section);
    if (s == sections_.end()) return nullptr;
    const auto v = s->second.find(name);
    return v == s->second.end() ? nullptr : &v->second;
}

std::optional<std::int32_t> SettingsData::Number(std::string_view section, std::string_view name) const
{
    const SettingValue* value = Find(section, name);
    if (value == nullptr) return std::nullopt;
    if (const auto* number = std::get_if<std::int32_t>(value)) return *number;
    return std::nullopt;
}

std::int32_t SettingsData::Number(std::string_view section, std::string_view name, std::int32_t fallback) const
{
    return Number(section, name).value_or(fallback);
}

std::optional<std::string> SettingsData::Text(std::string_view section, std::string_view name) const
{
    const SettingValue* value = Find(section, name);
    if (value == nullptr) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(value)) return *text;
    return std::nullopt;
}

std::string SettingsData::Text(std::string_view section, std::string_view name, std::string_view fallback) const
{
    auto text = Text(section, name);
    return text ? std::move(*text) : std::string(fallback);
}

std::optional<SettingBytes> SettingsData::Bytes(std::string_view section, std::string_view name) const
{
    const SettingValue* value = Find(section, name);
    if (value == nullptr) return std::nullopt;
    if (const auto* bytes = std::get_if<SettingBytes>(value)) return *bytes;
    return std::nullopt;
}

bool SettingsData::Set(std::string_view section, std::string_view name, SettingValue value)
{
    // Refused names store nothing and return false.
    if (!IsStorableName(section) || !IsStorableName(name)) return false;
    auto s = sections_.find(section);
    if (s == sections_.end()) s = sections_.emplace(std::string(section), Values{}).first;
    auto v = s->second.find(name);
    // An existing value is replaced whatever its kind, so a text can replace a number.
    if (v == s->second.end()) s->second.emplace(std::string(name), std::move(value));
    else v->second = std::move(value);
    return true;
}

bool SettingsData::Remove(std::string_view section, std::string_view name)
{
    const auto s = sections_.find(section);
    if (s == sections_.end()) return false;
    const auto v = s->second.find(name);
    if (v == s->second.end()) return false;
    s->second.erase(v);
    return true;
}

bool SettingsData::RemoveSection(std::string_view section)
{
    // Backslash in the prefix so that "Alerts" removes "Alerts" and "Alerts\x" but not
    // "AlertsOld".
    const std::string prefix = std::string(section) + "\\";
    bool removed = false;
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (EqualsIgnoreCase(it->first, section) || StartsWithIgnoreCase(it->first, prefix)) {
            it = sections_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

bool SettingsData::HasSection(std::string_view section) const
{
    // True also for a section with no values, such as one created by a bare header in Parse.
    return sections_.find(section) != sections_.end();
}

const SettingsData::Values* SettingsData::Section(std::string_view section) const
{
    const auto s = sections_.find(section);
    return s == sections_.end() ? nullptr : &s->second;
}

std::vector<std::string> SettingsData::Subsections(std::string_view parent) const
{
    const std::string prefix = std::string(parent) + "\\";
    std::vector<std::string> names;
    for (const auto& [name, values] : sections_) {
        // Only direct children: with parent "P", "P\a" gives "a", "P\a\b" is skipped, and "P\"
        // itself is too short.
        if (name.size() <= prefix.size() || !StartsWithIgnoreCase(name, prefix)) continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        if (rest.find('\\') != std::string_view::npos) continue;
        names.emplace_back(rest);
    }
    return names;
}

std::string SettingsData::Serialise() const
{
    // These header lines start with ';', so Parse skips them when the file is read back.
    std::string out =
        "; Quillmarten per-user settings, written by the program.\n"
        "; Numbers are plain, texts are quoted with C escapes, raw bytes are hex:.\n";
    for (const auto& [section, values] : sections_) {
        out += "\n[" + section + "]\n";
        for (const auto& [name, value] : values) out += name + "=" + FormatValue(value) + "\n";
    }
    return out;
}

SettingsData SettingsData::Parse(std::string_view text, std::string* error)
{
    SettingsData data;
    std::string current;
    bool inSection = false;
    std::size_t lineNumber = 0;
    // Keeps only the first problem, with its 1-based line number; later lines are still parsed.
    auto complain = [&](const std::string& what) {
        if (error != nullptr && error->empty()) *error = "line " + std::to_string(lineNumber) + ": " + what;
    };
    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // One '\r' is dropped so that CRLF files read the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = TrimBlanks(line);
        // Both ';' and '#' start comments, which is why IsStorableName refuses names starting with
        // them.
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
        if (trimmed.front() == '[') {
            // A bad header clears inSection, so its value lines are each reported and dropped
            // rather than landing in the previous section.
            if (trimmed.back() != ']' || !IsStorableName(trimmed.substr(1, trimmed.size() - 2))) {
                complain("malformed section header");
                inSection = false;
                continue;
            }
            current = std::string(trimmed.substr(1, trimmed.size() - 2));
            inSection = true;
            // The section exists even with no values, and a repeated header keeps the earlier
            // values, so repeated sections merge.
            data.sections_.try_emplace(current);
            continue;
        }
        // Split at the first '=', so a quoted text may contain '='.
        const auto equals = trimmed.find('=');
        if (!inSection || equals == std::string_view::npos) {
            complain(inSection ? "value line without '='" : "value outside a section");
            continue;
        }
        const std::string_view name = TrimBlanks(trimmed.substr(0, equals));
        auto value = ParseValue(TrimBlanks(trimmed.substr(equals + 1)));
        if (!value || !IsStorableName(name)) {
            complain("malformed value");
            continue;
        }
        // A later line with the same name overwrites the earlier one.
        data.Set(current, name, std::move(*value));
    }
    return data;
}

}  // namespace qm
