/*
 * Opens an interactive SSH shell with libssh and serves it as a TerminalTransport.
 * OpenSshTransport sets the session's options and connects under a SetupWatch that lets an abort
 * shut the socket during the blocking set-up. It then checks the host key against the program's
 * own known-hosts file, authenticates with none, password and then keyboard-interactive, and opens
 * a shell channel with a pty. Each blocking step's libssh timeout is cut to what remains of the
 * deadline. The resulting SshTransport owns the watch, session and channel, and one mutex
 * serialises its libssh calls. Receive waits on the socket outside that lock, and a wake signal
 * can break the wait.
 */
#include "acquisition/SshTransport.h"

#include "acquisition/KnownHosts.h"
#include "support/HarrowUtils.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace qm {

namespace {

// Large reads keep the per-byte cost of a long listing down to the decryption itself.
constexpr std::size_t kReadSize = 256 * 1024;
// Bounds a send the peer does not take (its window stays closed).
constexpr long kSendTimeoutSeconds = 30;
constexpr int kPtyColumns = 80;
constexpr int kPtyRows = 24;
// Keyboard-interactive rounds before giving up on a server that keeps asking.
constexpr int kMaxInteractiveRounds = 8;

// The deleters let unique_ptr free libssh handles with libssh's own free functions.
struct SessionDeleter {
    void operator()(ssh_session session) const { ssh_free(session); }
};
struct ChannelDeleter {
    void operator()(ssh_channel channel) const { ssh_channel_free(channel); }
};
struct KeyDeleter {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using SessionHandle = std::unique_ptr<std::remove_pointer_t<ssh_session>, SessionDeleter>;
using ChannelHandle = std::unique_ptr<std::remove_pointer_t<ssh_channel>, ChannelDeleter>;
using KeyHandle = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyDeleter>;

// What libssh tells while it connects: as soon as its socket exists, the abort watches it,
// so that an abort shuts it down under the blocking steps of the set-up. Lives as long as
// the session, which keeps a pointer to it.
struct SetupWatch {
    // A null abort makes OnStatus do nothing and Raised always false.
    explicit SetupWatch(TerminalConnectAbort* abortToWatch) : abort(abortToWatch)
    {
        // ssh_callbacks_init fills in the struct's size, which libssh checks; every callback not
        // set here stays null.
        ssh_callbacks_init(&callbacks);
        callbacks.userdata = this;
        callbacks.connect_status_function = &SetupWatch::OnStatus;
    }
    ~SetupWatch() { Stop(); }
    SetupWatch(const SetupWatch&) = delete;
    SetupWatch& operator=(const SetupWatch&) = delete;

    // Called on the connecting thread, from inside ssh_connect.
    static void OnStatus(void* userdata, float /*status*/)
    {
        auto* watch = static_cast<SetupWatch*>(userdata);
        // watching keeps Watch to a single call per set-up; session is filled in before the
        // callbacks are installed.
        if (watch->abort == nullptr || watch->watching || watch->session == nullptr) return;
        const socket_t fd = ssh_get_fd(watch->session);
        // Status reports can come before the socket exists; the watch starts at the first report
        // that finds one.
        if (fd == SSH_INVALID_SOCKET) return;
        watch->abort->Watch(fd);
        watch->watching = true;
    }
    void Stop()
    {
        // Unwatch is called only when Watch was.
        if (watching) abort->Unwatch();
        watching = false;
        // Clearing abort makes a later Stop, such as the one in the destructor, do nothing, and
        // makes Raised false from now on.
        abort = nullptr;
    }
    bool Raised() const { return abort != nullptr && abort->Raised(); }

    // The session points at this struct, so the watch must outlive the session.
    ssh_callbacks_struct callbacks{};
    TerminalConnectAbort* abort;
    ssh_session session = nullptr;
    bool watching = false;
};

class SshTransport final : public TerminalTransport {
public:
    // The descriptor is read once here; Abort uses it without taking the lock.
    SshTransport(std::unique_ptr<SetupWatch> setup, SessionHandle session, ChannelHandle channel)
        : setup_(std::move(setup)), session_(std::move(session)), channel_(std::move(channel)),
          fd_(ssh_get_fd(session_.get())),
          readBuffer_(kReadSize)
    {
    }

    ~SshTransport() override
    {
        // The channel belongs to the session; free it first.
        channel_.reset();
        // The session goes before setup_ is destroyed, since it still points at setup_'s
        // callbacks.
        session_.reset();
    }

    // Drains under the lock and, when nothing came, waits for the socket or a wake outside it, so
    // Send and Close can run meanwhile; Readable loops back to drain.
    TerminalReceiveOutcome Receive(std::string& data) override
    {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (closed_) return TerminalReceiveOutcome::Closed;
                Drain(data);
                if (!data.empty()) return TerminalReceiveOutcome::Data;
                // Drain may have marked the transport closed (end of file) with no data; with
                // data, Data comes first and Closed on the next call.
                if (closed_) return TerminalReceiveOutcome::Closed;
            }
            switch (WaitReadable(fd_, wake_)) {
            case TerminalWaitOutcome::Woken:
                // Cleared so that the next wait blocks again.
                wake_.Clear();
                return TerminalReceiveOutcome::Woken;
            case TerminalWaitOutcome::Failed: {
                std::lock_guard lock(mutex_);
                MarkClosed(ResetError());
                return TerminalReceiveOutcome::Closed;
            }
            case TerminalWaitOutcome::Readable:
                break;
            }
        }
    }

    TerminalError ClosedError() const override
    {
        std::lock_guard lock(mutex_);
        return closedError_;
    }

    // Writes in pieces of at most 1 MiB and advances by what libssh took: 3 MiB of text takes at
    // least three writes.
    TerminalStatus Send(std::string_view text) override
    {
        std::lock_guard lock(mutex_);
        // After Abort the socket is shut down, so nothing is attempted.
        if (closed_ || aborted_) return NotConnectedError();
        while (!text.empty()) {
            const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 1u << 20));
            const int written = ssh_channel_write(channel_.get(), text.data(), piece);
            if (written <= 0) {
                statusValue_ = ssh_get_error_code(session_.get());
                WriteDebug(LOG_DETAIL, "SSH send failed: %s", ssh_get_error(session_.get()));
                return ResetError();
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        // Writing lets libssh read the socket too; bytes it took into the channel would not
        // make the socket readable again, so the reader must look at the channel afresh.
        wake_.Raise();
        return TerminalSuccess();
    }

    void Wake() override { wake_.Raise(); }

    void Abort() override
    {
        // Takes no lock, so it works even while Send holds the mutex inside a blocking write; the
        // shutdown ends the socket for Receive's wait and for libssh alike.
        aborted_ = true;
        ::shutdown(fd_, SHUT_RDWR);
    }

    void Close() override
    {
        std::lock_guard lock(mutex_);
        // When aborted or already disconnected, Close only marks the transport closed; the
        // destructor frees what is left.
        if (!aborted_ && ssh_is_connected(session_.get())) {
            // Polite but without waiting: whatever the socket takes now is all the peer gets.
            ssh_set_blocking(session_.get(), 0);
            ssh_channel_close(channel_.get());
            // Freed before ssh_disconnect, which releases the session's channels itself.
            channel_.reset();
            ssh_disconnect(session_.get());
        }
        // From now on Receive reports Closed and Send refuses.
        closed_ = true;
    }

    int StatusValue() const override
    {
        std::lock_guard lock(mutex_);
        return statusValue_;
    }

private:
    // Moves everything the channel holds now into data, up to about kReadSize; lock held.
    void Drain(std::string& data)
    {
        // Reads the stdout stream first and the stderr stream only when stdout gave nothing; both
        // go into data as one stream.
        while (data.size() < kReadSize) {
            int got = ssh_channel_read_nonblocking(channel_.get(), readBuffer_.data(),
                                                   static_cast<std::uint32_t>(readBuffer_.size()), 0);
            if (got == 0)
                got = ssh_channel_read_nonblocking(channel_.get(), readBuffer_.data(),
                                                   static_cast<std::uint32_t>(readBuffer_.size()), 1);
            if (got > 0) {
                data.append(readBuffer_.data(), static_cast<std::size_t>(got));
                continue;
            }
            // The stderr read may have pulled stdout bytes off the socket into the channel;
            // left there, the socket would not wake the reader for them.
            if (got == 0 && ssh_channel_poll(channel_.get(), 0) > 0) continue;
            // A read error after Abort is reported as not connected rather than a reset.
            if (got < 0) {
                statusValue_ = ssh_get_error_code(session_.get());
                MarkClosed(aborted_ ? NotConnectedError() : ResetError());
            } else if (ssh_channel_is_eof(channel_.get()) || ssh_channel_is_closed(channel_.get()) ||
                       !ssh_is_connected(session_.get())) {
                MarkClosed(ResetError());
            }
            return;
        }
    }

    void MarkClosed(TerminalError error)
    {
        // The first error is kept; later failures do not replace it.
        if (closed_) return;
        closed_ = true;
        closedError_ = std::move(error);
    }

    // Guards the libssh session and channel, which are not thread-safe, and the values below.
    mutable std::mutex mutex_;
    std::unique_ptr<SetupWatch> setup_;  // the session keeps a pointer to its callbacks
    SessionHandle session_;
    ChannelHandle channel_;
    const int fd_;
    std::vector<char> readBuffer_;
    TerminalWakeSignal wake_;
    std::atomic<bool> aborted_{false};
    bool closed_ = false;
    TerminalError closedError_ = ResetError();
    int statusValue_ = 0;
};

// Lets each blocking libssh step run until the overall deadline, at least a second.
void LimitStep(ssh_session session, TerminalClock::time_point deadline)
{
    // Rounds the remaining milliseconds up to whole seconds, at least 1: 2500 ms gives (2500 +
    // 999) / 1000 = 3, and a deadline already past gives 1.
    long seconds = std::max<long>(1, (MillisecondsUntil(deadline) + 999) / 1000);
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &seconds);
}

TerminalError FailureAt(ssh_session session, TerminalClock::time_point deadline, const char* step)
{
    WriteDebug(LOG_GENERAL, "SSH %s failed: %s", step, ssh_get_error(session));
    // A failure at or after the deadline is reported as a timeout, any earlier one as a reset.
    return TerminalClock::now() >= deadline ? TimeoutError() : ResetError();
}

TerminalResult<HostKey> ServerHostKey(ssh_session session)
{
    ssh_key rawKey = nullptr;
    // The server's key is read as its type name and its SHA-256 fingerprint in libssh's printed
    // form.
    if (ssh_get_server_publickey(session, &rawKey) != SSH_OK) return ResetError();
    KeyHandle key(rawKey);
    unsigned char* hash = nullptr;
    std::size_t hashLength = 0;
    if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) != 0) return ResetError();
    char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    // The hash is freed before the fingerprint is checked, so it is released on both ways out.
    ssh_clean_pubkey_hash(&hash);
    if (fingerprint == nullptr) return ResetError();
    // The fingerprint is copied into the HostKey before libssh's string is freed.
    HostKey result{ssh_key_type_to_char(ssh_key_type(key.get())), fingerprint};
    ssh_string_free_char(fingerprint);
    return result;
}

TerminalStatus VerifyHostKey(ssh_session session, const SshConnectRequest& request)
{
    auto offered = ServerHostKey(session);
    if (!offered) return offered.Error();
    const HostKey& key = offered.Value();
    const std::string name = KnownHosts::EntryName(request.host, request.port);
    // The known-hosts file is read afresh on each connection.
    KnownHosts knownHosts(request.knownHostsFile);
    const auto check = knownHosts.Check(request.host, request.port, key);
    switch (check.verdict) {
    case HostKeyVerdict::Match:
        WriteDebug(LOG_DETAIL, "SSH host key of %s matches: %s %s", name.c_str(), key.type.c_str(),
                   key.fingerprint.c_str());
        return TerminalSuccess();
    case HostKeyVerdict::Unknown: {
        // Trust on first use stands only on the record: a key that cannot be kept is not trusted.
        const KnownHostsChange recorded = knownHosts.Remember(request.host, request.port, key);
        if (recorded) {
            WriteDebug(LOG_GENERAL, "SSH host key of %s recorded on first connection: %s %s", name.c_str(),
                       key.type.c_str(), key.fingerprint.c_str());
            return TerminalSuccess();
        }
        const std::string text = "The SSH host key of " + name + " (" + key.type + " " + key.fingerprint +
                                 ") could not be recorded, so the connection was refused: a first connection is "
                                 "trusted only once its key is on record. " +
                                 recorded.error;
        WriteDebug(LOG_GENERAL, "%s", text.c_str());
        return TerminalError{TerminalErrorCode::KnownHostsFailed, text};
    }
    case HostKeyVerdict::Unreadable: {
        const std::string text = KnownHostsUnreadableText(knownHosts.File(), check.problem);
        WriteDebug(LOG_GENERAL, "%s", text.c_str());
        return TerminalError{TerminalErrorCode::KnownHostsFailed, text};
    }
    case HostKeyVerdict::Changed:
        break;
    }
    // Only Changed reaches this point: the connection is refused with the forget command for the
    // entry's name.
    const std::string text = HostKeyChangedText(request.host, request.port, key.type, key.fingerprint);
    WriteDebug(LOG_GENERAL, "%s (recorded: %s %s)", text.c_str(), check.recorded.type.c_str(),
               check.recorded.fingerprint.c_str());
    return TerminalError{TerminalErrorCode::HostKeyRefused, text};
}

int AnswerInteractive(ssh_session session, const SshConnectRequest& request)
{
    // The first call with no name or submethods starts the exchange; SSH_AUTH_INFO means there are
    // prompts to answer.
    int outcome = ssh_userauth_kbdint(session, nullptr, nullptr);
    // After 8 rounds a server still asking gets SSH_AUTH_INFO back, which Authenticate counts as
    // neither success nor error, so it ends in refusal.
    for (int round = 0; outcome == SSH_AUTH_INFO && round < kMaxInteractiveRounds; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        for (int index = 0; index < prompts; ++index) {
            char echo = 0;
            ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(index), &echo);
            // A prompt shown as typed asks for the name; a hidden one for the password.
            const std::string& answer = echo != 0 ? request.login : request.password;
            ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(index), answer.c_str());
        }
        outcome = ssh_userauth_kbdint(session, nullptr, nullptr);
    }
    return outcome;
}

TerminalStatus Authenticate(ssh_session session, const SshConnectRequest& request, TerminalClock::time_point deadline)
{
    LimitStep(session, deadline);
    // Some units accept the none method; SSH_AUTH_DENIED or SSH_AUTH_PARTIAL moves on to the
    // methods the server lists.
    int outcome = ssh_userauth_none(session, nullptr);
    if (outcome == SSH_AUTH_SUCCESS) return TerminalSuccess();
    if (outcome == SSH_AUTH_ERROR) return FailureAt(session, deadline, "authentication");
    const int methods = ssh_userauth_list(session, nullptr);
    if ((methods & SSH_AUTH_METHOD_PASSWORD) != 0) {
        LimitStep(session, deadline);
        outcome = ssh_userauth_password(session, nullptr, request.password.c_str());
        if (outcome == SSH_AUTH_SUCCESS) return TerminalSuccess();
        if (outcome == SSH_AUTH_ERROR) return FailureAt(session, deadline, "password authentication");
    }
    if ((methods & SSH_AUTH_METHOD_INTERACTIVE) != 0) {
        LimitStep(session, deadline);
        outcome = AnswerInteractive(session, request);
        if (outcome == SSH_AUTH_SUCCESS) return TerminalSuccess();
        if (outcome == SSH_AUTH_ERROR) return FailureAt(session, deadline, "keyboard-interactive authentication");
    }
    // The password itself is never logged, only kMaskedSecret.
    WriteDebug(LOG_GENERAL, "SSH authentication of %s at %s refused (password %s)", request.login.c_str(),
               request.host.c_str(), kMaskedSecret);
    return TerminalError{TerminalErrorCode::Authentication, kTerminalAuthenticationText};
}

TerminalResult<ChannelHandle> OpenShell(ssh_session session, const SshConnectRequest& request,
                                        TerminalClock::time_point deadline)
{
    LimitStep(session, deadline);
    // On any failure below, ChannelHandle frees the channel.
    ChannelHandle channel(ssh_channel_new(session));
    if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK)
        return FailureAt(session, deadline, "session channel");
    if (ssh_channel_request_pty_size(channel.get(), request.terminalType.c_str(), kPtyColumns, kPtyRows) != SSH_OK)
        return FailureAt(session, deadline, "pty request");
    if (ssh_channel_request_shell(channel.get()) != SSH_OK) return FailureAt(session, deadline, "shell request");
    return channel;
}

}  // namespace

std::string HostKeyChangedText(const std::string& host, std::int32_t port, const std::string& offeredType,
                               const std::string& offeredFingerprint)
{
    const std::string name = KnownHosts::EntryName(host, port);
    return "The SSH host key of " + name + " has changed; the connection was refused. The host now offers the " +
           offeredType + " key " + offeredFingerprint +
           ". If this change is expected, accept the new key with: quillmarten-cli known-hosts forget " + name;
}

std::string SshLibraryVersion()
{
    // Keeps the version text up to the first '/'; without one, npos keeps the whole string.
    const std::string full = ssh_version(0);
    return full.substr(0, full.find('/'));
}

TerminalResult<std::unique_ptr<TerminalTransport>> OpenSshTransport(const SshConnectRequest& request,
                                                                    TerminalClock::time_point deadline,
                                                                    TerminalConnectAbort* abort)
{
    // An abort raised already stops before any session is made.
    if (abort != nullptr && abort->Raised()) return AbortedError();
    // Made before the session, so that it outlives it on every way out.
    auto watch = std::make_unique<SetupWatch>(abort);
    SessionHandle session(ssh_new());
    if (!session) return TerminalError{TerminalErrorCode::Other, "Cannot create an SSH session."};
    ssh_session raw = session.get();
    const int verbosity = SSH_LOG_NOLOG;
    const bool processConfig = false;
    const unsigned int port = static_cast<unsigned int>(request.port);
    // Neither the user's ssh configuration nor OpenSSH's known_hosts files steer this
    // connection; host keys are checked against our own file.
    ssh_options_set(raw, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(raw, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    ssh_options_set(raw, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(raw, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    // The first option libssh rejects ends the set-up with libssh's own error text.
    if (ssh_options_set(raw, SSH_OPTIONS_HOST, request.host.c_str()) != SSH_OK ||
        ssh_options_set(raw, SSH_OPTIONS_PORT, &port) != SSH_OK ||
        ssh_options_set(raw, SSH_OPTIONS_USER, request.login.c_str()) != SSH_OK)
        return TerminalError{TerminalErrorCode::Other, ssh_get_error(raw)};

    // OnStatus needs the session to find its socket, so it is set before the callbacks are
    // installed.
    watch->session = raw;
    ssh_set_callbacks(raw, &watch->callbacks);

    LimitStep(raw, deadline);
    // A shut-down socket makes the connect fail like a reset; Raised tells it apart as an abort.
    if (ssh_connect(raw) != SSH_OK) return watch->Raised() ? AbortedError() : FailureAt(raw, deadline, "connect");

    // The host key is settled before Authenticate, so no credential goes to an unverified host.
    if (auto verified = VerifyHostKey(raw, request); !verified) return verified.Error();
    if (auto authenticated = Authenticate(raw, request, deadline); !authenticated)
        return watch->Raised() ? AbortedError() : authenticated.Error();
    auto channel = OpenShell(raw, request, deadline);
    if (!channel) return watch->Raised() ? AbortedError() : channel.Error();
    // An abort raised just after the last step still wins over success.
    if (watch->Raised()) return AbortedError();
    // After Stop the set-up abort no longer shuts the socket; the transport's own Abort takes
    // over.
    watch->Stop();

    // The open session's timeout becomes the fixed send bound instead of what was left of the
    // deadline.
    long sendTimeout = kSendTimeoutSeconds;
    ssh_options_set(raw, SSH_OPTIONS_TIMEOUT, &sendTimeout);
    WriteDebug(LOG_DETAIL, "SSH session to %s as %s open", KnownHosts::EntryName(request.host, request.port).c_str(),
               request.login.c_str());
    // The watch moves into the transport because the session still points at its callbacks.
    return std::unique_ptr<TerminalTransport>(
        std::make_unique<SshTransport>(std::move(watch), std::move(session), std::move(channel.Value())));
}

}  // namespace qm
