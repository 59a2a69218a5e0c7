#pragma once
// Reading back the CSV the programs write: the fields of a line, and a number with its
// thousands separators.

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::testing {

// The quoted fields of one CSV line.
inline std::vector<std::string> CsvFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// "1,234" as 1234.
inline std::uint64_t CsvNumber(std::string text)
{
    std::erase(text, ',');
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace qm::testing
