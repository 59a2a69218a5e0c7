#pragma once
// The units' own listing filters: FortiGate's "diagnose sys session filter" settings and
// the address, port and protocol arguments of Cisco's "show conn".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/SimSession.h"
#include "server/CommandWords.h"

namespace qm::fwsim {

template <typename T>
struct ValueRange {
    T low{};
    T high{};
    bool Contains(T value) const { return value >= low && value <= high; }
};

// The originator-direction tuple as the FortiGate shows it before translation.
struct OriginTuple {
    std::uint32_t srcAddr = 0;
    std::uint16_t srcPort = 0;
    std::uint32_t dstAddr = 0;
    std::uint16_t dstPort = 0;
};
OriginTuple OriginOf(const SimSession& session);

struct FortiGateSessionFilter {
    std::optional<ValueRange<std::uint32_t>> src;
    std::optional<ValueRange<std::uint32_t>> dst;
    std::optional<ValueRange<std::uint16_t>> sport;
    std::optional<ValueRange<std::uint16_t>> dport;
    std::optional<std::uint8_t> proto;
    std::optional<std::uint16_t> policy;

    bool Matches(const SimSession& session) const;
    // The settings as "diagnose sys session filter" prints them.
    std::string Describe() const;
};

// Applies "diagnose sys session filter" arguments (the words after "filter"). Returns the
// index of the first word the unit would reject, or no value when all were taken.
std::optional<std::size_t> ApplyFortiGateFilterWords(const std::vector<CommandWord>& words, std::size_t first,
                                                     FortiGateSessionFilter& filter);

struct CiscoConnectionFilter {
    std::optional<std::uint32_t> address;
    std::optional<std::uint16_t> port;
    std::optional<std::uint8_t> protocol;
    bool countOnly = false;

    bool Matches(const SimSession& session) const;
};

// Reads the words after "show conn": all, detail, long, count, address A, port P,
// protocol tcp|udp|icmp. Returns the index of the first word not understood, if any.
std::optional<std::size_t> ParseCiscoConnectionWords(const std::vector<CommandWord>& words, std::size_t first,
                                                     CiscoConnectionFilter& filter);

std::optional<std::uint32_t> ParseDottedAddress(std::string_view text);

}  // namespace qm::fwsim
