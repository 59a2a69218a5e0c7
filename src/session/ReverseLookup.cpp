#include "session/ReverseLookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace qm {

namespace {

// getnameinfo with NI_NAMEREQD: a numeric answer is no name. It is thread-safe, unlike
// gethostbyaddr with its shared static result, and consults the same name service switch
// entries, so it serves both look-ups.
std::string NameOfAddress(const IpAddress& address)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.IsIPv4()) {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_addr.s_addr = address.IPv4();
        length = sizeof *ipv4;
    } else if (address.IsIPv6()) {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
        ipv6->sin6_family = AF_INET6;
        std::memcpy(&ipv6->sin6_addr, address.Bytes().data(), sizeof ipv6->sin6_addr);
        length = sizeof *ipv6;
    } else {
        return {};
    }
    char host[NI_MAXHOST] = {};
    const int result =
        ::getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (result != 0) return {};
    return host;
}

class SystemReverseLookup final : public ReverseLookup {
public:
    std::string HostByAddr(const IpAddress& address) override { return NameOfAddress(address); }
    std::string NameInfo(const IpAddress& address) override { return NameOfAddress(address); }
};

}  // namespace

std::unique_ptr<ReverseLookup> MakeSystemReverseLookup()
{
    return std::make_unique<SystemReverseLookup>();
}

}  // namespace qm
