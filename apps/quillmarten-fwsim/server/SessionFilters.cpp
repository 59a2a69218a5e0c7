/*
 * Turns the units' filter words into optional criteria and tests sessions against them. A
 * FortiGate filter checks the originator tuple against address and port ranges, plus protocol and
 * policy numbers. A Cisco filter matches when its address or port equals any of the session's
 * three addresses or ports. Both parsers return the index where they stopped, which equals the
 * word count when a key lacks its value.
 */
#include "server/SessionFilters.h"

#include <charconv>

#include "support/Numbers.h"

namespace qm::fwsim {
namespace {

// Accepts only decimal digits filling the whole text, with no sign or spaces, up to max. Empty
// text fails.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

std::string Dotted(std::uint32_t address)
{
    return std::to_string(address >> 24U) + "." + std::to_string((address >> 16U) & 0xffU) + "." +
           std::to_string((address >> 8U) & 0xffU) + "." + std::to_string(address & 0xffU);
}

// One value or a "low high" pair; returns the words used (0 when the first is bad).
template <typename T, typename Parse>
std::size_t ReadRange(const std::vector<CommandWord>& words, std::size_t at, Parse parse,
                      std::optional<ValueRange<T>>& target)
{
    if (at >= words.size()) return 0;
    const auto low = parse(words[at].text);
    if (!low) return 0;
    // The second word is taken only if it parses and is not below the first; otherwise it is left
    // for the caller. Example: "80 443" gives 80-443 using two words, while "443 80" gives 443-443
    // using one.
    ValueRange<T> range{static_cast<T>(*low), static_cast<T>(*low)};
    std::size_t used = 1;
    if (at + 1 < words.size()) {
        const auto high = parse(words[at + 1].text);
        if (high && static_cast<T>(*high) >= range.low) {
            range.high = static_cast<T>(*high);
            used = 2;
        }
    }
    target = range;
    return used;
}

template <typename T>
std::string RangeText(const std::optional<ValueRange<T>>& range, bool addresses)
{
    if (!range) return "any";
    const auto text = [&](T value) { return addresses ? Dotted(value) : std::to_string(value); };
    // A single value still prints as a pair, so port 80 alone shows "80-80".
    return text(range->low) + "-" + text(range->high);
}

}  // namespace

std::optional<std::uint32_t> ParseDottedAddress(std::string_view text)
{
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos || dot == 0) return std::nullopt;
        const auto value = ParseNumber(text.substr(0, dot), 255);
        if (!value) return std::nullopt;
        address = (address << 8U) | static_cast<std::uint32_t>(*value);
        text.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    return address;
}

OriginTuple OriginOf(const SimSession& s)
{
    // When OriginatesOutside holds, the destination comes from the NAT fields instead of the
    // responder fields.
    const bool destinationTranslated = s.OriginatesOutside();
    return {s.origAddr, s.origPort, destinationTranslated ? s.natAddr : s.respAddr,
            destinationTranslated ? s.natPort : s.respPort};
}

bool FortiGateSessionFilter::Matches(const SimSession& session) const
{
    // Every set criterion must hold, and an unset one matches anything.
    const OriginTuple origin = OriginOf(session);
    if (src && !src->Contains(origin.srcAddr)) return false;
    if (dst && !dst->Contains(origin.dstAddr)) return false;
    if (sport && !sport->Contains(origin.srcPort)) return false;
    if (dport && !dport->Contains(origin.dstPort)) return false;
    if (proto && *proto != static_cast<std::uint8_t>(session.protocol)) return false;
    if (policy && *policy != session.policyId) return false;
    return true;
}

std::string FortiGateSessionFilter::Describe() const
{
    std::string text = "session filter:\r\n";
    // Settings this filter does not keep are printed as "any".
    text += "\tvd: any\r\n";
    text += "\tsintf: any\r\n";
    text += "\tdintf: any\r\n";
    text += "\tproto: " + (proto ? std::to_string(*proto) : std::string("any")) + "\r\n";
    text += "\tproto-state: any\r\n";
    text += "\tsource ip: " + RangeText(src, true) + "\r\n";
    text += "\tNAT'd source ip: any\r\n";
    text += "\tdest ip: " + RangeText(dst, true) + "\r\n";
    text += "\tsource port: " + RangeText(sport, false) + "\r\n";
    text += "\tNAT'd source port: any\r\n";
    text += "\tdest port: " + RangeText(dport, false) + "\r\n";
    text += "\tpolicy id: " + (policy ? std::to_string(*policy) : std::string("any")) + "\r\n";
    text += "\texpire: any\r\n";
    text += "\tduration: any\r\n";
    return text;
}

std::optional<std::size_t> ApplyFortiGateFilterWords(const std::vector<CommandWord>& words, std::size_t first,
                                                     FortiGateSessionFilter& filter)
{
    if (first >= words.size()) return std::nullopt;
    const std::string_view key = words[first].text;
    const std::size_t value = first + 1;
    const auto port = [](std::string_view text) { return ParseNumber(text, 65535); };
    std::size_t used = 0;
    if (key == "clear") {
        filter = {};
        used = 0;
    } else if (key == "src") {
        used = ReadRange<std::uint32_t>(words, value, ParseDottedAddress, filter.src);
        // A missing or bad value reports the value's index, which equals words.size() when the key
        // is the last word.
        if (used == 0) return value;
    } else if (key == "dst") {
        used = ReadRange<std::uint32_t>(words, value, ParseDottedAddress, filter.dst);
        if (used == 0) return value;
    } else if (key == "sport") {
        used = ReadRange<std::uint16_t>(words, value, port, filter.sport);
        if (used == 0) return value;
    } else if (key == "dport") {
        used = ReadRange<std::uint16_t>(words, value, port, filter.dport);
        if (used == 0) return value;
    } else if (key == "proto") {
        const auto number = value < words.size() ? ParseNumber(words[value].text, 255) : std::nullopt;
        if (!number) return value;
        filter.proto = static_cast<std::uint8_t>(*number);
        used = 1;
    } else if (key == "policy") {
        const auto number = value < words.size() ? ParseNumber(words[value].text, 65535) : std::nullopt;
        if (!number) return value;
        filter.policy = static_cast<std::uint16_t>(*number);
        used = 1;
    } else {
        return first;
    }
    if (value + used < words.size()) return value + used;
    return std::nullopt;
}

bool CiscoConnectionFilter::Matches(const SimSession& s) const
{
    // An IPv4 address never names an IPv6 session's hosts.
    if (address && (s.ipv6 || (*address != s.origAddr && *address != s.respAddr && *address != s.natAddr)))
        return false;
    // The port matches when it equals the originator, responder or NAT port. The protocol is
    // compared as a number.
    if (port && *port != s.origPort && *port != s.respPort && *port != s.natPort) return false;
    if (protocol && *protocol != static_cast<std::uint8_t>(s.protocol)) return false;
    return true;
}

std::optional<std::size_t> ParseCiscoConnectionWords(const std::vector<CommandWord>& words, std::size_t first,
                                                     CiscoConnectionFilter& filter)
{
    std::size_t at = first;
    while (at < words.size()) {
        const std::string_view word = words[at].text;
        // These display words leave the filter unchanged. The size checks below make address, port
        // and protocol need at least two letters.
        if (Abbreviates(word, "all") || Abbreviates(word, "detail") || Abbreviates(word, "long")) {
            ++at;
        } else if (Abbreviates(word, "count")) {
            filter.countOnly = true;
            ++at;
        } else if (Abbreviates(word, "address") && word.size() >= 2) {
            const auto address = at + 1 < words.size() ? ParseDottedAddress(words[at + 1].text) : std::nullopt;
            if (!address) return at + 1;
            filter.address = *address;
            at += 2;
        } else if (Abbreviates(word, "port") && word.size() >= 2) {
            const auto number = at + 1 < words.size() ? ParseNumber(words[at + 1].text, 65535) : std::nullopt;
            if (!number) return at + 1;
            filter.port = static_cast<std::uint16_t>(*number);
            at += 2;
        } else if (Abbreviates(word, "protocol") && word.size() >= 2) {
            if (at + 1 >= words.size()) return at + 1;
            const std::string_view name = words[at + 1].text;
            // Names map to the IP protocol numbers 6, 17 and 1.
            if (Abbreviates(name, "tcp")) filter.protocol = 6;
            else if (Abbreviates(name, "udp")) filter.protocol = 17;
            else if (Abbreviates(name, "icmp")) filter.protocol = 1;
            else return at + 1;
            at += 2;
        } else {
            return at;
        }
    }
    // Every word was understood. A repeated key keeps its last value.
    return std::nullopt;
}

}  // namespace qm::fwsim
