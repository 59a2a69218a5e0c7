/*
 * Binds Telnet and SSH listeners, and each one gets an acceptor thread that hands every accepted
 * connection to a worker thread serving the one shared device. Connection numbers come from one
 * counter shared by both transports and tag every transcript note. Workers live in a list and are
 * joined as they finish, on each acceptor pass, or all together by Stop.
 */
#include "server/FwsimServer.h"

#include <sys/socket.h>

#include "server/CliFactory.h"
#include "server/SessionPump.h"
#include "server/SshTransport.h"
#include "server/TelnetChannel.h"

namespace qm::fwsim {
namespace {

// Bounds each accept wait, so between waits the loop re-checks stop_ and reaps finished workers.
constexpr int kAcceptPollMs = 50;

}  // namespace

// device_ is declared before startedAt_, so it is set when its clock is read here. The refuse
// window therefore runs from construction, not from either Start call.
FwsimServer::FwsimServer(std::shared_ptr<const SimulatedDevice> device)
    : device_(std::move(device)), startedAt_(device_->clock())
{
}

FwsimServer::~FwsimServer()
{
    Stop();
}

bool FwsimServer::StartTelnet(const std::string& address, int port, std::string& error)
{
    telnetListener_ = ListenTcp(address, port, error);
    if (!telnetListener_.Valid()) return false;
    telnetPort_ = LocalPort(telnetListener_.Get());
    // The listener is stored before the thread starts, so the thread uses the bound descriptor.
    // With port 0, telnetPort_ holds the port the socket actually got.
    telnetAcceptor_ = std::thread([this] { AcceptLoop(telnetListener_.Get(), Transport::Telnet); });
    return true;
}

bool FwsimServer::StartSsh(const std::string& address, int port, const std::filesystem::path& hostKey,
                           std::string& error)
{
    // The host key is loaded before binding, so a bad key fails without taking the port. ssh_ is
    // set before the acceptor starts, so every SSH worker finds it.
    auto endpoint = std::make_unique<SshEndpoint>(hostKey, error);
    if (!endpoint->Valid()) return false;
    sshListener_ = ListenTcp(address, port, error);
    if (!sshListener_.Valid()) return false;
    ssh_ = std::move(endpoint);
    sshPort_ = LocalPort(sshListener_.Get());
    sshAcceptor_ = std::thread([this] { AcceptLoop(sshListener_.Get(), Transport::Ssh); });
    return true;
}

bool FwsimServer::Refusing() const
{
    const double window = device_->faults.refuseForSeconds;
    // Example: refuseForSeconds 5, with the clock at 100 at construction, refuses every connection
    // until the clock reads 105. A window of 0 or less never refuses.
    return window > 0 && device_->clock() - startedAt_ < window;
}

void FwsimServer::AcceptLoop(int listenFd, Transport transport)
{
    while (!stop_.load()) {
        FileDescriptor socket = AcceptWithin(listenFd, kAcceptPollMs);
        ReapWorkers();
        if (!socket.Valid()) continue;
        const int connection = nextConnection_++;
        if (Refusing()) {
            device_->transcript->Note(connection, "refused");
            ResetAndClose(socket);
            continue;
        }
        SetNoDelay(socket.Get());
        device_->transcript->Note(connection, transport == Transport::Ssh ? "ssh connect" : "telnet connect");
        // The descriptor number is kept before the socket is moved, so Untrack and Stop can still
        // find it. std::function needs a copyable callable, so the socket travels inside a
        // shared_ptr.
        const int fd = socket.Get();
        Track(fd);
        auto shared = std::make_shared<FileDescriptor>(std::move(socket));
        if (transport == Transport::Ssh) {
            StartWorker([this, shared, connection, fd] {
                ssh_->Serve(std::move(*shared), device_, connection, stop_);
                Untrack(fd);
            });
        } else {
            StartWorker([this, shared, connection, fd] {
                ServeTelnet(std::move(*shared), connection);
                Untrack(fd);
            });
        }
    }
}

void FwsimServer::ServeTelnet(FileDescriptor socket, int connection)
{
    TelnetChannel channel(std::move(socket));
    channel.Negotiate();
    std::unique_ptr<CliSession> cli = MakeCliSession(device_, connection);
    cli->Start(LoginMode::Telnet);
    // The seed for this connection's output cuts repeats for a given device seed: seed 1 and
    // connection 3 give 7922.
    const PumpEnd end = PumpSession(*cli, channel, stop_, device_->seed * 7919U + static_cast<unsigned>(connection));
    if (end == PumpEnd::Dropped) {
        ResetAndClose(channel.Socket());
        device_->transcript->Note(connection, "connection dropped");
        return;
    }
    device_->transcript->Note(connection, "telnet closed");
}

void FwsimServer::StartWorker(std::function<void()> work)
{
    std::lock_guard lock(workersMutex_);
    Worker& worker = workers_.emplace_back();
    // workers_ is a std::list, so this reference stays valid while other workers are added or
    // erased. done is set only after work returns, so ReapWorkers joins only threads whose work is
    // over.
    worker.thread = std::thread([&worker, work = std::move(work)] {
        work();
        worker.done = true;
    });
}

void FwsimServer::ReapWorkers()
{
    std::lock_guard lock(workersMutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done.load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void FwsimServer::Track(int fd)
{
    std::lock_guard lock(socketsMutex_);
    openSockets_.insert(fd);
}

void FwsimServer::Untrack(int fd)
{
    std::lock_guard lock(socketsMutex_);
    openSockets_.erase(fd);
}

void FwsimServer::Stop()
{
    // Joining the acceptors first means no worker or socket is added later. Shutting down the
    // tracked sockets wakes workers blocked in reads, and only then are the workers joined. A
    // second call finds no thread to join.
    stop_ = true;
    if (telnetAcceptor_.joinable()) telnetAcceptor_.join();
    if (sshAcceptor_.joinable()) sshAcceptor_.join();
    {
        // Nothing is accepted any more, so every tracked descriptor is one of ours.
        std::lock_guard lock(socketsMutex_);
        for (const int fd : openSockets_) ::shutdown(fd, SHUT_RDWR);
    }
    std::lock_guard lock(workersMutex_);
    for (Worker& worker : workers_)
        if (worker.thread.joinable()) worker.thread.join();
    workers_.clear();
    telnetListener_.Reset();
    sshListener_.Reset();
}

}  // namespace qm::fwsim
