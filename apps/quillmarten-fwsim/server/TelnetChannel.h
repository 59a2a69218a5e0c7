#pragma once
// A Telnet connection as a byte channel: libtelnet negotiates the options a unit offers
// (it echoes and suppresses go-ahead, and asks for the terminal type) and strips the
// protocol from what the client types.

#include <memory>
#include <string>

#include "server/SessionPump.h"
#include "server/Sockets.h"

struct telnet_t;
union telnet_event_t;

namespace qm::fwsim {

class TelnetChannel : public ByteChannel {
public:
    explicit TelnetChannel(FileDescriptor socket);
    ~TelnetChannel() override;
    TelnetChannel(const TelnetChannel&) = delete;
    TelnetChannel& operator=(const TelnetChannel&) = delete;

    // Sends the server's opening offers.
    void Negotiate();
    bool Read(std::string& into, int timeoutMs) override;
    bool Write(std::string_view bytes) override;
    const std::string& TerminalType() const { return terminalType_; }
    FileDescriptor& Socket() { return socket_; }

private:
    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void Handle(telnet_event_t& event);

    FileDescriptor socket_;
    telnet_t* telnet_ = nullptr;
    std::string* received_ = nullptr;
    std::string terminalType_;
    bool failed_ = false;
};

}  // namespace qm::fwsim
