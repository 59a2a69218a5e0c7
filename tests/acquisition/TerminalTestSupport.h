/*
 * Test doubles for the terminal. RecordingObserver turns each callback into a string event in a
 * mutex-guarded list and wakes waiters through a condition variable. It can also drain bytes on
 * Received, so a test can see what had been read when a prompt fired. Eventually and Count are
 * polling and counting helpers. TcpPeer listens on a loopback port chosen by the kernel, accepts
 * one connection and sends or receives raw bytes. Every wait is bounded by kPatience. The expected
 * order is: construct the peer, read Port, connect the terminal, then Accept before any Send or
 * ReceiveUntil.
 */
#pragma once
// Helpers for the terminal tests: an observer that records what it is told, and a bare
// TCP peer the test drives step by step (it plays a Telnet server).

#include "acquisition/Terminal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace qm::testing {

// Long enough never to be reached on a loaded machine; only guards against hangs.
inline constexpr auto kPatience = std::chrono::seconds(20);

class RecordingObserver : public TerminalObserver {
public:
    // Bytes are drained on Received only when readOnReceive is set and a terminal is given;
    // otherwise only events are recorded.
    explicit RecordingObserver(Terminal* terminal = nullptr, bool readOnReceive = false)
        : terminal_(terminal), readOnReceive_(readOnReceive)
    {
    }

    void Connected(int errorCode, const std::string& errorText) override
    {
        // Events read like "connected:0" on success or "connected:2:<text>"; the colon and text
        // are added only when errorText is non-empty.
        Record("connected:" + std::to_string(errorCode) + (errorText.empty() ? "" : ":" + errorText));
    }

    void Received(std::size_t byteCount) override
    {
        EnterCallback();
        if (readOnReceive_ && terminal_ != nullptr) {
            // The read runs before mutex_ is taken, so the observer's lock is never held across a
            // call into the terminal.
            auto read = terminal_->ReadPending(byteCount);
            std::lock_guard lock(mutex_);
            // A failed read adds nothing to captured_, but the "received" event is still recorded.
            if (read) captured_ += read.Value();
        }
        Record("received");
        LeaveCallback();
    }

    void PromptReceived() override
    {
        EnterCallback();
        {
            std::lock_guard lock(mutex_);
            // Snapshots everything the Received handler has drained up to this callback. Tests use
            // it to check that the bytes before the prompt were already consumed.
            capturedAtPrompt_.push_back(captured_);
        }
        Record("prompt");
        LeaveCallback();
    }

    // Waits until the predicate over the recorded events holds; false on running out of patience.
    bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& predicate)
    {
        std::unique_lock lock(mutex_);
        // The predicate is re-checked under the lock after every Record notification. At timeout
        // the result of its last check is returned.
        return changed_.wait_for(lock, kPatience, [&] { return predicate(events_); });
    }

    bool WaitForCount(const std::string& event, std::size_t count)
    {
        return WaitUntil([&](const std::vector<std::string>& events) {
            return static_cast<std::size_t>(std::count(events.begin(), events.end(), event)) >= count;
        });
    }

    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::string Captured()
    {
        std::lock_guard lock(mutex_);
        return captured_;
    }
    std::vector<std::string> CapturedAtPrompt()
    {
        std::lock_guard lock(mutex_);
        return capturedAtPrompt_;
    }
    // Stays true once any callback began while another was still running, whether concurrent or
    // nested.
    bool Overlapped() const { return overlapped_; }

private:
    void Record(const std::string& event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    void EnterCallback()
    {
        // exchange returns the previous flag, so true means a callback was already inside.
        if (inCallback_.exchange(true)) overlapped_ = true;
    }
    void LeaveCallback() { inCallback_ = false; }

    Terminal* terminal_;
    bool readOnReceive_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::string captured_;
    std::vector<std::string> capturedAtPrompt_;
    std::atomic<bool> inCallback_{false};
    std::atomic<bool> overlapped_{false};
};

// Polls the condition until it holds; false on running out of patience.
inline bool Eventually(const std::function<bool()>& condition)
{
    // Polls every 5 ms for up to 20 s before giving up.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::size_t Count(const std::vector<std::string>& events, const std::string& event)
{
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

// Listens on a free loopback port; the test accepts and exchanges bytes itself.
class TcpPeer {
public:
    TcpPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays zero from value-initialisation, so bind picks a free port and getsockname
        // reads it back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A failed setup is reported through ADD_FAILURE rather than thrown, so the constructor
        // still completes.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on loopback";
        port_ = ntohs(address.sin_port);
    }
    ~TcpPeer()
    {
        // The accepted connection is closed before the listener.
        CloseConnection();
        ::close(listener_);
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    int Port() const { return port_; }
    bool Accept()
    {
        pollfd entry{listener_, POLLIN, 0};
        // Waits up to 20000 ms for a pending connection; a timeout or poll error returns false
        // without calling accept.
        if (::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) != 1) return false;
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }
    bool Send(std::string_view bytes)
    {
        // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of raising
        // SIGPIPE. A short send also counts as failure.
        return ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until the received bytes contain marker; returns all received so far.
    std::string ReceiveUntil(std::string_view marker)
    {
        // received_ accumulates across calls, so a marker already seen returns at once, and the
        // result includes everything received earlier.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (received_.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{connection_, POLLIN, 0};
            // 100 ms poll slices let the deadline be rechecked while nothing arrives.
            if (::poll(&entry, 1, 100) != 1) continue;
            char buffer[4096];
            const ssize_t got = ::recv(connection_, buffer, sizeof buffer, 0);
            // Zero means the other side closed and negative means an error; either stops the loop,
            // and the bytes so far are returned.
            if (got <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        return received_;
    }
    // Polls briefly to see whether the connection was closed by the other side.
    bool PeerClosed()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd entry{connection_, POLLIN, 0};
            if (::poll(&entry, 1, 100) != 1) continue;
            char buffer[4096];
            const ssize_t got = ::recv(connection_, buffer, sizeof buffer, 0);
            // End of stream or an error counts as closed; any data that arrives first is kept in
            // received_.
            if (got <= 0) return true;
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        return false;
    }
    void CloseConnection()
    {
        if (connection_ >= 0) ::close(connection_);
        // Resetting to -1 makes a later call, including the destructor's, a no-op.
        connection_ = -1;
    }

private:
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::string received_;
};

}  // namespace qm::testing
