#include "SecretInput.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace qm::cli {

namespace {

// Turns the terminal's echo off for as long as it lives.
class EchoOff {
public:
    EchoOff() : active_(::tcgetattr(STDIN_FILENO, &saved_) == 0)
    {
        if (!active_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;  // the line end still shows, so the next output starts afresh
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_;
};

}  // namespace

std::optional<std::string> ReadSecretLine(std::istream& in, std::ostream& err, std::string_view prompt)
{
    std::optional<EchoOff> echoOff;
    if (&in == &std::cin && ::isatty(STDIN_FILENO) == 1) {
        err << prompt << std::flush;
        echoOff.emplace();
    }
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace qm::cli
