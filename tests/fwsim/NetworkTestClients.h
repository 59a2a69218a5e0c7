/*
 * Two scripted clients that tests drive against the simulator's listening port. TelnetTestClient
 * connects over loopback TCP, reads with poll and recv, and passes each byte through a small state
 * machine. That machine strips Telnet commands from the text, answers option offers and sends a
 * terminal type when asked. Tests read the plain text with ReadUntil or ReadFor and the untouched
 * stream with Raw. SshTestClient wraps one libssh session: it connects in the constructor, logs in
 * by password or keyboard-interactive, and then either opens a shell and exchanges text with Send
 * and ReadUntil, or runs a single command with Exec.
 */
#pragma once
// Small scripted clients for the simulator's network tests: a Telnet client on a plain TCP
// socket that answers the option negotiation minimally, and an SSH client on libssh.

#include <arpa/inet.h>
#include <chrono>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::fwsim::testing {

using namespace std::chrono_literals;

class TelnetTestClient {
public:
    explicit TelnetTestClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<std::uint16_t>(port));
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Connected stays false when the socket or the connect fails; a socket result of -1 makes
        // connect fail too.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    }
    ~TelnetTestClient()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TelnetTestClient(const TelnetTestClient&) = delete;
    TelnetTestClient& operator=(const TelnetTestClient&) = delete;

    bool Connected() const { return connected_; }
    bool Closed() const { return closed_; }
    // Raw bytes seen, protocol included (to check the server's offers).
    const std::string& Raw() const { return raw_; }

    // MSG_NOSIGNAL keeps a write to a peer that has closed from raising SIGPIPE and ending the
    // test process; the result is ignored.
    void Send(std::string_view text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    // Ends lines with CR NUL, as Telnet clients do in the default mode.
    void Line(std::string_view text)
    {
        Send(text);
        // CR NUL is built as a two-byte view, since a plain literal would stop at the NUL.
        Send(std::string_view("\r\0", 2));
    }

    // Reads until the text shows up in the data, the peer closes or the time is up; returns
    // and consumes the data up to and including the text (everything when not found).
    std::string ReadUntil(std::string_view text, std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Polls in 50 ms slices, so the deadline is overrun by at most about one slice.
        while (data_.find(text) == std::string::npos && !closed_ && std::chrono::steady_clock::now() < deadline)
            Pump(50);
        const std::size_t at = data_.find(text);
        // When the text never arrives, everything buffered is returned, so callers can see what
        // came instead.
        const std::size_t end = at == std::string::npos ? data_.size() : at + text.size();
        std::string taken = data_.substr(0, end);
        data_.erase(0, end);
        return taken;
    }
    // Everything that arrives within the time.
    std::string ReadFor(std::chrono::milliseconds duration)
    {
        const auto deadline = std::chrono::steady_clock::now() + duration;
        while (!closed_ && std::chrono::steady_clock::now() < deadline) Pump(20);
        // Clearing after the move leaves data_ empty for the next read, whatever state the move
        // left it in.
        std::string taken = std::move(data_);
        data_.clear();
        return taken;
    }

private:
    // Telnet command bytes; 251 to 254 are WILL, WONT, DO and DONT in that order, which lets Feed
    // test them as one range.
    static constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                                   kSe = 240, kEcho = 1, kSga = 3, kTtype = 24;

    void Pump(int timeoutMs)
    {
        pollfd waiting{fd_, POLLIN, 0};
        // Nothing readable within the timeout, or a poll error, simply returns, and callers keep
        // looping until their own deadline.
        if (::poll(&waiting, 1, timeoutMs) <= 0) return;
        char buffer[65536];
        const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        // Zero means the peer closed in order and a negative count means an error; both end
        // reading.
        if (count <= 0) {
            closed_ = true;
            return;
        }
        // raw_ keeps the bytes before the commands are stripped, so tests can inspect what the
        // server offered.
        raw_.append(buffer, static_cast<std::size_t>(count));
        for (ssize_t i = 0; i < count; ++i) Feed(static_cast<unsigned char>(buffer[i]));
    }

    void Reply(unsigned char verb, unsigned char option)
    {
        const char answer[] = {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
        Send(std::string_view(answer, 3));
    }

    // Parses one byte at a time, so a command split across two reads is still handled: state 0 is
    // text, 1 follows IAC, 2 waits for the option of a WILL, WONT, DO or DONT, 3 collects a
    // subnegotiation and 4 follows IAC inside one.
    void Feed(unsigned char byte)
    {
        switch (state_) {
        case 0:
            if (byte == kIac) state_ = 1;
            else data_ += static_cast<char>(byte);
            return;
        case 1:
            // A doubled IAC stands for a single data byte 255.
            if (byte == kIac) {
                data_ += static_cast<char>(byte);
                state_ = 0;
            } else if (byte >= kWill && byte <= kDont) {
                verb_ = byte;
                state_ = 2;
            } else if (byte == kSb) {
                state_ = 3;
                subnegotiation_.clear();
            } else {
                // Any other two-byte command is dropped.
                state_ = 0;
            }
            return;
        case 2:
            // Accepts the server's offer to echo and to suppress go-ahead, and refuses every other
            // option it offers.
            if (verb_ == kWill) Reply(byte == kEcho || byte == kSga ? kDo : kDont, byte);
            // Agrees to send its terminal type and to suppress go-ahead and refuses other
            // requests; WONT and DONT get no reply.
            if (verb_ == kDo) Reply(byte == kTtype || byte == kSga ? kWill : kWont, byte);
            state_ = 0;
            return;
        case 3:
            if (byte == kIac) {
                state_ = 4;
                return;
            }
            subnegotiation_ += static_cast<char>(byte);
            return;
        case 4:
            state_ = 0;
            // A terminal-type SEND request is answered with IS "vt100"; any other subnegotiation
            // is ignored.
            if (byte == kSe && subnegotiation_ == std::string("\x18\x01", 2)) {
                sentTerminalType_ = true;
                Send(std::string("\xff\xfa\x18\x00vt100\xff\xf0", 11));
            }
            return;
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string raw_;
    std::string data_;
    std::string subnegotiation_;
    int state_ = 0;
    unsigned char verb_ = 0;

public:
    // Public so that a test can check whether the server asked for the terminal type.
    bool sentTerminalType_ = false;
};

// An SSH client session on libssh.
class SshTestClient {
public:
    explicit SshTestClient(int port)
    {
        session_ = ssh_new();
        const char* host = "127.0.0.1";
        ssh_options_set(session_, SSH_OPTIONS_HOST, host);
        // The port is passed by address, as ssh_options_set expects for SSH_OPTIONS_PORT.
        ssh_options_set(session_, SSH_OPTIONS_PORT, &port);
        ssh_options_set(session_, SSH_OPTIONS_USER, "admin");
        long timeout = 10;
        // A timeout in seconds for connecting and for libssh's blocking calls.
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);
        // Connects to loopback as user admin; Connected reports whether that worked.
        connected_ = ssh_connect(session_) == SSH_OK;
    }
    ~SshTestClient()
    {
        // The channel is closed and freed before the session it belongs to is disconnected.
        if (channel_ != nullptr) {
            ssh_channel_close(channel_);
            ssh_channel_free(channel_);
        }
        ssh_disconnect(session_);
        ssh_free(session_);
    }
    SshTestClient(const SshTestClient&) = delete;
    SshTestClient& operator=(const SshTestClient&) = delete;

    bool Connected() const { return connected_; }
    ssh_session Session() { return session_; }

    // SHA-256 of the server's host key.
    std::string HostKeyHash()
    {
        ssh_key key = nullptr;
        // Returns an empty string when the server key cannot be read.
        if (ssh_get_server_publickey(session_, &key) != SSH_OK) return {};
        unsigned char* hash = nullptr;
        size_t length = 0;
        std::string text;
        if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
            // Holds the raw 32-byte digest, not hexadecimal text.
            text.assign(reinterpret_cast<char*>(hash), length);
            ssh_clean_pubkey_hash(&hash);
        }
        ssh_key_free(key);
        return text;
    }

    bool LoginWithPassword(const char* password)
    {
        return ssh_userauth_password(session_, nullptr, password) == SSH_AUTH_SUCCESS;
    }
    bool LoginKeyboardInteractive(const char* password)
    {
        // Keyboard-interactive may ask over several rounds; every prompt of every round gets the
        // same password until the server stops asking.
        int rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
        while (rc == SSH_AUTH_INFO) {
            for (int i = 0; i < ssh_userauth_kbdint_getnprompts(session_); ++i)
                ssh_userauth_kbdint_setanswer(session_, static_cast<unsigned>(i), password);
            rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
        }
        return rc == SSH_AUTH_SUCCESS;
    }

    bool OpenShell()
    {
        channel_ = ssh_channel_new(session_);
        // Opens the session channel, asks for an 80 by 24 vt100 terminal, then starts the shell;
        // the first failure stops the chain.
        return ssh_channel_open_session(channel_) == SSH_OK &&
               ssh_channel_request_pty_size(channel_, "vt100", 80, 24) == SSH_OK &&
               ssh_channel_request_shell(channel_) == SSH_OK;
    }
    // Runs one command; returns its whole output.
    std::string Exec(const char* command)
    {
        // Each call opens a fresh channel on the same session.
        channel_ = ssh_channel_new(session_);
        if (ssh_channel_open_session(channel_) != SSH_OK || ssh_channel_request_exec(channel_, command) != SSH_OK)
            return {};
        std::string out;
        char buffer[65536];
        int count = 0;
        // Reads until end of output, an error, or 10 s with no data, since a read that times out
        // also returns 0.
        while ((count = ssh_channel_read_timeout(channel_, buffer, sizeof buffer, 0, 10000)) > 0)
            out.append(buffer, static_cast<std::size_t>(count));
        return out;
    }
    void Send(std::string_view text)
    {
        ssh_channel_write(channel_, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    std::string ReadUntil(std::string_view text, std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (data_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            char buffer[65536];
            const int count = ssh_channel_read_timeout(channel_, buffer, sizeof buffer, 0, 50);
            // An error, or no data with the channel at end of file, ends the wait before the
            // deadline.
            if (count < 0 || (count == 0 && ssh_channel_is_eof(channel_) != 0)) break;
            data_.append(buffer, static_cast<std::size_t>(count));
        }
        const std::size_t at = data_.find(text);
        const std::size_t end = at == std::string::npos ? data_.size() : at + text.size();
        std::string taken = data_.substr(0, end);
        data_.erase(0, end);
        return taken;
    }

private:
    ssh_session session_ = nullptr;
    ssh_channel channel_ = nullptr;
    bool connected_ = false;
    std::string data_;
};

}  // namespace qm::fwsim::testing
