#pragma once
// The CLI session of the device's personality.

#include <memory>

#include "server/CliSession.h"

namespace qm::fwsim {

std::unique_ptr<CliSession> MakeCliSession(std::shared_ptr<const SimulatedDevice> device, int connection);

}  // namespace qm::fwsim
