#pragma once
// The per-user settings as sections of named values: numbers, texts and raw bytes. A
// section "A\B" is the subsection B of A (a stored profile under its list section).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm {

using SettingBytes = std::vector<std::uint8_t>;
using SettingValue = std::variant<std::int32_t, std::string, SettingBytes>;

// Section and value names match without regard to ASCII case, as they always have.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// A section or value name that can be stored: not empty, no control characters, no
// blanks at either end, none of = [ ] and no leading ; or #.
bool IsStorableName(std::string_view name);

class SettingsData {
public:
    using Values = std::map<std::string, SettingValue, CaseInsensitiveLess>;

    const SettingValue* Find(std::string_view section, std::string_view name) const;
    std::optional<std::int32_t> Number(std::string_view section, std::string_view name) const;
    std::int32_t Number(std::string_view section, std::string_view name, std::int32_t fallback) const;
    std::optional<std::string> Text(std::string_view section, std::string_view name) const;
    std::string Text(std::string_view section, std::string_view name, std::string_view fallback) const;
    std::optional<SettingBytes> Bytes(std::string_view section, std::string_view name) const;

    // False (and nothing changed) when a name cannot be stored.
    bool Set(std::string_view section, std::string_view name, SettingValue value);
    bool Remove(std::string_view section, std::string_view name);
    // Removes the section with its values and subsections.
    bool RemoveSection(std::string_view section);

    bool HasSection(std::string_view section) const;
    const Values* Section(std::string_view section) const;
    // Names of the direct subsections of parent, in name order.
    std::vector<std::string> Subsections(std::string_view parent) const;

    std::string Serialise() const;
    // Every well-formed line is taken; the first malformed one is described in error.
    static SettingsData Parse(std::string_view text, std::string* error);

    bool operator==(const SettingsData&) const = default;

private:
    std::map<std::string, Values, CaseInsensitiveLess> sections_;
};

}  // namespace qm
