#pragma once
// Plain POSIX TCP pieces for the simulator's listeners.

#include <string>

namespace qm::fwsim {

// An owned file descriptor.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// Listens on address:port (port 0: a free one). Invalid with error set on failure.
FileDescriptor ListenTcp(const std::string& address, int port, std::string& error);
int LocalPort(int fd);
// Waits up to timeoutMs for a connection; invalid when none came.
FileDescriptor AcceptWithin(int listenFd, int timeoutMs);
// Closes with a reset instead of an orderly close (refused and dropped connections).
void ResetAndClose(FileDescriptor& fd);
void SetNoDelay(int fd);
// Sends everything; false when the peer has gone.
bool SendAll(int fd, const char* data, std::size_t size);

}  // namespace qm::fwsim
