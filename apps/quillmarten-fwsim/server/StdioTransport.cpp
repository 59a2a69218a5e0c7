/*
 * Serves one CLI session over standard input and output. RawTerminal puts a terminal on stdin into
 * raw mode for the run and restores it on return. StdioChannel adapts stdin and stdout to the
 * ByteChannel interface. ServeStdio starts the session, either interactive or as one command, and
 * pumps it until it ends. The exit code is 1 only when the pump reports a dropped session.
 */
#include "server/StdioTransport.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "server/CliFactory.h"
#include "server/SessionPump.h"

namespace qm::fwsim {
namespace {

// The unit echoes for itself, so a terminal on stdin must not: raw mode while serving.
class RawTerminal {
public:
    explicit RawTerminal(int fd) : fd_(fd)
    {
        // If stdin is not a terminal or its settings cannot be read, nothing changes, and the
        // destructor restores nothing.
        if (::isatty(fd_) == 0 || ::tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        ::cfmakeraw(&raw);
        // cfmakeraw turns off output processing. It is turned back on with ONLCR removed, so
        // newlines are not expanded to CR LF and the unit's own line endings reach the terminal.
        raw.c_oflag |= OPOST;
        raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    ~RawTerminal()
    {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

class StdioChannel : public ByteChannel {
public:
    bool Read(std::string& into, int timeoutMs) override
    {
        // After end of input, Read keeps returning true without reading; InputEnded is how the
        // pump learns that input stopped.
        if (closed_) return true;
        pollfd waiting{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, timeoutMs);
        // An interrupted poll counts as a quiet timeout; any other error ends the channel.
        if (ready < 0) return errno == EINTR;
        if (ready == 0) return true;
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0) return errno == EINTR;
        // A read of 0 bytes means stdin reached end of file.
        if (count == 0) {
            closed_ = true;
            return true;
        }
        into.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    bool Write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    bool InputEnded() const override { return closed_; }

private:
    bool closed_ = false;
};

}  // namespace

int ServeStdio(std::shared_ptr<const SimulatedDevice> device, const std::string& command,
               const std::atomic<bool>& stop)
{
    RawTerminal raw(STDIN_FILENO);
    // Uses connection number 1, since stdio carries only one session.
    std::unique_ptr<CliSession> cli = MakeCliSession(device, 1);
    if (command.empty())
        cli->Start(LoginMode::Authenticated);
    else
        cli->RunCommand(command);
    StdioChannel channel;
    const PumpEnd end = PumpSession(*cli, channel, stop, device->seed);
    return end == PumpEnd::Dropped ? 1 : 0;
}

}  // namespace qm::fwsim
