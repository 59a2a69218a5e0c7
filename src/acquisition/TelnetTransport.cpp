/*
 * Implements a Telnet terminal transport over a connected TCP socket, with libtelnet doing the
 * protocol work. Bytes read from the socket go through telnet_recv, which calls back into Handle:
 * plain text is appended to the caller's string, and negotiation replies are written straight to
 * the socket by WriteWire. Send turns line feeds into CR LF and pushes the text through
 * telnet_send under the same mutex, so the reading thread and senders take turns on the libtelnet
 * state and on socket writes. A read failure, a write failure or a protocol error sets failed_,
 * and only the first one that sets it records its error.
 */
#include "acquisition/TelnetTransport.h"

#include "support/HarrowUtils.h"

#include <libtelnet.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace qm {

namespace {

// Size of one recv; the buffer is allocated once in the constructor and reused for every read.
constexpr std::size_t kReadSize = 256 * 1024;
// Bounds a write the peer does not take.
constexpr auto kSendTimeout = std::chrono::seconds(30);
// The window size reply carries each dimension as two bytes, high byte first, so both values must
// stay below 256 for the zero high bytes in Handle to hold.
constexpr unsigned char kWindowColumns = 80;
constexpr unsigned char kWindowRows = 24;

// What we agree to: the server echoes and suppresses go-ahead; we tell our terminal type
// and window size when asked.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// Lets the unique_ptr release the libtelnet session with telnet_free.
struct TelnetDeleter {
    void operator()(telnet_t* telnet) const { telnet_free(telnet); }
};

class TelnetTransport final : public TerminalTransport {
public:
    // Passes this as libtelnet's user data so OnEvent can reach the instance; telnet_init may
    // return null, which Valid reports and OpenTelnetTransport refuses.
    TelnetTransport(TerminalFd socketFd, std::string terminalType)
        : socket_(std::move(socketFd)), terminalType_(std::move(terminalType)), readBuffer_(kReadSize),
          telnet_(telnet_init(kTelnetOptions, &TelnetTransport::OnEvent, 0, this))
    {
    }

    bool Valid() const { return telnet_ != nullptr; }

    // Loops until real text arrives or the connection ends; a wake is cleared before returning so
    // the next wait blocks again.
    TerminalReceiveOutcome Receive(std::string& data) override
    {
        for (;;) {
            switch (WaitReadable(socket_.Get(), wake_)) {
            case TerminalWaitOutcome::Woken:
                wake_.Clear();
                return TerminalReceiveOutcome::Woken;
            case TerminalWaitOutcome::Failed:
                return Closed(ResetError(), errno);
            case TerminalWaitOutcome::Readable:
                break;
            }
            const ssize_t got = ::recv(socket_.Get(), readBuffer_.data(), readBuffer_.size(), 0);
            if (got == 0) return Closed(ResetError(), 0);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
                // Abort shuts the socket down, so a read failing after it is reported as not
                // connected rather than as a reset.
                return Closed(aborted_ ? NotConnectedError() : ResetError(), errno);
            }
            std::lock_guard lock(mutex_);
            // received_ points at the caller's string only while telnet_recv runs; Handle drops
            // text when it is null, and WriteWire uses it to tell a read from a send.
            received_ = &data;
            telnet_recv(telnet_.get(), readBuffer_.data(), static_cast<std::size_t>(got));
            received_ = nullptr;
            // A protocol error or a failed negotiation reply inside telnet_recv has already
            // recorded its error, so Closed is not called again.
            if (failed_) return TerminalReceiveOutcome::Closed;
            // Negotiation alone brings no text; keep waiting.
            if (!data.empty()) return TerminalReceiveOutcome::Data;
        }
    }

    TerminalError ClosedError() const override
    {
        std::lock_guard lock(mutex_);
        return closedError_;
    }

    TerminalStatus Send(std::string_view text) override
    {
        std::lock_guard lock(mutex_);
        if (failed_ || aborted_) return NotConnectedError();
        const std::string wire = TelnetLineEnds(text);
        sendDeadline_ = TerminalClock::now() + kSendTimeout;
        telnet_send(telnet_.get(), wire.data(), wire.size());
        if (failed_) return ResetError();
        return TerminalSuccess();
    }

    void Wake() override { wake_.Raise(); }

    // Takes no lock, so it works while another thread holds the mutex in a stuck write; shutting
    // the socket down ends that write and any waiting read.
    void Abort() override
    {
        aborted_ = true;
        ::shutdown(socket_.Get(), SHUT_RDWR);
    }

    // Sets failed_ without an error, so closedError_ keeps its ResetError default and later sends
    // return NotConnectedError.
    void Close() override
    {
        std::lock_guard lock(mutex_);
        ::shutdown(socket_.Get(), SHUT_RDWR);
        failed_ = true;
    }

    int StatusValue() const override
    {
        std::lock_guard lock(mutex_);
        return statusValue_;
    }

private:
    // Keeps only the first failure: after a protocol error, a later end of stream with number 0
    // leaves the recorded error and status untouched.
    TerminalReceiveOutcome Closed(TerminalError error, int number)
    {
        std::lock_guard lock(mutex_);
        if (!failed_) {
            failed_ = true;
            closedError_ = std::move(error);
            statusValue_ = number;
        }
        return TerminalReceiveOutcome::Closed;
    }

    // libtelnet calls back from telnet_recv and telnet_send, with the lock held.
    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self)
    {
        static_cast<TelnetTransport*>(self)->Handle(telnet, *event);
    }

    void Handle(telnet_t* telnet, const telnet_event_t& event)
    {
        switch (event.type) {
        case TELNET_EV_DATA:
            if (received_ != nullptr) received_->append(event.data.buffer, event.data.size);
            break;
        case TELNET_EV_SEND:
            WriteWire(std::string_view(event.data.buffer, event.data.size));
            break;
        case TELNET_EV_TTYPE:
            if (event.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet, terminalType_.c_str());
            break;
        case TELNET_EV_DO:
            if (event.neg.telopt == TELNET_TELOPT_NAWS) {
                const char size[4] = {0, static_cast<char>(kWindowColumns), 0, static_cast<char>(kWindowRows)};
                telnet_subnegotiation(telnet, TELNET_TELOPT_NAWS, size, sizeof size);
            }
            break;
        case TELNET_EV_WARNING:
            WriteDebug(LOG_DETAIL, "Telnet warning: %s", event.error.msg);
            break;
        case TELNET_EV_ERROR:
            WriteDebug(LOG_GENERAL, "Telnet protocol error: %s", event.error.msg);
            if (!failed_) {
                failed_ = true;
                closedError_ = ResetError();
            }
            break;
        default:
            break;
        }
    }

    void WriteWire(std::string_view bytes)
    {
        if (failed_) return;
        // Replies to negotiation during a read get the same bound as a send.
        if (received_ != nullptr) sendDeadline_ = TerminalClock::now() + kSendTimeout;
        if (!WriteAll(socket_.Get(), bytes, sendDeadline_)) {
            failed_ = true;
            closedError_ = ResetError();
            statusValue_ = errno;
        }
    }

    TerminalFd socket_;
    std::string terminalType_;
    std::vector<char> readBuffer_;
    TerminalWakeSignal wake_;
    std::atomic<bool> aborted_{false};

    // Guards the libtelnet state, writes to the socket and the values below.
    mutable std::mutex mutex_;
    std::unique_ptr<telnet_t, TelnetDeleter> telnet_;
    std::string* received_ = nullptr;  // where text goes during telnet_recv
    TerminalClock::time_point sendDeadline_{};
    bool failed_ = false;
    TerminalError closedError_ = ResetError();
    int statusValue_ = 0;
};

}  // namespace

// Example: "a\nb\r\nc" becomes "a\r\nb\r\nc"; a lone carriage return passes unchanged.
std::string TelnetLineEnds(std::string_view text)
{
    std::string wire;
    wire.reserve(text.size() + 8);
    char previous = '\0';
    for (char c : text) {
        // previous is the last input character, so an existing CR LF is not doubled into CR CR LF.
        if (c == '\n' && previous != '\r') wire.push_back('\r');
        wire.push_back(c);
        previous = c;
    }
    return wire;
}

std::string TelnetLibraryVersion() { return QM_LIBTELNET_VERSION; }

// Only the TCP connection is bounded by the deadline and the abort; option negotiation happens
// later, during reads.
TerminalResult<std::unique_ptr<TerminalTransport>> OpenTelnetTransport(const TelnetConnectRequest& request,
                                                                       TerminalClock::time_point deadline,
                                                                       const TerminalConnectAbort* abort)
{
    auto connected = ConnectTcp(request.host, request.port, deadline, abort);
    if (!connected) {
        WriteDebug(LOG_GENERAL, "Telnet connect to %s port %d failed: %s", request.host.c_str(), request.port,
                   connected.Error().text.c_str());
        return connected.Error();
    }
    auto transport = std::make_unique<TelnetTransport>(std::move(connected.Value()), request.terminalType);
    // Here telnet_init returned null, and the new transport is destroyed along with the socket it
    // took.
    if (!transport->Valid()) return TerminalError{TerminalErrorCode::Other, "Cannot create a Telnet session."};
    WriteDebug(LOG_DETAIL, "Telnet connection to %s port %d open", request.host.c_str(), request.port);
    return std::unique_ptr<TerminalTransport>(std::move(transport));
}

}  // namespace qm
