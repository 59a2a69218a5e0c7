#pragma once
// The operating system's address-to-name look-ups, behind an interface so the resolver can
// be driven by a stand-in in tests.

#include <cstdint>
#include <memory>
#include <string>

#include "session/IpAddress.h"

namespace qm {

class ReverseLookup {
public:
    virtual ~ReverseLookup() = default;

    // Both take an IPv4 or IPv6 address and return its name, or "" when the name services
    // know none. Either may block for as long as the name services take.
    // The "NetBIOS and Reverse DNS" look-up.
    virtual std::string HostByAddr(const IpAddress& address) = 0;
    // The "Reverse DNS" look-up.
    virtual std::string NameInfo(const IpAddress& address) = 0;
};

// The look-ups of the system's name services (hosts file, DNS and whatever else the name
// service switch lists). Safe to call from any thread.
std::unique_ptr<ReverseLookup> MakeSystemReverseLookup();

}  // namespace qm
