/*
 * The constructor makes an Ed25519 host key, binds loopback port 0, reads back the port the system
 * chose, and starts an acceptor thread. That thread runs Serve, which accepts sessions one at a
 * time and gives each to ServeOne. ServeOne answers login, channel, pty and shell requests until a
 * shell is granted, then runs the test's script on an SshShell wrapping the channel. stopping_ is
 * shared with every SshShell, so scripts and reads end once the destructor sets it. Counters are
 * atomic and the terminal type sits under a mutex, because tests read them from their own thread.
 */
#pragma once
// A minimal SSH server on a free loopback port, built on libssh's server side: one host
// key made at start, password or keyboard-interactive login for one account, a pty and a
// shell whose behaviour the test supplies. Connections are served one after another.

#include <gtest/gtest.h>

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The message-based server calls are marked deprecated but stay the shortest way to a test server.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qm::testing {

class SshShell {
public:
    SshShell(ssh_channel channel, const std::atomic<bool>& stopping) : channel_(channel), stopping_(stopping) {}

    // True only when the whole text went out in this one call.
    bool Write(std::string_view text)
    {
        return ssh_channel_write(channel_, text.data(), static_cast<std::uint32_t>(text.size())) ==
               static_cast<int>(text.size());
    }
    // One line without its end, or nothing when the client went away or the server stops.
    std::optional<std::string> ReadLine()
    {
        for (;;) {
            // Any run of "\r" and "\n" counts as a single line end, so "a\r\n\r\nb" gives "a" then
            // "b", and blank lines are never returned.
            const auto end = pending_.find_first_of("\r\n");
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, pending_.find_first_not_of("\r\n", end));
                if (pending_.find_first_not_of("\r\n") == std::string::npos) pending_.clear();
                return line;
            }
            if (!Open()) return std::nullopt;
            char buffer[1024];
            // The 100 ms read timeout makes the loop recheck Open, and so stopping_, often; a read
            // of 0 bytes just loops again.
            const int got = ssh_channel_read_timeout(channel_, buffer, sizeof buffer, 0, 100);
            if (got < 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }
    bool Open() const
    {
        return !stopping_ && ssh_channel_is_open(channel_) && !ssh_channel_is_eof(channel_);
    }

private:
    ssh_channel channel_;
    // This refers to the server's flag, so an SshShell must not outlive its server; ServeOne keeps
    // it on its stack.
    const std::atomic<bool>& stopping_;
    std::string pending_;
};

enum class SshLoginMethod { Password, KeyboardInteractive };

class SshTestServer {
public:
    using ShellScript = std::function<void(SshShell&)>;

    SshTestServer(std::string user, std::string password, SshLoginMethod method, ShellScript script)
        : user_(std::move(user)), password_(std::move(password)), method_(method), script_(std::move(script))
    {
        ssh_key key = nullptr;
        // Failures during setup are only reported through ADD_FAILURE; construction carries on.
        if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) ADD_FAILURE() << "cannot make a host key";
        bind_ = ssh_bind_new();
        const char* address = "127.0.0.1";
        unsigned int port = 0;
        ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_BINDADDR, address);
        ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_BINDPORT, &port);
        ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_IMPORT_KEY, key);  // the bind takes the key
        if (ssh_bind_listen(bind_) != SSH_OK) ADD_FAILURE() << "cannot listen: " << ssh_get_error(bind_);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(ssh_bind_get_fd(bind_), reinterpret_cast<sockaddr*>(&bound), &length);
        port_ = ntohs(bound.sin_port);
        acceptor_ = std::thread([this] { Serve(); });
    }

    ~SshTestServer()
    {
        // stopping_ is set first so Serve returns, rather than looping, when shutdown makes the
        // blocked accept fail; join comes before ssh_bind_free because Serve still uses the bind.
        stopping_ = true;
        ::shutdown(ssh_bind_get_fd(bind_), SHUT_RDWR);
        acceptor_.join();
        ssh_bind_free(bind_);
    }

    SshTestServer(const SshTestServer&) = delete;
    SshTestServer& operator=(const SshTestServer&) = delete;

    int Port() const { return port_; }
    std::string TerminalType()
    {
        std::lock_guard lock(mutex_);
        return terminalType_;
    }
    int FailedLogins() const { return failedLogins_; }
    // Passwords the client sent, right or wrong.
    int PasswordsReceived() const { return passwordsReceived_; }

private:
    void Serve()
    {
        while (!stopping_) {
            ssh_session session = ssh_new();
            // A failed accept is skipped, and the loop ends only once the server is stopping.
            if (ssh_bind_accept(bind_, session) != SSH_OK) {
                ssh_free(session);
                if (stopping_) return;
                continue;
            }
            ServeOne(session);
            ssh_disconnect(session);
            ssh_free(session);
        }
    }

    void ServeOne(ssh_session session)
    {
        if (ssh_handle_key_exchange(session) != SSH_OK) return;
        ssh_channel channel = nullptr;
        bool authenticated = false;
        bool shell = false;
        // A channel is only opened after a successful login, and pty and shell requests are only
        // taken once a channel exists; every other message gets the default reply.
        while (!shell && !stopping_) {
            ssh_message message = ssh_message_get(session);
            if (message == nullptr) break;
            const int type = ssh_message_type(message);
            const int subtype = ssh_message_subtype(message);
            bool handled = false;
            if (type == SSH_REQUEST_AUTH) handled = HandleAuth(session, message, authenticated);
            else if (authenticated && type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION) {
                channel = ssh_message_channel_request_open_reply_accept(message);
                handled = channel != nullptr;
            } else if (channel != nullptr && type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_PTY) {
                RecordTerminalType(message);
                ssh_message_channel_request_reply_success(message);
                handled = true;
            } else if (channel != nullptr && type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_SHELL) {
                ssh_message_channel_request_reply_success(message);
                handled = shell = true;
            }
            if (!handled) ssh_message_reply_default(message);
            ssh_message_free(message);
        }
        if (shell) {
            SshShell io(channel, stopping_);
            script_(io);
            ssh_channel_send_eof(channel);
            ssh_channel_close(channel);
        }
        // The channel is freed even when no shell was granted.
        if (channel != nullptr) ssh_channel_free(channel);
    }

    bool HandleAuth(ssh_session session, ssh_message message, bool& authenticated)
    {
        const int subtype = ssh_message_subtype(message);
        // The method sent back with a rejection, so the client learns which method this server
        // takes.
        const int offered =
            method_ == SshLoginMethod::Password ? SSH_AUTH_METHOD_PASSWORD : SSH_AUTH_METHOD_INTERACTIVE;
        if (method_ == SshLoginMethod::Password && subtype == SSH_AUTH_METHOD_PASSWORD) {
            ++passwordsReceived_;
            if (Accepts(ssh_message_auth_user(message), ssh_message_auth_password(message))) {
                authenticated = true;
                ssh_message_auth_reply_success(message, 0);
                return true;
            }
            ++failedLogins_;
        }
        if (method_ == SshLoginMethod::KeyboardInteractive && subtype == SSH_AUTH_METHOD_INTERACTIVE) {
            // The first keyboard-interactive message only asks for prompts; the password comes
            // back in a later response message.
            if (!ssh_message_auth_kbdint_is_response(message)) {
                // The answer does not repeat the user name.
                const char* user = ssh_message_auth_user(message);
                interactiveUser_ = user != nullptr ? user : "";
                const char* prompts[] = {"Password: "};
                char echo[] = {0};
                // One prompt, not echoed, since the only echo flag is 0.
                ssh_message_auth_interactive_request(message, "", "", 1, prompts, echo);
                return true;
            }
            ++passwordsReceived_;
            const char* answer =
                ssh_userauth_kbdint_getnanswers(session) == 1 ? ssh_userauth_kbdint_getanswer(session, 0) : "";
            if (Accepts(interactiveUser_.c_str(), answer)) {
                authenticated = true;
                ssh_message_auth_reply_success(message, 0);
                return true;
            }
            ++failedLogins_;
        }
        // Wrong passwords and unoffered methods all end here. It returns true because this reply
        // is already sent, so ServeOne must not send another default reply.
        ssh_message_auth_set_methods(message, offered);
        ssh_message_reply_default(message);
        return true;
    }

    bool Accepts(const char* user, const char* password) const
    {
        // The null checks come first, because comparing a std::string with a null char pointer is
        // undefined.
        return user != nullptr && password != nullptr && user_ == user && password_ == password;
    }

    void RecordTerminalType(ssh_message message)
    {
        const char* term = ssh_message_channel_request_pty_term(message);
        std::lock_guard lock(mutex_);
        terminalType_ = term != nullptr ? term : "";
    }

    std::string user_;
    std::string password_;
    SshLoginMethod method_;
    ShellScript script_;
    ssh_bind bind_ = nullptr;
    int port_ = 0;
    // Set by the first keyboard-interactive message and read when the answer arrives, both on the
    // acceptor thread.
    std::string interactiveUser_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> failedLogins_{0};
    std::atomic<int> passwordsReceived_{0};
    // Guards terminalType_, which the acceptor thread writes and the test thread reads.
    std::mutex mutex_;
    std::string terminalType_;
    std::thread acceptor_;
};

}  // namespace qm::testing

#pragma GCC diagnostic pop
