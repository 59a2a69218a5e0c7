/*
 * Creates a CiscoCli for Cisco personalities and a FortiGateCli for every other personality.
 */
#include "server/CliFactory.h"

#include "server/CiscoCli.h"
#include "server/FortiGateCli.h"

namespace qm::fwsim {

std::unique_ptr<CliSession> MakeCliSession(std::shared_ptr<const SimulatedDevice> device, int connection)
{
    if (IsCisco(device->unit.personality)) return std::make_unique<CiscoCli>(std::move(device), connection);
    return std::make_unique<FortiGateCli>(std::move(device), connection);
}

}  // namespace qm::fwsim
