/*
 * Turns the settings into hide switches, decides which sessions to the firewall itself those
 * switches hide, and recognises the monitor's own connection by its parsed destination address and
 * port.
 */
#include "session/HiddenConnections.h"

#include "config/GlobalSettings.h"
#include "session/TextScan.h"
#include "support/Numbers.h"

namespace qm {

namespace {
constexpr std::int32_t kProtocolIcmp = 1;
constexpr std::int32_t kProtocolEsp = 50;
}  // namespace

HideSwitches HideSwitchesFrom(const GlobalSettings& settings)
{
    HideSwitches hide;
    hide.ciscoEsp = settings.hideCiscoEsp;
    hide.ciscoSysLog = settings.hideCiscoSysLog;
    hide.ciscoSsh = settings.hideCiscoSsh;
    hide.ciscoTelnet = settings.hideCiscoTelnet;
    hide.ciscoHttp = settings.hideCiscoHttp;
    hide.ciscoHttps = settings.hideCiscoHttps;
    hide.ciscoPing = settings.hideCiscoPing;
    hide.ciscoSnmp = settings.hideCiscoSnmp;
    hide.ciscoAny = settings.hideCiscoAny;
    hide.monitorConnection = settings.hideMonitorConnection;
    return hide;
}

bool IsFirewallEspIke(const SessionRecord& session)
{
    // Protocol 50 is ESP; source ports 500 and 4500 are IKE and NAT-T, and they count whatever
    // their protocol.
    return session.toFirewall == 1 &&
           (session.protocol == kProtocolEsp || session.srcPort == 4500 || session.srcPort == 500);
}

bool IsHiddenFirewallConnection(const SessionRecord& session, const HideSwitches& hide)
{
    if (session.toFirewall != 1) return false;
    // ciscoAny alone hides every session to the firewall.
    if (hide.ciscoAny) return true;
    const std::int32_t port = session.srcPort;
    return (hide.ciscoEsp && IsFirewallEspIke(session)) || (hide.ciscoSysLog && port == 514) ||
           (hide.ciscoSsh && port == 22) || (hide.ciscoTelnet && port == 23) || (hide.ciscoHttp && port == 80) ||
           (hide.ciscoHttps && port == 443) || (hide.ciscoPing && session.protocol == kProtocolIcmp) ||
           (hide.ciscoSnmp && port == 161);
}

MonitorEndpoint::MonitorEndpoint(std::string_view addressText, std::int32_t port) : port_(port)
{
    // Blanks around the text are trimmed first; text that does not parse leaves known_ false, so
    // Matches never succeeds.
    if (const std::optional<IpAddress> address = ParseIpAddress(TrimBlanks(addressText))) {
        address_ = *address;
        known_ = true;
    }
}

bool MonitorEndpoint::Matches(const SessionRecord& session) const
{
    // The whole address, kind and bytes, must be equal, so an IPv4 endpoint never matches an IPv6
    // session.
    return known_ && session.dstPort == port_ && session.dstAddr == address_;
}

}  // namespace qm
