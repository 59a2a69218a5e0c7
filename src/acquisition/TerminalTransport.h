#pragma once
// One open connection as the terminal sees it: bytes in, bytes out. Receive runs on the
// terminal's reader thread; Send, Wake and Abort may be called from any thread meanwhile.

#include "acquisition/TerminalTypes.h"

#include <string>
#include <string_view>

namespace qm {

enum class TerminalReceiveOutcome { Data, Woken, Closed };

class TerminalTransport {
public:
    virtual ~TerminalTransport() = default;

    // Waits for received bytes and appends them to data (Data), or returns Woken after
    // Wake(), or Closed when the connection ended (then ClosedError() says how).
    virtual TerminalReceiveOutcome Receive(std::string& data) = 0;
    virtual TerminalError ClosedError() const = 0;
    // Sends the text; line ends are the transport's concern.
    virtual TerminalStatus Send(std::string_view text) = 0;
    // Makes a waiting or the next Receive return Woken.
    virtual void Wake() = 0;
    // Shuts the socket down, so that any call blocked on the peer fails at once.
    virtual void Abort() = 0;
    // Ends the connection politely without waiting on the peer; after the reader stopped.
    virtual void Close() = 0;
    // The last system or library error number seen, 0 when none.
    virtual int StatusValue() const = 0;
};

}  // namespace qm
