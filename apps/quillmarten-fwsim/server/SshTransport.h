#pragma once
// SSH in front of a CLI session, on libssh's server API: password and keyboard-interactive
// authentication against the unit's account, a session channel with pty and shell (or one
// exec command), and a persistent host key that clients can pin.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "server/SimulatedDevice.h"
#include "server/Sockets.h"

namespace qm::fwsim {

// Loads the private host key from path, generating an ed25519 key there first when the file
// does not exist. False with error set on failure.
bool EnsureHostKeyFile(const std::filesystem::path& path, std::string& error);

// The default place for the persistent host key: ~/.quillmarten-fwsim/ssh_host_ed25519_key.
std::filesystem::path DefaultHostKeyPath();

// One SSH listener's libssh state (the bind with its host key).
class SshEndpoint {
public:
    // Invalid (error set) when the key cannot be loaded.
    SshEndpoint(const std::filesystem::path& hostKeyPath, std::string& error);
    ~SshEndpoint();
    SshEndpoint(const SshEndpoint&) = delete;
    SshEndpoint& operator=(const SshEndpoint&) = delete;
    bool Valid() const { return bind_ != nullptr; }

    // Runs one connection to its end on the calling thread.
    void Serve(FileDescriptor socket, std::shared_ptr<const SimulatedDevice> device, int connection,
               const std::atomic<bool>& stop);

private:
    void* bind_ = nullptr;  // ssh_bind
};

}  // namespace qm::fwsim
