#pragma once
// The configuration file's vocabulary: port names, IP protocol names and graph colours.

#include "config/ProfileFile.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

// Port and protocol numbers of the "other" rows of a summarised table.
inline constexpr std::int32_t kOtherPortsMarker = 65536;
inline constexpr std::int32_t kOtherProtocolsMarker = 65537;
inline constexpr const char* kOtherName = "...";

struct SPortText {
    std::int32_t port = 0;
    std::string shortName;
    std::string longName;

    bool operator==(const SPortText&) const = default;
};

struct SProtocolText {
    std::int32_t protocol = 0;
    std::string name;

    bool operator==(const SProtocolText&) const = default;
};

struct SPortColour {
    std::int32_t port = 0;
    std::int32_t protocol = 0;
    std::uint32_t colour = 0;  // 0x00BBGGRR

    bool operator==(const SPortColour&) const = default;
};

// "port=short,long" lines; a value shorter than 3 characters or without a comma is both
// names. Ends with the entry for the "other ports" marker.
std::vector<SPortText> BuildPortTable(const std::vector<SIniData>& pairs);
// "number=name" lines. Ends with the entry for the "other protocols" marker.
std::vector<SProtocolText> BuildProtocolTable(const std::vector<SIniData>& pairs);
// "port,protocol=colour name" lines; keys of 2 characters or less, or without a comma, are
// skipped. Unknown colour names give black.
std::vector<SPortColour> BuildColourTable(const std::vector<SIniData>& pairs);

// The three tables, filled once and then only read (by several threads). Lookups are
// indexed because the display build asks once per table row.
class DisplayTables {
public:
    DisplayTables() = default;
    DisplayTables(std::vector<SPortText> ports, std::vector<SProtocolText> protocols,
                  std::vector<SPortColour> colours);

    const std::vector<SPortText>& Ports() const { return ports_; }
    const std::vector<SProtocolText>& Protocols() const { return protocols_; }
    const std::vector<SPortColour>& Colours() const { return colours_; }

    // The last entry for the number, so a later line overrides an earlier one; an entry
    // with number 0 and empty names when there is none. The reference lives as long as
    // the tables.
    const SPortText& LookupPortText(std::int32_t port) const;
    const SProtocolText& LookupProtocolText(std::int32_t protocol) const;

private:
    std::vector<SPortText> ports_;
    std::vector<SProtocolText> protocols_;
    std::vector<SPortColour> colours_;
    std::unordered_map<std::int32_t, std::size_t> portIndex_;
    std::unordered_map<std::int32_t, std::size_t> protocolIndex_;
    SPortText noPortText_;
    SProtocolText noProtocolText_;
};

}  // namespace qm
