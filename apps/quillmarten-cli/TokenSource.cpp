/*
 * Supplies the firewall token for a command-line login. CommandLineTokenSource returns a callable
 * that asks afresh on each call. It reads one line either from standard input or from the
 * controlling terminal, which it asks with echo off. Copies of the callable share one mutex, so
 * concurrent requests read one after another. A failure writes a reason to err and yields no
 * value.
 */
#include "TokenSource.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qm::cli {

namespace {

constexpr const char* kTerminalQuestion = "FortiGate token: ";

void DropLineEnd(std::string& line)
{
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// The controlling terminal, open for the question and the answer.
class Terminal {
public:
    // O_NOCTTY keeps this open from making /dev/tty the controlling terminal, and O_CLOEXEC keeps
    // child processes from inheriting it. Without a controlling terminal the open fails and Open()
    // is false.
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Open() const { return fd_ >= 0; }

    // Asks and reads one line with the echo off (restored afterwards); no value at the end
    // of input.
    std::optional<std::string> ReadSecretLine(const char* question)
    {
        Write(question);
        termios saved{};
        const bool haveModes = ::tcgetattr(fd_, &saved) == 0;
        if (haveModes) {
            termios quiet = saved;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(fd_, TCSAFLUSH, &quiet);
        }
        std::string line;
        bool ended = false;
        // Reading one byte at a time consumes nothing past the newline. A read interrupted by a
        // signal (EINTR) is retried.
        for (char c = 0;;) {
            const ssize_t n = ::read(fd_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (c == '\n') {
                ended = true;
                break;
            }
            line.push_back(c);
        }
        if (haveModes) ::tcsetattr(fd_, TCSAFLUSH, &saved);
        // End of input with nothing typed gives no value. A partial line cut off by end of input
        // is still returned.
        if (!ended && line.empty()) return std::nullopt;
        DropLineEnd(line);
        return line;
    }

private:
    void Write(const char* text)
    {
        // Loops over partial writes. On an error other than EINTR it stops silently, since the
        // prompt is only a courtesy.
        for (std::string_view rest(text); !rest.empty();) {
            const ssize_t n = ::write(fd_, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    int fd_;
};

}  // namespace

TokenProvider CommandLineTokenSource(bool fromStdin, std::ostream& err)
{
    // A reconnect asks again: every login wants a fresh token.
    auto lock = std::make_shared<std::mutex>();
    // err is captured by reference, so the stream must outlive the returned provider.
    return [fromStdin, &err, lock]() -> std::optional<std::string> {
        std::lock_guard guard(*lock);
        if (fromStdin) {
            std::string line;
            if (!std::getline(std::cin, line)) {
                err << "quillmarten-cli: the firewall asks for a token, but standard input has no more lines" << std::endl;
                return std::nullopt;
            }
            DropLineEnd(line);
            return line;
        }
        Terminal terminal;
        if (terminal.Open()) {
            // When the terminal read yields nothing, control falls through to the same error as
            // having no terminal.
            if (auto token = terminal.ReadSecretLine(kTerminalQuestion)) return token;
        }
        err << "quillmarten-cli: the firewall asks for a token: run from a terminal, or give it on standard input "
               "with --token-stdin"
            << std::endl;
        return std::nullopt;
    };
}

}  // namespace qm::cli
