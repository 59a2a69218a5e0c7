#pragma once
// Connections the table and the graphs leave out: the firewall's own management traffic
// (Cisco sessions to the firewall itself) and the monitor's own SSH or Telnet connection.

#include "session/SessionRecord.h"

#include <cstdint>
#include <string_view>

namespace qm {

struct GlobalSettings;

struct HideSwitches {
    bool ciscoEsp = true;  // ESP, IKE and NAT-T to the firewall
    bool ciscoSysLog = false;
    bool ciscoSsh = false;
    bool ciscoTelnet = false;
    bool ciscoHttp = false;
    bool ciscoHttps = false;
    bool ciscoPing = false;
    bool ciscoSnmp = false;
    bool ciscoAny = false;  // every connection to the firewall itself
    bool monitorConnection = true;
};

HideSwitches HideSwitchesFrom(const GlobalSettings& settings);

// A session to the firewall itself carrying ESP, IKE or NAT-T: kept out of the bandwidth
// totals, since the tunnels' traffic is already counted in the sessions they carry.
bool IsFirewallEspIke(const SessionRecord& session);

// Whether the switches hide a session to the firewall itself (toFirewall; the firewall's
// end is the source, so its service port is srcPort).
bool IsHiddenFirewallConnection(const SessionRecord& session, const HideSwitches& hide);

// The monitor's own connection: the firewall address and port the monitor connects to.
class MonitorEndpoint {
public:
    MonitorEndpoint() = default;  // recognises nothing
    MonitorEndpoint(std::string_view addressText, std::int32_t port);

    // Exactly this address and port as the session's destination: "10.0.0.1" never
    // matches a session to "10.0.0.10". An empty or unreadable address matches nothing.
    bool Matches(const SessionRecord& session) const;

private:
    bool known_ = false;
    IpAddress address_;
    std::int32_t port_ = 0;
};

}  // namespace qm
