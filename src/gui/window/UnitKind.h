#pragma once
// Which kind of firewall a record shows: a record holds the unit's model, not the type the
// connection profile names, and a replay may show another unit than the one connected.

#include "alerts/AlertTexts.h"

namespace qm::gui {

// FortiGate models start "Forti" or "FGT"/"FWF" (FortiGate-60E, FortiWiFi-61E, FGT60E);
// Cisco ones "ASA", "PIX", "FWSM", "WS-SVC", "FPR", "Firepower". fallback for any other
// model, or none.
bool IsFortiGateUnit(const FirewallIdentity& unit, bool fallback);

}  // namespace qm::gui
