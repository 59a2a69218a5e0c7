#pragma once
// SSH on libssh: connect, verify the host key against the known hosts, log in with a
// password or keyboard-interactive answers, open a pty and a shell.

#include "acquisition/TerminalSocket.h"
#include "acquisition/TerminalTransport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qm {

struct SshConnectRequest {
    std::string host;
    std::int32_t port = 22;
    std::string login;
    std::string password;
    std::string terminalType;
    std::filesystem::path knownHostsFile;
};

// abort, when given, ends the connect, handshake and login at once from another thread.
TerminalResult<std::unique_ptr<TerminalTransport>> OpenSshTransport(const SshConnectRequest& request,
                                                                    TerminalClock::time_point deadline,
                                                                    TerminalConnectAbort* abort = nullptr);

// "0.10.6": the libssh in use.
std::string SshLibraryVersion();

// The message that refuses a host whose key differs from the recorded one.
std::string HostKeyChangedText(const std::string& host, std::int32_t port, const std::string& offeredType,
                               const std::string& offeredFingerprint);

}  // namespace qm
