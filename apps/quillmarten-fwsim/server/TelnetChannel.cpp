/*
 * Adapts a Telnet socket to ByteChannel through libtelnet. Read receives raw bytes and feeds them
 * to telnet_recv, whose callback Handle appends the stripped data to the caller's string. Write
 * passes bytes to telnet_send, whose SEND events go out through SendAll. A send failure or
 * protocol error sets failed_, after which Read and Write return false.
 */
#include "server/TelnetChannel.h"

#include <cerrno>
#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>

namespace qm::fwsim {
namespace {

// Each entry gives what the server itself agrees to, then what it asks of the client. The server
// offers echo and refuses client echo, agrees to suppress go-ahead both ways, and accepts terminal
// type and window size only from the client. The -1 entry ends the list.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetChannel::TelnetChannel(FileDescriptor socket) : socket_(std::move(socket))
{
    telnet_ = telnet_init(kOptions, &TelnetChannel::OnEvent, 0, this);
}

TelnetChannel::~TelnetChannel()
{
    if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetChannel::Negotiate()
{
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
}

void TelnetChannel::OnEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* self)
{
    static_cast<TelnetChannel*>(self)->Handle(*event);
}

void TelnetChannel::Handle(telnet_event_t& event)
{
    switch (event.type) {
    case TELNET_EV_DATA:
        // received_ is set only during Read, so data decoded at any other time is dropped.
        if (received_ != nullptr) received_->append(event.data.buffer, event.data.size);
        break;
    case TELNET_EV_SEND:
        if (!failed_ && !SendAll(socket_.Get(), event.data.buffer, event.data.size)) failed_ = true;
        break;
    case TELNET_EV_WILL:
        // Once the client agrees to send its terminal type, the server asks for it; the answer
        // arrives as TELNET_EV_TTYPE.
        if (event.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
        break;
    case TELNET_EV_TTYPE:
        if (event.ttype.cmd == TELNET_TTYPE_IS && event.ttype.name != nullptr) terminalType_ = event.ttype.name;
        break;
    case TELNET_EV_ERROR:
        failed_ = true;
        break;
    default:
        break;
    }
}

bool TelnetChannel::Read(std::string& into, int timeoutMs)
{
    if (failed_) return false;
    pollfd waiting{socket_.Get(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeoutMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buffer[4096];
    const ssize_t count = ::recv(socket_.Get(), buffer, sizeof buffer, 0);
    // A closed peer and any error other than EINTR end the channel; EINTR counts as a timeout.
    if (count <= 0) return count < 0 && errno == EINTR;
    received_ = &into;
    // received_ points at the caller's string only for the length of this call, during which
    // libtelnet's DATA events append to it.
    telnet_recv(telnet_, buffer, static_cast<std::size_t>(count));
    received_ = nullptr;
    return !failed_;
}

bool TelnetChannel::Write(std::string_view bytes)
{
    if (failed_) return false;
    telnet_send(telnet_, bytes.data(), bytes.size());
    return !failed_;
}

}  // namespace qm::fwsim
