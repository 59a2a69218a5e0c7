/*
 * Describes a simulated session as a Cisco connection-table row shows it: an outer endpoint and an
 * inner one that carries both its real and its translated address and port. The session's path
 * decides which end of the session is outer and which interface role each end gets. Every outer
 * endpoint is built untranslated, so only the inner one can show a translation.
 */
#include "model/CiscoConnectionView.h"

namespace qm::fwsim {
namespace {

// The real and the translated address and port get the same values.
ConnectionEndpoint Untranslated(InterfaceRole role, std::uint32_t addr, std::uint16_t port)
{
    return {role, addr, port, addr, port};
}

}  // namespace

ConnectionView CiscoViewOf(const SimSession& session)
{
    ConnectionView view;
    // ICMP shows the echo identifier on the inside and no port outside.
    const bool icmp = session.protocol == SimProtocol::Icmp;
    // For ICMP the responder's port becomes 0, while the originator's port, the echo identifier,
    // is kept.
    const std::uint16_t respPort = icmp ? 0 : session.respPort;
    switch (session.path) {
    case SimPath::LanToWan:
        view.outer = Untranslated(InterfaceRole::Wan1, session.respAddr, respPort);
        view.inner = {InterfaceRole::Internal, session.origAddr, session.origPort, session.natAddr, session.natPort};
        break;
    case SimPath::DmzToWan:
        view.outer = Untranslated(InterfaceRole::Wan1, session.respAddr, respPort);
        view.inner = {InterfaceRole::Dmz, session.origAddr, session.origPort, session.natAddr, session.natPort};
        break;
    case SimPath::WanToDmz:
        // On inbound paths the originator is the outside end, so its address and port fill the
        // outer endpoint.
        view.outer = Untranslated(InterfaceRole::Wan1, session.origAddr, session.origPort);
        view.inner = {InterfaceRole::Dmz, session.respAddr, respPort, session.natAddr, session.natPort};
        // Only a TCP session has an initial SYN to mark.
        view.initialSynFromOutside = session.protocol == SimProtocol::Tcp;
        break;
    case SimPath::WanToLan:
        view.outer = Untranslated(InterfaceRole::Wan1, session.origAddr, session.origPort);
        view.inner = {InterfaceRole::Internal, session.respAddr, respPort, session.natAddr, session.natPort};
        // Only the WAN-to-LAN path sets this flag.
        view.outsideBackConnection = true;
        break;
    case SimPath::LanToDmz:
        // Between LAN and DMZ no translation applies, and the DMZ end takes the outer place.
        view.outer = Untranslated(InterfaceRole::Dmz, session.respAddr, respPort);
        view.inner = Untranslated(InterfaceRole::Internal, session.origAddr, session.origPort);
        break;
    }
    return view;
}

}  // namespace qm::fwsim
