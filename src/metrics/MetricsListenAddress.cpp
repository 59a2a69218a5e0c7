/*
 * Parses the --metrics-listen text into a numeric address and port, and writes an address back as
 * host:port with IPv6 in brackets. A refused text comes back as an error prefixed with the option
 * and the text as given, with no address; a parsed one leaves the error empty.
 */
#include "metrics/MetricsListenAddress.h"

#include <arpa/inet.h>

#include <charconv>

namespace qm {

namespace {

std::optional<std::uint16_t> ReadPort(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars alone accepts a numeric prefix, so the end check refuses '80x'; an empty text, a
    // sign or a value such as 70000 also fail.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool IsNumericAddress(const std::string& address, int family)
{
    unsigned char buffer[16];
    // inet_pton returns 1 only for a well-formed numeric address of that family, so host names
    // fail; 16 bytes hold an IPv6 address.
    return ::inet_pton(family, address.c_str(), buffer) == 1;
}

}  // namespace

std::string MetricsListenAddress::HostPort(std::uint16_t actualPort) const
{
    const std::string host = IsIpv6() ? "[" + address + "]" : address;
    return host + ":" + std::to_string(actualPort);
}

MetricsListenParse ParseMetricsListenAddress(std::string_view text)
{
    MetricsListenParse result;
    const std::string given(text);
    const auto refuse = [&](const std::string& why) {
        result.error = "--metrics-listen " + given + ": " + why;
        return result;
    };
    MetricsListenAddress listen;
    std::string_view portText = text;
    // '[::1]:9310' gives close 4, address '::1' and port text '9310'; '[::1]' and '[::1]9310' fail
    // the colon check.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return refuse("expected [IPv6 address]:PORT");
        listen.address = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
        if (!IsNumericAddress(listen.address, AF_INET6)) return refuse("not an IPv6 address");
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // Splits at the last colon, so ':9310' leaves an empty address that fails the IPv4 check,
        // and an unbracketed '::1:80' leaves '::1', refused below. With no colon the whole text is
        // the port and the loopback default stays.
        listen.address = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
        // Only this one name is accepted; it becomes the numeric loopback address.
        if (listen.address == "localhost") listen.address = kDefaultMetricsAddress;
        if (listen.address.find(':') != std::string::npos) return refuse("write an IPv6 address as [ADDRESS]:PORT");
        if (!IsNumericAddress(listen.address, AF_INET)) return refuse("not a numeric IPv4 address");
    }
    const std::optional<std::uint16_t> port = ReadPort(portText);
    if (!port) return refuse("the port must be a number from 0 to 65535");
    listen.port = *port;
    result.address = listen;
    return result;
}

}  // namespace qm
