/*
 * Implements Terminal with one mutex guarding the settings, the connection state, the pending
 * buffer and the event queue. Connect copies the settings, opens a transport outside that lock and
 * starts a reader thread that appends received bytes to the buffer and queues Connected, Received
 * and Prompt events. A notifier thread, started by the constructor, pops those events and hands
 * them to the observer outside mutex_, under deliveryMutex_. In blocking mode callers wait on
 * dataArrived_ in WaitForAnyText and consume bytes, which wakes the reader when it is held back by
 * kTerminalPendingLimit. Connect and Disconnect are serialised by connectMutex_, and Disconnect
 * stops the reader with a flag and Wake, then with Abort after a grace period.
 */
#include "acquisition/Terminal.h"

#include "acquisition/SshTransport.h"
#include "acquisition/TelnetTransport.h"
#include "support/HarrowUtils.h"
#include "support/LogSecrets.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace qm {

namespace {

// How long Disconnect lets the reader finish on its own before it shuts the socket.
constexpr auto kReaderStopGrace = std::chrono::seconds(2);

const char* ProtocolName(TerminalProtocol protocol) { return protocol == TerminalProtocol::Ssh ? "SSH" : "Telnet"; }

}  // namespace

// notifier_ is declared last, so its thread starts only once every other member, the mutex and the
// event queue included, has been built.
Terminal::Terminal() : knownHostsFile_(KnownHosts::DefaultFile()), notifier_([this] { NotifyLoop(); }) {}

// Disconnect runs first so the reader has stopped; events still queued at shutdown are discarded,
// since NotifyLoop returns as soon as shuttingDown_ is set.
Terminal::~Terminal()
{
    Disconnect();
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
    }
    eventQueued_.notify_all();
    notifier_.join();
    WipeSecret(password_);
}

void Terminal::SetObserver(TerminalObserver* observer)
{
    // Taking deliveryMutex_ waits for any delivery in progress, which is what stops the old
    // observer getting further calls.
    std::lock_guard delivery(deliveryMutex_);
    observer_ = observer;
}

void Terminal::SetHost(std::string host)
{
    std::lock_guard lock(mutex_);
    host_ = std::move(host);
}

std::string Terminal::Host() const
{
    std::lock_guard lock(mutex_);
    return host_;
}

void Terminal::SetLogin(std::string login)
{
    std::lock_guard lock(mutex_);
    login_ = std::move(login);
}

std::string Terminal::Login() const
{
    std::lock_guard lock(mutex_);
    return login_;
}

void Terminal::SetPassword(std::string password)
{
    std::lock_guard lock(mutex_);
    WipeSecret(password_);
    password_ = std::move(password);
}

void Terminal::SetTerminalType(std::string terminalType)
{
    std::lock_guard lock(mutex_);
    terminalType_ = std::move(terminalType);
}

std::string Terminal::TerminalType() const
{
    std::lock_guard lock(mutex_);
    return terminalType_;
}

void Terminal::SetPort(std::int32_t port)
{
    std::lock_guard lock(mutex_);
    port_ = port;
}

std::int32_t Terminal::Port() const
{
    std::lock_guard lock(mutex_);
    return port_;
}

void Terminal::SetProtocol(TerminalProtocol protocol)
{
    std::lock_guard lock(mutex_);
    protocol_ = protocol;
}

TerminalProtocol Terminal::Protocol() const
{
    std::lock_guard lock(mutex_);
    return protocol_;
}

void Terminal::SetTimeout(std::int16_t seconds)
{
    std::lock_guard lock(mutex_);
    timeout_ = seconds;
}

std::int16_t Terminal::Timeout() const
{
    std::lock_guard lock(mutex_);
    return timeout_;
}

void Terminal::SetBlocking(bool blocking)
{
    std::lock_guard lock(mutex_);
    if (blocking == blocking_) return;
    blocking_ = blocking;
    // Bytes seen while blocking belong to WaitForText; the prompt is searched afresh.
    scanner_.Restart();
    // Switching blocking off queues one Received covering every byte still pending.
    if (!blocking_ && !buffer_.Empty()) QueueReceivedLocked();
}

bool Terminal::Blocking() const
{
    std::lock_guard lock(mutex_);
    return blocking_;
}

void Terminal::SetPrompt(std::string prompt)
{
    std::lock_guard lock(mutex_);
    scanner_.SetPrompt(std::move(prompt));
}

std::string Terminal::Prompt() const
{
    std::lock_guard lock(mutex_);
    return scanner_.Prompt();
}

void Terminal::SetKnownHostsFile(std::filesystem::path file)
{
    std::lock_guard lock(mutex_);
    knownHostsFile_ = std::move(file);
}

std::filesystem::path Terminal::KnownHostsFile() const
{
    std::lock_guard lock(mutex_);
    return knownHostsFile_;
}

TerminalState Terminal::State() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

std::string Terminal::Version() { return "libssh " + SshLibraryVersion() + " / libtelnet " + TelnetLibraryVersion(); }

std::int32_t Terminal::StatusValue() const
{
    std::lock_guard lock(mutex_);
    return statusValue_;
}

bool Terminal::ForgetHost(const std::string& host, std::int32_t port)
{
    // The file path is read under the lock, and the known hosts file is then changed without it.
    return static_cast<bool>(KnownHosts(KnownHostsFile()).Forget(host, port));
}

// Settings are copied under the lock and the lock is released before connecting, so getters and
// Abort are not held up by a slow connect; a timeout of 0 or less, for example -5, becomes
// kDefaultConnectSeconds, 30.
TerminalResult<std::unique_ptr<TerminalTransport>> Terminal::OpenTransport()
{
    std::unique_lock lock(mutex_);
    const auto seconds = timeout_ > 0 ? timeout_ : kDefaultConnectSeconds;
    const auto deadline = TerminalClock::now() + std::chrono::seconds(seconds);
    WriteDebug(LOG_DETAIL, "Terminal connecting to %s port %d over %s, time-out %d s", host_.c_str(), port_,
               ProtocolName(protocol_), static_cast<int>(seconds));
    if (protocol_ == TerminalProtocol::Telnet) {
        TelnetConnectRequest request{host_, port_, terminalType_};
        lock.unlock();
        return OpenTelnetTransport(request, deadline, &connectAbort_);
    }
    // Login and password are required only for SSH; Telnet returns before these checks.
    if (login_.empty()) return TerminalError{TerminalErrorCode::LoginMissing, kTerminalLoginMissingText};
    if (password_.empty()) return TerminalError{TerminalErrorCode::PasswordMissing, kTerminalPasswordMissingText};
    SshConnectRequest request{host_, port_, login_, password_, terminalType_, knownHostsFile_};
    lock.unlock();
    auto opened = OpenSshTransport(request, deadline, &connectAbort_);
    // Wipes the request's own copy of the password once the SSH transport no longer needs it.
    WipeSecret(request.password);
    return opened;
}

TerminalStatus Terminal::Connect()
{
    // connectMutex_ is held across the whole connect, so a concurrent Disconnect waits until this
    // one finishes.
    std::lock_guard connectLock(connectMutex_);
    DisconnectLocked();
    {
        std::lock_guard lock(mutex_);
        state_ = TerminalState::Connecting;
        lost_ = false;
        statusValue_ = 0;
        buffer_.Clear();
        scanner_.Restart();
        // Drops Received and Prompt events of the previous connection, so they are not announced
        // against the fresh buffer.
        DropDataEventsLocked();
    }

    auto opened = OpenTransport();

    std::lock_guard lock(mutex_);
    if (!opened) {
        state_ = TerminalState::Disconnected;
        WriteDebug(LOG_DETAIL, "Terminal connect failed: %s", opened.Error().text.c_str());
        // A failed connect is still reported to the observer as Connected, with the error code and
        // text.
        QueueLocked({EventKind::Connected, 0, static_cast<int>(opened.Error().code), opened.Error().text});
        return opened.Error();
    }
    transport_ = std::shared_ptr<TerminalTransport>(std::move(opened.Value()));
    state_ = TerminalState::Connected;
    stopReader_ = false;
    readerDone_ = false;
    // Queued before the reader starts, so Connected comes before any Received.
    QueueLocked({EventKind::Connected, 0, 0, {}});
    // The reader holds its own shared_ptr to the transport, so the transport stays alive while the
    // thread runs even after transport_ is reset.
    reader_ = std::thread([this, transport = transport_] { ReadLoop(transport); });
    return TerminalSuccess();
}

void Terminal::Abort()
{
    // Takes neither connectMutex_ nor holds mutex_ while raising, so it can interrupt a Connect
    // that is blocked in OpenTransport.
    connectAbort_.Raise();
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
    }
    dataArrived_.notify_all();
}

void Terminal::Disconnect()
{
    std::lock_guard connectLock(connectMutex_);
    DisconnectLocked();
}

void Terminal::DisconnectLocked()
{
    std::shared_ptr<TerminalTransport> transport;
    {
        std::lock_guard lock(mutex_);
        transport = transport_;
        stopReader_ = true;
    }
    // Wakes a reader held back by a full buffer, so it sees stopReader_.
    spaceFreed_.notify_all();
    if (transport) {
        // Breaks Receive out of its wait so the reader loops back and notices stopReader_.
        transport->Wake();
        bool stopped = false;
        {
            std::unique_lock lock(mutex_);
            stopped = readerStopped_.wait_for(lock, kReaderStopGrace, [this] { return readerDone_; });
        }
        if (!stopped) {
            WriteDebug(LOG_GENERAL, "Terminal::Disconnect() reader did not stop in time, closing the socket");
            // Shutting the socket down ends a read or write that Wake could not interrupt.
            transport->Abort();
        }
    }
    // The reader is joined before Close, so Close does not run while the reader is still inside
    // Receive.
    if (reader_.joinable()) reader_.join();
    if (transport) transport->Close();

    std::lock_guard lock(mutex_);
    if (transport) WriteDebug(LOG_DETAIL, "Terminal disconnected from %s", host_.c_str());
    transport_.reset();
    state_ = TerminalState::Disconnected;
    // Pending bytes are kept, so ReadPending can still consume what arrived before the disconnect.
    DropDataEventsLocked();
    dataArrived_.notify_all();
}

void Terminal::ReadLoop(std::shared_ptr<TerminalTransport> transport)
{
    std::string chunk;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The limit is checked only before a read, so one Receive can push the buffer past it
            // by up to one read's worth.
            spaceFreed_.wait(lock, [this] { return stopReader_ || buffer_.Size() < kTerminalPendingLimit; });
            if (stopReader_) break;
        }
        chunk.clear();
        const auto outcome = transport->Receive(chunk);
        std::lock_guard lock(mutex_);
        // A Woken outcome matches neither branch and loops back to check stopReader_.
        if (outcome == TerminalReceiveOutcome::Data) {
            AcceptLocked(chunk);
            continue;
        }
        if (outcome == TerminalReceiveOutcome::Closed) {
            statusValue_ = transport->StatusValue();
            // A close caused by Disconnect is not counted as a lost connection.
            if (!stopReader_) {
                lost_ = true;
                state_ = TerminalState::Disconnected;
                WriteDebug(LOG_GENERAL, "Terminal connection to %s ended: %s (%d)", host_.c_str(),
                           transport->ClosedError().text.c_str(), statusValue_);
            }
            dataArrived_.notify_all();
            break;
        }
    }
    std::lock_guard lock(mutex_);
    readerDone_ = true;
    readerStopped_.notify_all();
}

void Terminal::AcceptLocked(std::string_view bytes)
{
    // Append reports how many bytes it kept; when none were kept, no event is queued and no waiter
    // is woken.
    const std::size_t kept = buffer_.Append(bytes);
    if (kept == 0) return;
    dataArrived_.notify_all();
    if (blocking_) return;
    QueueReceivedLocked();
    // Received is queued before the prompts found in the same bytes, and only the newly kept bytes
    // go to the scanner; each prompt found queues its own Prompt event.
    for (std::size_t prompts = scanner_.Feed(buffer_.Tail(kept)); prompts > 0; --prompts)
        QueueLocked({EventKind::Prompt, 0, 0, {}});
}

void Terminal::QueueReceivedLocked()
{
    // One Received stands for all bytes since the last prompt, so the queue stays short
    // however slowly the observer reads.
    if (!events_.empty() && events_.back().kind == EventKind::Received) {
        // Example: a queued Received ending at 100 followed by bytes up to 150 becomes one event
        // ending at 150; a Prompt queued in between starts a new Received instead.
        events_.back().receivedEnd = buffer_.End();
        return;
    }
    QueueLocked({EventKind::Received, buffer_.End(), 0, {}});
}

void Terminal::QueueLocked(Event event)
{
    events_.push_back(std::move(event));
    eventQueued_.notify_one();
}

void Terminal::DropDataEventsLocked()
{
    // Connected events survive, so a connect result is never lost when data events are dropped.
    std::erase_if(events_, [](const Event& event) { return event.kind != EventKind::Connected; });
}

void Terminal::NotifyLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        eventQueued_.wait(lock, [this] { return shuttingDown_ || !events_.empty(); });
        if (shuttingDown_) return;
        Event event = std::move(events_.front());
        events_.pop_front();
        std::size_t byteCount = 0;
        // While blocking, popped data events are dropped, not kept for later.
        if (event.kind != EventKind::Connected && blocking_) continue;
        if (event.kind == EventKind::Received) {
            // Bytes already consumed (by WaitForText or ReadPending) are not announced again.
            if (event.receivedEnd <= buffer_.Front()) continue;
            // Counts only unconsumed bytes: with Front 120 and receivedEnd 150, 30 bytes are
            // announced, capped at the buffer size.
            byteCount = static_cast<std::size_t>(std::min<std::uint64_t>(event.receivedEnd - buffer_.Front(),
                                                                         buffer_.Size()));
        }
        lock.unlock();
        // Delivery runs without mutex_, so the observer may call back into Terminal.
        Deliver(event, byteCount);
        lock.lock();
    }
}

void Terminal::Deliver(const Event& event, std::size_t byteCount)
{
    std::lock_guard delivery(deliveryMutex_);
    if (observer_ == nullptr) return;
    switch (event.kind) {
    case EventKind::Connected:
        observer_->Connected(event.errorCode, event.errorText);
        break;
    case EventKind::Received:
        observer_->Received(byteCount);
        break;
    case EventKind::Prompt:
        observer_->PromptReceived();
        break;
    }
}

TerminalStatus Terminal::SendText(std::string_view text)
{
    std::shared_ptr<TerminalTransport> transport;
    {
        std::lock_guard lock(mutex_);
        if (state_ != TerminalState::Connected || !transport_) return NotConnectedError();
        transport = transport_;
    }
    // Sent outside the lock, so a slow write does not block the reader or callers that are
    // waiting.
    auto sent = transport->Send(text);
    if (!sent) {
        std::lock_guard lock(mutex_);
        statusValue_ = transport->StatusValue();
        WriteDebug(LOG_GENERAL, "Terminal send to %s failed: %s (%d)", host_.c_str(), sent.Error().text.c_str(),
                   statusValue_);
    }
    return sent;
}

TerminalResult<std::string> Terminal::WaitForText(std::string_view text, int timeoutSeconds)
{
    const AwaitedText awaited[] = {{text, false}};
    // A negative timeout is treated as 0, which still checks once for text already buffered.
    auto found = WaitForAnyText(awaited, std::chrono::seconds(std::max(timeoutSeconds, 0)));
    if (!found) return found.Error();
    return std::move(found.Value().before);
}

TerminalResult<FoundText> Terminal::WaitForAnyText(std::span<const AwaitedText> texts,
                                                   std::chrono::milliseconds timeout, WaitConsumes consumes)
{
    const auto deadline = TerminalClock::now() + std::max(timeout, std::chrono::milliseconds(0));
    std::unique_lock lock(mutex_);
    // Where each text may still begin: nothing before is searched again as bytes arrive.
    std::vector<std::uint64_t> searchFrom(texts.size(), buffer_.Front());
    for (;;) {
        std::optional<std::uint64_t> first;
        std::size_t winner = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const AwaitedText& awaited = texts[i];
            // An atEnd text is searched against the whole buffer each time, because new bytes can
            // move the end away from it.
            const auto at = awaited.atEnd ? buffer_.FindAtEnd(awaited.text) : buffer_.Find(awaited.text, searchFrom[i]);
            if (!awaited.atEnd && !at) {
                // Only the last (length - 1) bytes can still begin the text.
                const std::uint64_t overlap =
                    std::min<std::uint64_t>(buffer_.Size(), awaited.text.empty() ? 0 : awaited.text.size() - 1);
                // Example: "Password:" (9 bytes) absent from bytes 0 to 100 makes the next search
                // start at 92, since only the last 8 bytes can begin it.
                searchFrom[i] = buffer_.End() - overlap;
            }
            // The strict comparison keeps the earlier text in the list when two matches start at
            // the same place.
            if (at && (!first || *at < *first)) {
                first = at;
                winner = i;
            }
        }
        if (first) {
            FoundText found;
            found.index = winner;
            if (consumes == WaitConsumes::Nothing) {
                found.before = buffer_.PeekBefore(*first);
            } else {
                // Consumes the bytes before the match and the matched text itself.
                found.before = buffer_.TakeBefore(*first, texts[winner].text.size());
                spaceFreed_.notify_all();
            }
            return found;
        }
        // Abort, loss of the connection and the deadline are checked only after the search, so
        // text already buffered is still returned.
        if (aborted_) return AbortedError();
        if (state_ != TerminalState::Connected) return lost_ ? ResetError() : NotConnectedError();
        if (TerminalClock::now() >= deadline) return TimeoutError();
        // Wakes for new bytes, the end of the connection, or the deadline.
        dataArrived_.wait_until(lock, deadline);
    }
}

std::string Terminal::PeekPending() const
{
    std::lock_guard lock(mutex_);
    return buffer_.Peek();
}

TerminalResult<std::string> Terminal::ReadPending(std::size_t count)
{
    std::lock_guard lock(mutex_);
    // After a disconnect, the remaining bytes can still be read until the buffer is empty.
    if (buffer_.Empty() && state_ != TerminalState::Connected) return NotConnectedError();
    std::string taken = buffer_.Take(count);
    // Consuming bytes may bring the buffer back under the limit, so the reader is woken.
    spaceFreed_.notify_all();
    return taken;
}

}  // namespace qm
