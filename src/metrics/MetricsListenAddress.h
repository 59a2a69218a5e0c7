#pragma once
// Where the metrics endpoint listens: "PORT", "ADDRESS:PORT" or "[IPv6]:PORT". Without an
// address it binds the loopback address only; any other address is the user's explicit
// choice. Port 0 picks a free port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

inline constexpr const char* kDefaultMetricsAddress = "127.0.0.1";

struct MetricsListenAddress {
    std::string address = kDefaultMetricsAddress;  // a numeric IPv4 or IPv6 address
    std::uint16_t port = 0;

    bool IsIpv6() const { return address.find(':') != std::string::npos; }
    // "127.0.0.1:9310" or "[::1]:9310", as the HTTP server and a URL write it.
    std::string HostPort(std::uint16_t actualPort) const;
};

// The address, or why the text is not one (in words for the user).
struct MetricsListenParse {
    std::optional<MetricsListenAddress> address;
    std::string error;
};

MetricsListenParse ParseMetricsListenAddress(std::string_view text);

}  // namespace qm
