#pragma once
// The simulator's network side: Telnet and SSH listeners, a thread per connection, and an
// orderly stop that closes the listeners and waits for every connection thread.

#include <atomic>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <set>
#include <thread>

#include "server/SimulatedDevice.h"
#include "server/Sockets.h"

namespace qm::fwsim {

class SshEndpoint;

class FwsimServer {
public:
    explicit FwsimServer(std::shared_ptr<const SimulatedDevice> device);
    ~FwsimServer();
    FwsimServer(const FwsimServer&) = delete;
    FwsimServer& operator=(const FwsimServer&) = delete;

    // Start listening (port 0: a free port). False with error set on failure.
    bool StartTelnet(const std::string& address, int port, std::string& error);
    bool StartSsh(const std::string& address, int port, const std::filesystem::path& hostKey, std::string& error);
    int TelnetPort() const { return telnetPort_; }
    int SshPort() const { return sshPort_; }
    const SimulatedDevice& Device() const { return *device_; }

    // Stops accepting, ends every connection and waits for their threads.
    void Stop();

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    enum class Transport { Telnet, Ssh };

    void AcceptLoop(int listenFd, Transport transport);
    void ServeTelnet(FileDescriptor socket, int connection);
    // Connections during the refuse-for window are reset at once.
    bool Refusing() const;
    void StartWorker(std::function<void()> work);
    void ReapWorkers();
    // Connection sockets, so that Stop can wake threads blocked in a handshake or a read.
    void Track(int fd);
    void Untrack(int fd);

    std::shared_ptr<const SimulatedDevice> device_;
    std::unique_ptr<SshEndpoint> ssh_;
    FileDescriptor telnetListener_;
    FileDescriptor sshListener_;
    int telnetPort_ = 0;
    int sshPort_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> nextConnection_{1};
    double startedAt_;
    std::thread telnetAcceptor_;
    std::thread sshAcceptor_;
    std::mutex workersMutex_;
    std::list<Worker> workers_;
    std::mutex socketsMutex_;
    std::set<int> openSockets_;
};

}  // namespace qm::fwsim
