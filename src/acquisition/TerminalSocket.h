#pragma once
// POSIX pieces the transports share: an owned descriptor, a wake-up signal for a thread
// waiting in poll(), and a TCP connect that gives up at a deadline.

#include "acquisition/TerminalTypes.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace qm {

using TerminalClock = std::chrono::steady_clock;

class TerminalFd {
public:
    TerminalFd() = default;
    explicit TerminalFd(int fd) : fd_(fd) {}
    TerminalFd(TerminalFd&& other) noexcept : fd_(other.Release()) {}
    TerminalFd& operator=(TerminalFd&& other) noexcept;
    TerminalFd(const TerminalFd&) = delete;
    TerminalFd& operator=(const TerminalFd&) = delete;
    ~TerminalFd();

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();
    void Reset();

private:
    int fd_ = -1;
};

// Wakes a thread blocked in poll() on Fd(); stays raised until Clear().
class TerminalWakeSignal {
public:
    TerminalWakeSignal();
    void Raise();
    void Clear();
    int Fd() const { return fd_.Get(); }

private:
    TerminalFd fd_;
};

// Ends, from another thread, a connection that is being set up: the wait for the TCP
// connect returns at once, and the socket of a library that blocks on it (the SSH handshake
// and login) is shut down under it, so that the library returns too. Once raised it stays
// raised.
class TerminalConnectAbort {
public:
    void Raise();
    bool Raised() const;
    const TerminalWakeSignal& Signal() const { return wake_; }
    // The socket now being set up, shut down by Raise (at once when raised already). A
    // duplicate of the descriptor is kept, so a shut-down never reaches a number that its
    // owner closed meanwhile and the system gave out again.
    void Watch(int fd);
    void Unwatch();

private:
    mutable std::mutex mutex_;
    bool raised_ = false;
    TerminalWakeSignal wake_;
    TerminalFd watched_;
};

// Resolves host and connects to the first address that answers before the deadline, or
// until abort is raised. The socket is left non-blocking.
TerminalResult<TerminalFd> ConnectTcp(const std::string& host, std::int32_t port, TerminalClock::time_point deadline,
                                      const TerminalConnectAbort* abort = nullptr);

// What a wait for a readable socket ended with.
enum class TerminalWaitOutcome { Readable, Woken, Failed };
TerminalWaitOutcome WaitReadable(int fd, const TerminalWakeSignal& wake);

// Writes all bytes to a non-blocking socket; gives up (reset) when the peer does not take
// them before the deadline.
TerminalStatus WriteAll(int fd, std::string_view bytes, TerminalClock::time_point deadline);

// Milliseconds from now to the deadline, at least 0, for poll().
int MillisecondsUntil(TerminalClock::time_point deadline);

}  // namespace qm
