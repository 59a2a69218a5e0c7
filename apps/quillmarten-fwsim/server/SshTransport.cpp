/*
 * Runs SSH connections for the simulator on libssh's blocking message API. SshEndpoint owns an
 * ssh_bind holding a host key, which EnsureHostKeyFile generates on first use. Serve takes one
 * accepted socket through key exchange, the password or keyboard-interactive login in
 * Authenticate, and the channel setup in OpenChannel. It then hands a CLI session and an
 * SshChannel to PumpSession. When the pump ends, Serve either cuts the TCP connection or closes
 * the channel and briefly waits for the client to end the session, noting each outcome in the
 * device's transcript.
 */
#include "server/SshTransport.h"

#include <chrono>
#include <cstdlib>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>

#include "server/CliFactory.h"
#include "server/SessionPump.h"
#include "support/HarrowUtils.h"

namespace qm::fwsim {
namespace {

// Failed attempts allowed per connection; "none" probes do not count toward it.
constexpr int kAuthAttempts = 6;
// Applied as the session's libssh timeout before key exchange.
constexpr int kSetupTimeoutSeconds = 30;
constexpr int kCloseWaitMs = 2000;
// Status bits meaning the session is over, tested while waiting for the client to close.
constexpr int kSessionEnd = SSH_CLOSED | SSH_CLOSED_ERROR;

struct SessionCloser {
    void operator()(ssh_session session) const
    {
        // Disconnects before freeing, so the peer gets an orderly SSH disconnect rather than a
        // bare close.
        ssh_disconnect(session);
        ssh_free(session);
    }
};
using SessionHandle = std::unique_ptr<ssh_session_struct, SessionCloser>;

struct MessageFree {
    void operator()(ssh_message message) const { ssh_message_free(message); }
};
using MessageHandle = std::unique_ptr<ssh_message_struct, MessageFree>;

struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using KeyHandle = std::unique_ptr<ssh_key_struct, KeyFree>;

ssh_bind AsBind(void* bind)
{
    // Recovers the ssh_bind from the untyped member that the header declares.
    return static_cast<ssh_bind>(bind);
}

// libssh's global initialisation, once per process.
void InitLibssh()
{
    static std::once_flag once;
    // call_once runs ssh_init exactly once, even when several threads arrive at the first call
    // together.
    std::call_once(once, [] { ssh_init(); });
}

class SshChannel : public ByteChannel {
public:
    explicit SshChannel(ssh_channel channel) : channel_(channel) {}
    // Returns false only when the channel is closed or libssh reports an error. True with nothing
    // appended means a timeout or ended input. After EOF it keeps returning true without polling
    // until the channel closes, and InputEnded tells the pump that no more input will come.
    bool Read(std::string& into, int timeoutMs) override
    {
        if (ssh_channel_is_closed(channel_) != 0) return false;
        if (inputEnded_) return true;
        const int available = ssh_channel_poll_timeout(channel_, timeoutMs, 0);
        if (available == SSH_ERROR) return false;
        if (available == SSH_EOF) {
            inputEnded_ = true;
            return ssh_channel_is_closed(channel_) == 0;
        }
        // No data arrived in time: the channel counts as alive while it is still open.
        if (available == 0) return ssh_channel_is_open(channel_) != 0;
        char buffer[4096];
        // A nonblocking read is used because the poll has just reported data waiting; each call
        // takes at most 4096 bytes.
        const int count = ssh_channel_read_nonblocking(channel_, buffer, sizeof buffer, 0);
        if (count < 0) return false;
        into.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    bool Write(std::string_view bytes) override
    {
        // ssh_channel_write may take fewer bytes than offered, so the loop resends the remainder;
        // any non-positive result fails the whole write.
        while (!bytes.empty()) {
            const int written = ssh_channel_write(channel_, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            if (written == SSH_ERROR || written <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    bool InputEnded() const override { return inputEnded_; }

private:
    ssh_channel channel_;
    bool inputEnded_ = false;
};

// The message API is the simple one for a blocking server; its password getter is marked
// deprecated in favour of callbacks.
const char* PasswordOf(ssh_message message)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return ssh_message_auth_password(message);
#pragma GCC diagnostic pop
}

bool PasswordMatches(const SimulatedDevice& device, std::string_view user, const char* password)
{
    // Both the user name and the password must match the unit's single account; a null password
    // never matches.
    return password != nullptr && user == device.accounts.user && device.accounts.password == password;
}

// Authenticates the client; true once a password (typed either way) was right.
bool Authenticate(ssh_session session, const SimulatedDevice& device, int connection)
{
    // Kept across messages: a message whose user name is null or empty reuses the last name seen.
    std::string user;
    int failures = 0;
    while (failures < kAuthAttempts) {
        MessageHandle message(ssh_message_get(session));
        if (!message) return false;
        // Non-auth requests that arrive before login get libssh's default refusal and do not count
        // as failures.
        if (ssh_message_type(message.get()) != SSH_REQUEST_AUTH) {
            ssh_message_reply_default(message.get());
            continue;
        }
        if (const char* name = ssh_message_auth_user(message.get()); name != nullptr && *name != '\0') user = name;
        bool granted = false;
        switch (ssh_message_subtype(message.get())) {
        case SSH_AUTH_METHOD_PASSWORD:
            granted = PasswordMatches(device, user, PasswordOf(message.get()));
            // Logged as Secret so the transcript masks it; the attempt is recorded whether or not
            // it matched.
            device.transcript->Record(connection, "ssh password", "", CommandImpact::Secret);
            break;
        case SSH_AUTH_METHOD_INTERACTIVE:
            // The first interactive request gets one non-echoed "Password: " prompt. The client's
            // answers arrive in a later message, which takes the response branch.
            if (ssh_message_auth_kbdint_is_response(message.get()) == 0) {
                const char* prompts[] = {"Password: "};
                char echo[] = {0};
                ssh_message_auth_interactive_request(message.get(), "", "", 1, prompts, echo);
                continue;
            }
            // Exactly one answer is required, matching the single prompt sent.
            granted = ssh_userauth_kbdint_getnanswers(session) == 1 &&
                      PasswordMatches(device, user, ssh_userauth_kbdint_getanswer(session, 0));
            device.transcript->Record(connection, "ssh keyboard-interactive", "", CommandImpact::Secret);
            break;
        default:
            break;
        }
        if (granted) {
            ssh_message_auth_reply_success(message.get(), 0);
            device.transcript->Note(connection, "ssh login " + user);
            return true;
        }
        // Clients use "none" to ask which methods exist, so it is answered without spending an
        // attempt. For example, "none" followed by six wrong passwords ends the loop after the
        // sixth password.
        if (ssh_message_subtype(message.get()) != SSH_AUTH_METHOD_NONE) ++failures;
        // The default reply is a failure that lists password and keyboard-interactive as the
        // methods to try.
        ssh_message_auth_set_methods(message.get(), SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE);
        ssh_message_reply_default(message.get());
    }
    return false;
}

struct ChannelRequest {
    ssh_channel channel = nullptr;
    bool exec = false;
    std::string command;
};

// Opens the session channel and waits for its shell or exec request (a pty comes first).
bool OpenChannel(ssh_session session, ChannelRequest& request)
{
    // Loops over messages until a shell or exec request arrives. Only the first session
    // channel-open is accepted, and channel requests made before it are refused by default.
    // Returns false when the connection ends or accepting the channel fails. The channel left in
    // request is freed by Serve.
    while (true) {
        MessageHandle message(ssh_message_get(session));
        if (!message) return false;
        const int type = ssh_message_type(message.get());
        const int subtype = ssh_message_subtype(message.get());
        if (type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION && request.channel == nullptr) {
            request.channel = ssh_message_channel_request_open_reply_accept(message.get());
            if (request.channel == nullptr) return false;
            continue;
        }
        if (type == SSH_REQUEST_CHANNEL && request.channel != nullptr) {
            // pty, env and window-change requests are acknowledged but not acted on here, so
            // clients that send them can proceed.
            if (subtype == SSH_CHANNEL_REQUEST_PTY || subtype == SSH_CHANNEL_REQUEST_ENV ||
                subtype == SSH_CHANNEL_REQUEST_WINDOW_CHANGE) {
                ssh_message_channel_request_reply_success(message.get());
                continue;
            }
            if (subtype == SSH_CHANNEL_REQUEST_SHELL) {
                ssh_message_channel_request_reply_success(message.get());
                return true;
            }
            if (subtype == SSH_CHANNEL_REQUEST_EXEC) {
                const char* command = ssh_message_channel_request_command(message.get());
                request.exec = true;
                // A null command becomes an empty string.
                request.command = command != nullptr ? command : "";
                ssh_message_channel_request_reply_success(message.get());
                return true;
            }
        }
        ssh_message_reply_default(message.get());
    }
}

}  // namespace

std::filesystem::path DefaultHostKeyPath()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the working directory, giving
    // ./.quillmarten-fwsim/ssh_host_ed25519_key.
    const std::filesystem::path base = home != nullptr && *home != '\0' ? home : ".";
    return base / ".quillmarten-fwsim" / "ssh_host_ed25519_key";
}

bool EnsureHostKeyFile(const std::filesystem::path& path, std::string& error)
{
    InitLibssh();
    std::error_code exists;
    // An existing file is accepted without being read; a bad file only fails later, when
    // SshEndpoint imports it. An error in the existence check counts as a missing file.
    if (std::filesystem::exists(path, exists)) return true;
    if (path.has_parent_path()) {
        std::error_code created;
        std::filesystem::create_directories(path.parent_path(), created);
        if (created) {
            error = "cannot create " + path.parent_path().string() + ": " + created.message();
            return false;
        }
    }
    ssh_key generated = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &generated) != SSH_OK) {
        error = "cannot generate an ed25519 host key";
        return false;
    }
    KeyHandle key(generated);
    // With no passphrase the key is written unencrypted. chmod then limits it to the owner, and
    // the chmod result is not checked.
    if (ssh_pki_export_privkey_file(key.get(), nullptr, nullptr, nullptr, path.c_str()) != SSH_OK) {
        error = "cannot write the host key to " + path.string();
        return false;
    }
    ::chmod(path.c_str(), 0600);
    return true;
}

SshEndpoint::SshEndpoint(const std::filesystem::path& hostKeyPath, std::string& error)
{
    // Every failure returns with bind_ still null, which is what Valid reports.
    if (!EnsureHostKeyFile(hostKeyPath, error)) return;
    ssh_key imported = nullptr;
    if (ssh_pki_import_privkey_file(hostKeyPath.c_str(), nullptr, nullptr, nullptr, &imported) != SSH_OK) {
        error = "cannot read the host key " + hostKeyPath.string();
        return;
    }
    ssh_bind bind = ssh_bind_new();
    if (bind == nullptr) {
        ssh_key_free(imported);
        error = "cannot create the SSH listener";
        return;
    }
    // The bind owns the imported key from here on.
    if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, imported) != SSH_OK) {
        ssh_key_free(imported);
        ssh_bind_free(bind);
        error = "cannot use the host key " + hostKeyPath.string();
        return;
    }
    bind_ = bind;
}

SshEndpoint::~SshEndpoint()
{
    if (bind_ != nullptr) ssh_bind_free(AsBind(bind_));
}

void SshEndpoint::Serve(FileDescriptor socket, std::shared_ptr<const SimulatedDevice> device, int connection,
                        const std::atomic<bool>& stop)
{
    // The session is created before the socket is released, so if ssh_new fails, FileDescriptor
    // still closes the socket.
    SessionHandle session(ssh_new());
    if (!session) return;
    const int fd = socket.Release();  // the session owns it now and closes it
    if (ssh_bind_accept_fd(AsBind(bind_), session.get(), fd) != SSH_OK) {
        WriteDebug(LOG_GENERAL, "fwsim ssh accept: %s", ssh_get_error(AsBind(bind_)));
        return;
    }
    // libssh reads this option as a long holding seconds.
    long timeout = kSetupTimeoutSeconds;
    ssh_options_set(session.get(), SSH_OPTIONS_TIMEOUT, &timeout);
    ssh_set_auth_methods(session.get(), SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE);
    if (ssh_handle_key_exchange(session.get()) != SSH_OK) {
        device->transcript->Note(connection, std::string("ssh key exchange failed: ") + ssh_get_error(session.get()));
        return;
    }
    if (!Authenticate(session.get(), *device, connection)) {
        device->transcript->Note(connection, "ssh authentication failed");
        return;
    }
    ChannelRequest request;
    if (!OpenChannel(session.get(), request)) return;
    std::unique_ptr<CliSession> cli = MakeCliSession(device, connection);
    if (request.exec)
        cli->RunCommand(request.command);
    else
        cli->Start(LoginMode::Authenticated);
    SshChannel channel(request.channel);
    // The seed passed to the pump mixes the device seed with the connection number, so each
    // connection gets its own value; for example, seed 1 and connection 2 give 7921.
    const PumpEnd end = PumpSession(*cli, channel, stop, device->seed * 7919U + static_cast<unsigned>(connection));
    // Indexed by the PumpEnd value, so the order of these names has to follow that enumeration's
    // order.
    static constexpr const char* kEndNames[] = {"peer closed", "finished", "dropped", "stopped"};
    device->transcript->Note(connection, std::string("session end: ") + kEndNames[static_cast<int>(end)]);
    if (end == PumpEnd::Dropped) {
        // Gone without a goodbye, as when a unit's connection breaks mid-listing.
        ::shutdown(ssh_get_fd(session.get()), SHUT_RDWR);
        device->transcript->Note(connection, "connection dropped");
        return;
    }
    // If the peer already closed, there is nothing to send. Otherwise an exec channel gets exit
    // status 0, then EOF and close.
    if (end != PumpEnd::PeerClosed) {
        if (request.exec) ssh_channel_request_send_exit_status(request.channel, 0);
        ssh_channel_send_eof(request.channel);
        ssh_channel_close(request.channel);
        // The client takes the last output and then ends the session itself.
        ssh_event event = ssh_event_new();
        if (event != nullptr) {
            ssh_event_add_session(event, session.get());
            // Polls in 50 ms steps for up to kCloseWaitMs, that is at most 40 polls of 2000 ms in
            // total, until the session status shows it closed.
            for (int waited = 0; waited < kCloseWaitMs && (ssh_get_status(session.get()) & kSessionEnd) == 0;
                 waited += 50)
                if (ssh_event_dopoll(event, 50) == SSH_ERROR) break;
            ssh_event_remove_session(event, session.get());
            ssh_event_free(event);
        }
    }
    // The channel is freed only after the wait, because the client may still be draining it during
    // the poll loop.
    ssh_channel_free(request.channel);
    device->transcript->Note(connection, "ssh closed");
}

}  // namespace qm::fwsim
