#include "session/ReverseLookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qm {

namespace {

// getnameinfo with NI_NAMEREQD: a numeric answer is no name. It is thread-safe, unlike
// gethostbyaddr with its shared static result, and consults the same name service switch
// entries, so it serves both look-ups.
std::string NameOfAddress(std::uint32_t address)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = address;
    char host[NI_MAXHOST] = {};
    const int result = ::getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, host,
                                     sizeof host, nullptr, 0, NI_NAMEREQD);
    if (result != 0) return {};
    return host;
}

class SystemReverseLookup final : public ReverseLookup {
public:
    std::string HostByAddr(std::uint32_t address) override { return NameOfAddress(address); }
    std::string NameInfo(std::uint32_t address) override { return NameOfAddress(address); }
};

}  // namespace

std::unique_ptr<ReverseLookup> MakeSystemReverseLookup()
{
    return std::make_unique<SystemReverseLookup>();
}

}  // namespace qm
