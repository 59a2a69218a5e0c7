#pragma once
// A sectioned text file ("[Section]" lines followed by key=value lines) answered the way
// the Windows profile functions answer, so a configuration file written for Windows reads
// the same here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Longest text a text read returns (the callers' 1024-byte buffers).
inline constexpr std::size_t kProfileTextLimit = 1023;

class ProfileFile {
public:
    // Nothing when the file is missing, not a regular file, or cannot be read.
    static std::optional<ProfileFile> Load(const std::filesystem::path& path);
    static ProfileFile FromText(std::string_view text);

    // The value of the first matching key in the first section of that name, with one
    // pair of outer quotes removed; nothing when the section or key is absent or the
    // matching line has no '='. Names match without regard to ASCII case.
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;

    // Every line of the section in file order, duplicates included: "key=value" with both
    // sides trimmed, or the trimmed text of a line without '='. Comments are left out and
    // quotes are kept. Empty when the section is absent.
    std::vector<std::string> SectionLines(std::string_view section) const;

    bool HasSection(std::string_view section) const;

private:
    struct Line {
        std::string key;                   // the whole text when the line has no '='
        std::optional<std::string> value;  // nothing when the line has no '='
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    const Section* FindSection(std::string_view name) const;

    std::vector<Section> sections_;
};

// Readers. A null file (the file was missing) gives every default.

// The value, at most kProfileTextLimit bytes (never splitting a UTF-8 character); an
// absent key gives the default, "Key=" gives "".
std::string ReadText(const ProfileFile* file, std::string_view section, std::string_view key,
                     std::string_view defaultValue);
// Exactly "True"/"true" is true and "False"/"false" false; anything else gives the default.
bool ReadBool(const ProfileFile* file, std::string_view section, std::string_view key, bool defaultValue);
// The leading decimal number (sign, digits, stop at the first non-digit, saturated to 32
// bits); non-numeric text gives 0; an absent or empty value gives the default.
std::int32_t ReadInt(const ProfileFile* file, std::string_view section, std::string_view key,
                     std::int32_t defaultValue);

// One key=value pair of a section read whole.
struct SIniData {
    std::string key;
    std::string value;

    bool operator==(const SIniData&) const = default;
};

// Tokenises section lines the way the configuration loader always has: a line's text up to
// an '=' sets the current key, the text after the last '=' becomes a value paired with the
// current key. So a line without '=' repeats the previous line's key, a line with an empty
// value adds nothing, and "a=b=c" gives key "b" and value "c".
std::vector<SIniData> ParseSectionPairs(const std::vector<std::string>& lines);

// SectionLines and ParseSectionPairs in one step; empty for a null file.
std::vector<SIniData> ReadSectionPairs(const ProfileFile* file, std::string_view section);

}  // namespace qm
