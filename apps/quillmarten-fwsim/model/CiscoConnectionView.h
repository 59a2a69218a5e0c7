#pragma once
// How a Cisco unit shows a session in its connection table: the endpoint on the less
// trusted side first, the other second, each with its translated (mapped) address, and the
// flags that say who opened it.

#include <cstdint>

#include "model/SimSession.h"

namespace qm::fwsim {

struct ConnectionEndpoint {
    InterfaceRole role = InterfaceRole::Wan1;
    std::uint32_t addr = 0;  // real address, host byte order
    std::uint16_t port = 0;
    std::uint32_t mappedAddr = 0;
    std::uint16_t mappedPort = 0;
};

struct ConnectionView {
    ConnectionEndpoint outer;  // the less trusted side
    ConnectionEndpoint inner;
    bool initialSynFromOutside = false;  // flag B
    bool outsideBackConnection = false;  // flag E (active FTP data)
};

ConnectionView CiscoViewOf(const SimSession& session);

}  // namespace qm::fwsim
