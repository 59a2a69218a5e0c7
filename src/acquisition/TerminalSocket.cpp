/*
 * Gathers the POSIX calls the transports share. TerminalFd closes its one descriptor on Reset,
 * move-assignment or destruction. TerminalWakeSignal is an eventfd that poll() sees as readable
 * from Raise until Clear reads it. TerminalConnectAbort combines a flag, that signal and a
 * duplicated socket descriptor, so raising it both wakes ConnectOne's poll and shuts down a socket
 * a blocking library is using. ConnectTcp tries each resolved address in turn against one shared
 * deadline; WaitReadable and WriteAll then serve the open socket.
 */
#include "acquisition/TerminalSocket.h"

#include "support/HarrowUtils.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace qm {

TerminalFd& TerminalFd::operator=(TerminalFd&& other) noexcept
{
    // Self-assignment is skipped: Reset would close the descriptor this object is about to take
    // from itself.
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

TerminalFd::~TerminalFd() { Reset(); }

// Hands the descriptor over without closing it; this object then reads as invalid.
int TerminalFd::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void TerminalFd::Reset()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Non-blocking, so Clear on an unraised signal returns at once; the counter sums several Raise
// calls, and one read resets it to zero.
TerminalWakeSignal::TerminalWakeSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void TerminalWakeSignal::Raise()
{
    const std::uint64_t one = 1;
    // The result is discarded; any nonzero counter keeps the descriptor readable for poll.
    [[maybe_unused]] const auto written = ::write(fd_.Get(), &one, sizeof one);
}

void TerminalWakeSignal::Clear()
{
    std::uint64_t value = 0;
    [[maybe_unused]] const auto read = ::read(fd_.Get(), &value, sizeof value);
}

void TerminalConnectAbort::Raise()
{
    // Flag, wake and shutdown share Watch's lock, so a socket watched just after Raise is still
    // shut down by Watch's own check.
    std::lock_guard lock(mutex_);
    raised_ = true;
    wake_.Raise();
    if (watched_.Valid()) ::shutdown(watched_.Get(), SHUT_RDWR);
}

bool TerminalConnectAbort::Raised() const
{
    std::lock_guard lock(mutex_);
    return raised_;
}

void TerminalConnectAbort::Watch(int fd)
{
    std::lock_guard lock(mutex_);
    // Assigning a new TerminalFd closes any earlier duplicate; a socket watched after Raise is
    // shut down at once.
    watched_ = TerminalFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (raised_ && watched_.Valid()) ::shutdown(watched_.Get(), SHUT_RDWR);
}

void TerminalConnectAbort::Unwatch()
{
    std::lock_guard lock(mutex_);
    // Closes the duplicate only; the owner's descriptor stays open.
    watched_.Reset();
}

int MillisecondsUntil(TerminalClock::time_point deadline)
{
    // Truncated to whole milliseconds; a past deadline gives 0 and a very distant one is capped so
    // the value fits in int.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TerminalClock::now()).count();
    if (left <= 0) return 0;
    return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

namespace {

struct AddressListDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// One attempt; Timeout when the deadline passed, Reset for every other failure.
TerminalResult<TerminalFd> ConnectOne(const addrinfo& address, TerminalClock::time_point deadline,
                                      const TerminalConnectAbort* abort)
{
    // Non-blocking from the start, so connect returns EINPROGRESS instead of blocking past the
    // deadline.
    TerminalFd socketFd(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                 address.ai_protocol));
    if (!socketFd.Valid()) return ResetError();
    if (::connect(socketFd.Get(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) return ResetError();
        // Without an abort the second entry has fd -1, which poll ignores.
        pollfd entries[2] = {{socketFd.Get(), POLLOUT, 0}, {abort != nullptr ? abort->Signal().Fd() : -1, POLLIN, 0}};
        int ready = 0;
        do {
            ready = ::poll(entries, 2, MillisecondsUntil(deadline));
        } while (ready < 0 && errno == EINTR);
        // Abort is checked first, so an abort arriving with the deadline reports Aborted rather
        // than Timeout.
        if (entries[1].revents != 0) return AbortedError();
        if (ready == 0) return TimeoutError();
        int failure = 0;
        socklen_t length = sizeof failure;
        // A writable socket is not yet success: SO_ERROR holds the outcome of the connect, such as
        // a refusal.
        if (ready < 0 || ::getsockopt(socketFd.Get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0)
            return ResetError();
    }
    const int on = 1;
    ::setsockopt(socketFd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socketFd;
}

}  // namespace

TerminalResult<TerminalFd> ConnectTcp(const std::string& host, std::int32_t port, TerminalClock::time_point deadline,
                                      const TerminalConnectAbort* abort)
{
    // Checked before resolving, because getaddrinfo blocks without looking at the abort signal.
    if (abort != nullptr && abort->Raised()) return AbortedError();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int failure = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (failure != 0) {
        WriteDebug(LOG_GENERAL, "ConnectTcp() cannot resolve %s: %s", host.c_str(), ::gai_strerror(failure));
        return ResetError();
    }
    // The address list is freed on every return from here on.
    std::unique_ptr<addrinfo, AddressListDeleter> list(found);
    TerminalError last = ResetError();
    for (const addrinfo* address = list.get(); address != nullptr; address = address->ai_next) {
        auto attempt = ConnectOne(*address, deadline, abort);
        if (attempt) return attempt;
        last = attempt.Error();
        // An abort ends the loop at once; any other failure moves on to the next address unless
        // the shared deadline has passed.
        if (last.code == TerminalErrorCode::Aborted) return last;
        if (TerminalClock::now() >= deadline) return TimeoutError();
    }
    return last;
}

TerminalWaitOutcome WaitReadable(int fd, const TerminalWakeSignal& wake)
{
    pollfd entries[2] = {{fd, POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
    for (;;) {
        // No timeout: only input, an error or hang-up on fd, or the wake signal ends the wait.
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return TerminalWaitOutcome::Failed;
        }
        // Wake wins when both are ready; the signal is not cleared here, so until the caller
        // clears it every later wait returns Woken.
        if (entries[1].revents != 0) return TerminalWaitOutcome::Woken;
        // Errors and hang-ups are reported by the read that follows.
        return TerminalWaitOutcome::Readable;
    }
}

TerminalStatus WriteAll(int fd, std::string_view bytes, TerminalClock::time_point deadline)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure comes back as a
        // return value.
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry{fd, POLLOUT, 0};
            // Waits only until the deadline; any wake-up loops back to send, which then reports a
            // socket error itself.
            const int ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
            // Running out of time here is reported as Reset, not Timeout.
            if (ready == 0) return ResetError();
            continue;
        }
        return ResetError();
    }
    return TerminalSuccess();
}

}  // namespace qm
