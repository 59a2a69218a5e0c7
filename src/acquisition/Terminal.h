#pragma once
// The SSH/Telnet terminal through which all traffic with the firewall goes.
//
// Connect opens the connection (and for SSH logs in, verifies the host key, opens a "vt100"
// pty and a shell); a reader thread then moves received bytes into the pending buffer.
// Callers either wait for texts in it (WaitForText, blocking mode) or, with blocking mode
// off, are told through the observer: Received for new bytes and PromptReceived each time
// the prompt text appears. Notifications come from one thread of the terminal, one at a
// time, the received bytes always before the prompt they contain. Every wait is bounded.

#include "acquisition/KnownHosts.h"
#include "acquisition/TerminalObserver.h"
#include "acquisition/TerminalPromptScanner.h"
#include "acquisition/TerminalReceiveBuffer.h"
#include "acquisition/TerminalSocket.h"
#include "acquisition/TerminalTransport.h"
#include "acquisition/TerminalTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace qm {

inline constexpr const char* kDefaultTerminalType = "vt100";
// Received bytes nobody has consumed beyond this stop the reader until some are: the peer is
// then held back by the transport's flow control instead of filling memory. A few MiB keep
// the capture writer busy while a listing of a million sessions streams in; the reader may
// overshoot the limit by one read.
inline constexpr std::size_t kTerminalPendingLimit = 4 * 1024 * 1024;
// Used by Connect when the timeout property is 0.
inline constexpr std::int16_t kDefaultConnectSeconds = 30;

// A text a login step waits for. One marked atEnd counts only where it ends what has arrived,
// blanks after it aside: a unit that shows a prompt then waits for input, while the same
// characters inside a banner are followed by more text.
struct AwaitedText {
    std::string_view text;
    bool atEnd = false;
};

struct FoundText {
    std::size_t index = 0;  // which of the awaited texts came first
    std::string before;     // what arrived before it
};

enum class WaitConsumes { Through, Nothing };

class Terminal {
public:
    Terminal();
    // Disconnects. Must not be called from inside a notification.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Not owned. Once SetObserver returns, the previous observer gets no more calls.
    void SetObserver(TerminalObserver* observer);

    void SetHost(std::string host);
    std::string Host() const;
    void SetLogin(std::string login);
    std::string Login() const;
    // Used only to log in over SSH; never logged.
    void SetPassword(std::string password);
    void SetTerminalType(std::string terminalType);
    std::string TerminalType() const;
    void SetPort(std::int32_t port);
    std::int32_t Port() const;
    void SetProtocol(TerminalProtocol protocol);
    TerminalProtocol Protocol() const;
    // Seconds Connect may take; 0 means kDefaultConnectSeconds.
    void SetTimeout(std::int16_t seconds);
    std::int16_t Timeout() const;
    // On: WaitForText drives the dialogue and no Received or PromptReceived is raised.
    // Off: the notifications are raised; bytes that arrived meanwhile are announced by
    // the next Received.
    void SetBlocking(bool blocking);
    bool Blocking() const;
    // Empty disables PromptReceived. Only bytes arriving after the change are searched.
    void SetPrompt(std::string prompt);
    std::string Prompt() const;
    // Where SSH host keys are recorded; KnownHosts::DefaultFile() unless set.
    void SetKnownHostsFile(std::filesystem::path file);
    std::filesystem::path KnownHostsFile() const;

    // Closes an open connection first. The result is also raised as Connected.
    TerminalStatus Connect();
    // Returns once the reader has stopped; a peer that keeps sending cannot hold it up.
    void Disconnect();
    // From any thread, at once: a Connect under way fails, every later one too, and
    // WaitForText returns; the connection itself is closed by Disconnect as usual.
    void Abort();
    TerminalState State() const;
    // The libraries behind the two protocols, e.g. "libssh 0.10.6 / libtelnet 0.21".
    static std::string Version();

    // Sends the text unchanged (Telnet sends each line feed as CR LF).
    TerminalStatus SendText(std::string_view text);
    // Waits up to timeoutSeconds for text; returns what arrived before it, consuming both.
    TerminalResult<std::string> WaitForText(std::string_view text, int timeoutSeconds);
    // One wait for every text a step accepts: the text that begins first in the stream wins
    // (at one place, the earlier in the list), and it and what came before are consumed
    // unless told otherwise. Fails as WaitForText does.
    TerminalResult<FoundText> WaitForAnyText(std::span<const AwaitedText> texts, std::chrono::milliseconds timeout,
                                             WaitConsumes consumes = WaitConsumes::Through);
    std::string PeekPending() const;
    // Consumes and returns up to count pending bytes; fails only when nothing is pending
    // and no connection exists.
    TerminalResult<std::string> ReadPending(std::size_t count);
    // The last system or library error number seen on the connection, 0 when none.
    std::int32_t StatusValue() const;

    // Drops the recorded host key of host:port, so the next connection records the
    // key it meets; false when none was recorded.
    bool ForgetHost(const std::string& host, std::int32_t port);

private:
    enum class EventKind { Connected, Received, Prompt };
    struct Event {
        EventKind kind = EventKind::Received;
        std::uint64_t receivedEnd = 0;  // Received: stream position after the announced bytes
        int errorCode = 0;              // Connected
        std::string errorText;          // Connected
    };

    void DisconnectLocked();
    void ReadLoop(std::shared_ptr<TerminalTransport> transport);
    // Stores received bytes and queues their notifications; lock held.
    void AcceptLocked(std::string_view bytes);
    void QueueReceivedLocked();
    void QueueLocked(Event event);
    void DropDataEventsLocked();
    void NotifyLoop();
    void Deliver(const Event& event, std::size_t byteCount);
    TerminalResult<std::unique_ptr<TerminalTransport>> OpenTransport();

    // Serialises Connect and Disconnect.
    std::mutex connectMutex_;

    // Guards everything below up to the threads.
    mutable std::mutex mutex_;
    std::condition_variable dataArrived_;   // WaitForText waiters
    std::condition_variable spaceFreed_;    // the reader, when the pending buffer is full
    std::condition_variable readerStopped_;
    std::condition_variable eventQueued_;

    std::string host_;
    std::string login_;
    std::string password_;
    std::string terminalType_ = kDefaultTerminalType;
    std::int32_t port_ = 22;
    TerminalProtocol protocol_ = TerminalProtocol::Ssh;
    std::int16_t timeout_ = 0;
    bool blocking_ = true;
    std::filesystem::path knownHostsFile_;

    TerminalState state_ = TerminalState::Disconnected;
    bool lost_ = false;  // the connection ended without Disconnect
    std::int32_t statusValue_ = 0;
    std::shared_ptr<TerminalTransport> transport_;
    bool stopReader_ = false;
    bool readerDone_ = true;
    TerminalReceiveBuffer buffer_;
    TerminalPromptScanner scanner_;
    std::deque<Event> events_;
    bool shuttingDown_ = false;
    bool aborted_ = false;
    TerminalConnectAbort connectAbort_;

    // Held while an observer runs; recursive so a handler may change the observer.
    std::recursive_mutex deliveryMutex_;
    TerminalObserver* observer_ = nullptr;

    std::thread reader_;
    std::thread notifier_;
};

}  // namespace qm
