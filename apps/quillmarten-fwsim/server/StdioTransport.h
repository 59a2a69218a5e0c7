#pragma once
// One CLI session on standard input and output, for an OpenSSH sshd that runs the
// simulator as a forced command (the SSH login was done by sshd).

#include <atomic>
#include <memory>

#include "server/SimulatedDevice.h"

namespace qm::fwsim {

// Runs until the client leaves or the session ends; command non-empty runs that one
// command (sshd passes the client's exec request in SSH_ORIGINAL_COMMAND).
int ServeStdio(std::shared_ptr<const SimulatedDevice> device, const std::string& command,
               const std::atomic<bool>& stop);

}  // namespace qm::fwsim
