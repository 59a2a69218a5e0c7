#pragma once
// Carries a CLI session over a byte channel until either side ends it: output is pulled
// from the session only as fast as the channel takes it, small answers leave in pieces cut
// at random places (as real units' output arrives), and input is read in between.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/CliSession.h"

namespace qm::fwsim {

class ByteChannel {
public:
    virtual ~ByteChannel() = default;
    // Waits up to timeoutMs for input and appends it to into; false once the peer has
    // closed or the channel failed.
    virtual bool Read(std::string& into, int timeoutMs) = 0;
    // Sends all bytes (blocking while the peer is slow); false when the peer has gone.
    virtual bool Write(std::string_view bytes) = 0;
    // The peer has said it sends nothing more (SSH EOF, end of standard input), although it
    // may still read.
    virtual bool InputEnded() const { return false; }
};

enum class PumpEnd {
    PeerClosed,  // the client went away
    Finished,    // the unit ended the session (logout, failed logins)
    Dropped,     // the unit dropped the connection (fault)
    Stopped,     // the server is shutting down
};

PumpEnd PumpSession(CliSession& session, ByteChannel& channel, const std::atomic<bool>& stop,
                    std::uint64_t chunkSeed);

}  // namespace qm::fwsim
