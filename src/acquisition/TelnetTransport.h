#pragma once
// Telnet on a POSIX socket with libtelnet: answers option negotiation (echo, suppress
// go-ahead, terminal type, window size), sends line feeds as CR LF.

#include "acquisition/TerminalSocket.h"
#include "acquisition/TerminalTransport.h"

#include <memory>
#include <string>

namespace qm {

struct TelnetConnectRequest {
    std::string host;
    std::int32_t port = 23;
    std::string terminalType;
};

TerminalResult<std::unique_ptr<TerminalTransport>> OpenTelnetTransport(const TelnetConnectRequest& request,
                                                                       TerminalClock::time_point deadline,
                                                                       const TerminalConnectAbort* abort = nullptr);

// "0.21": the libtelnet built against.
std::string TelnetLibraryVersion();

// Line feeds not already preceded by a carriage return become CR LF.
std::string TelnetLineEnds(std::string_view text);

}  // namespace qm
