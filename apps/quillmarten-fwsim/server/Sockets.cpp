/*
 * Wraps the POSIX socket calls the simulator's listeners need. FileDescriptor owns one descriptor
 * and closes it on Reset or destruction. ListenTcp makes a listening IPv4 socket, and AcceptWithin
 * takes connections from it with a poll timeout. The remaining helpers tune a connection, send on
 * it or abort it. Every failure path returns an invalid FileDescriptor, so a partly set-up socket
 * is closed by its destructor.
 */
#include "server/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::fwsim {

void FileDescriptor::Reset(int fd)
{
    // The old descriptor is closed before the new value is stored, so replacing one never leaks
    // the one held before.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

FileDescriptor ListenTcp(const std::string& address, int port, std::string& error)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Port 0 lets the kernel pick a port, which LocalPort can then report.
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return {};
    }
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        error = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    const int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return {};
    }
    if (::listen(fd.Get(), 64) != 0) {
        error = std::string("listen: ") + std::strerror(errno);
        return {};
    }
    return fd;
}

int LocalPort(int fd)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

FileDescriptor AcceptWithin(int listenFd, int timeoutMs)
{
    pollfd waiting{listenFd, POLLIN, 0};
    // A timeout and a poll error both give an invalid descriptor; a failed accept4 does too,
    // because its -1 is stored.
    if (::poll(&waiting, 1, timeoutMs) <= 0) return {};
    return FileDescriptor(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
}

void ResetAndClose(FileDescriptor& fd)
{
    if (!fd.Valid()) return;
    // l_onoff 1 with l_linger 0 makes close send a TCP reset and discard any unsent data.
    const linger abort{1, 0};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    fd.Reset();
}

void SetNoDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of SIGPIPE, which
        // is what lets the false return report a gone peer.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace qm::fwsim
