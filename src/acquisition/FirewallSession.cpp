/*
 * Drives one firewall connection synchronously on the caller's thread. A ReceiveHandler, set as
 * the terminal's observer, feeds received text to the Cisco or FortiGate dialogue chosen from the
 * profile. Both sides meet in control_: the dialogue moves connectionState forward, while the wait
 * loop here reads it together with waitCounter, the progress condition variable, clearDown,
 * aborted_ and the channel's failure flag. ConnectAndLogin must succeed before Poll. It connects,
 * logs in, runs the setup and identifies the unit, and each online Poll then sends a line feed,
 * waits for the poll-complete state and parses the capture. With offline data the terminal is
 * never used.
 */
#include "acquisition/FirewallSession.h"

#include "acquisition/CiscoDialogue.h"
#include "acquisition/DialogueTexts.h"
#include "acquisition/FortiGateDialogue.h"
#include "session/CUnitData.h"
#include "session/SessionEngineObserver.h"
#include "session/UnitInfo.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"
#include "support/LogSecrets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace qm {

namespace {

// Text longer than 511 characters is cut short by snprintf; the format takes exactly one string
// conversion.
std::string Formatted(const char* format, const char* value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The message and event of a failed Connect, by the terminal's error text.
struct ConnectFailure {
    std::string message;
    const char* event;
};

// A timeout and a reset share one message; any error text not matched here becomes the message
// itself under the ConnectionFailureOther event.
ConnectFailure DescribeConnectError(const std::string& error, const std::string& address)
{
    if (error == kTerminalTimeoutText || error == kTerminalResetText)
        return {Formatted("TCP/IP connection to host %s failed.\nCheck IP address, SSH/Telnet enabled and not too many "
                          "login attempt failures.\n(Help Code:0x1011)",
                          address.c_str()),
                "ConnectionFailed"};
    if (error == kTerminalAuthenticationText) return {"SSH authentication failed.\n(Help Code:0x1035)", "SSHFailed"};
    if (error == kTerminalLoginMissingText || error == kTerminalPasswordMissingText)
        return {"A username and password must be set for SSH.\n(Help Code:0x1035)", "SSHCredentialBlank"};
    return {error, "ConnectionFailureOther"};
}

FirewallParseSettings ParseSettingsOf(const FirewallSessionSettings& settings)
{
    FirewallParseSettings parse;
    // Any profile that is not FortiGate is handled as Cisco.
    parse.kind = settings.profile.IsFortiGate() ? FirewallKind::FortiGate : FirewallKind::Cisco;
    parse.profileAddress = settings.profile.address;
    parse.pixVersionDecode = settings.pixVersionDecode;
    parse.validateRawData = settings.validateRawData;
    return parse;
}

}  // namespace

// parseSettings_ and capture_ read settings_, not the moved-from parameter, which works because
// settings_ is declared before them; the body then builds channel, dialogue and handler, each
// referring to the one before, and hands the handler to the terminal.
FirewallSession::FirewallSession(FirewallSessionSettings settings, CUnitData& data, SessionEngineObserver& status)
    : settings_(std::move(settings)),
      data_(data),
      status_(status),
      parseSettings_(ParseSettingsOf(settings_)),
      capture_(settings_.capture, settings_.captureLimits)
{
    channel_ = std::make_unique<DialogueChannel>(terminal_, control_, settings_.profile, capture_, status_, data_,
                                                 parseSettings_, settings_.dialogue);
    if (parseSettings_.kind == FirewallKind::FortiGate)
        dialogue_ = std::make_unique<FortiGateDialogue>(*channel_);
    else
        dialogue_ = std::make_unique<CiscoDialogue>(*channel_);
    handler_ = std::make_unique<ReceiveHandler>(*channel_, *dialogue_);
    terminal_.SetObserver(handler_.get());
    if (!settings_.knownHostsFile.empty()) terminal_.SetKnownHostsFile(settings_.knownHostsFile);
}

// Closes the connection while the handler is still attached, then detaches it; the passwords and
// token held in this session's copy of the profile are wiped last.
FirewallSession::~FirewallSession()
{
    Disconnect();
    terminal_.SetObserver(nullptr);
    WipeSecret(settings_.profile.loginPassword);
    WipeSecret(settings_.profile.enablePassword);
    WipeSecret(settings_.profile.loginToken);
}

void FirewallSession::RemoveCaptureFiles() const { qm::RemoveCaptureFiles(capture_.Location(), parseSettings_.kind); }

bool FirewallSession::ConnectTerminal()
{
    ConnectionProfile& profile = settings_.profile;
    // SshLoginName also trims profile.loginName in place.
    const std::string loginName = SshLoginName(profile);
    terminal_.SetHost(profile.address);
    // Cleared first so a Telnet connect never carries credentials set by an earlier call.
    terminal_.SetLogin("");
    terminal_.SetPassword("");
    if (!profile.IsTelnet()) {
        terminal_.SetLogin(loginName);
        terminal_.SetPassword(profile.loginPassword);
    }
    terminal_.SetBlocking(true);
    terminal_.SetProtocol(profile.IsTelnet() ? TerminalProtocol::Telnet : TerminalProtocol::Ssh);
    terminal_.SetTerminalType(kDefaultTerminalType);
    terminal_.SetPort(profile.port);
    status_.SetPane2Text(" Connecting");
    WriteDebug(LOG_DETAIL, "Connecting...");
    const int timeout = channel_->Timeout();
    // The terminal timeout is twice the channel's and must fit 16 bits: a timeout of 20000 gives
    // 32767, not 40000.
    terminal_.SetTimeout(static_cast<std::int16_t>(std::min(timeout * 2, 32767)));
    if ((profile.switches.logLevel & LOG_DETAIL) != 0)
        WriteDebug(LOG_DETAIL, "About to connect, Protocol:%d, Port:%d, Timeout:%d",
                   static_cast<int>(terminal_.Protocol()), terminal_.Port(), timeout);
    const auto connected = terminal_.Connect();
    // Set on every attempt, so a later success or a different failure clears it.
    hostKeyRefused_ = !connected && connected.Error().code == TerminalErrorCode::HostKeyRefused;
    if (!connected) {
        WriteDebug(LOG_GENERAL, "Connect error:%s", connected.ErrorText().c_str());
        status_.SetPane2Text(" Connect failed");
        const ConnectFailure failure = DescribeConnectError(connected.ErrorText(), profile.address);
        AddToHTTPLog(failure.event);
        // The failure message stays in message_ for ConnectAndLogin's caller.
        message_ = failure.message;
        return false;
    }
    status_.SetPane2Text(" Connected");
    WriteDebug(LOG_GENERAL, "TCP/IP connection to host %s successful", profile.address.c_str());
    AddToHTTPLog("ConnectionSuccessful");
    return true;
}

void FirewallSession::StoreUnitAddress()
{
    // The address the connection went to, so the monitor's own session can be recognised.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string dotted;
    if (::getaddrinfo(settings_.profile.address.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        char text[INET_ADDRSTRLEN] = {};
        // With AF_INET hints the result holds a sockaddr_in; only the first address found is used.
        const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) dotted = text;
        ::freeaddrinfo(found);
    } else {
        WriteDebug(LOG_GENERAL, "Cannot resolve %s to an IPv4 address", settings_.profile.address.c_str());
    }
    // Zeroed and copied with room left for the terminating zero; an unresolved address leaves it
    // empty.
    std::memset(data_.unit.monitorAddress, 0, sizeof data_.unit.monitorAddress);
    std::memcpy(data_.unit.monitorAddress, dotted.data(), std::min(dotted.size(), sizeof data_.unit.monitorAddress - 1));
    data_.unit.monitorPort = settings_.profile.port;
}

bool FirewallSession::ConnectAndLogin()
{
    message_.clear();
    channel_->ClearMessage();
    // Any earlier connection is closed first, so a repeated call reconnects from scratch.
    Disconnect();
    control_.connectionState.store(kStateConnecting);
    terminal_.SetPrompt("");
    if (settings_.profile.switches.offlineData) {
        // Offline: the capture files already in the data folder stand for the firewall.
        control_.connectionState.store(kStateIdle);
        IdentifyUnit(data_, capture_.Location(), parseSettings_);
        return true;
    }
    if (!ConnectTerminal()) return false;
    StoreUnitAddress();
    WriteDebug(LOG_PROGRESS, "Entering Exchange%sDaII", parseSettings_.kind == FirewallKind::FortiGate ? "FortiGate" : "Cisco");
    // Setup runs only after Login succeeds; either failure leads to the same clean-up.
    if (!dialogue_->Login() || !RunSetup()) {
        // The message comes from RunSetup if it set one, else from the channel, else the generic
        // text.
        if (message_.empty()) message_ = channel_->Message();
        if (message_.empty()) message_ = "The login to the firewall did not complete.";
        // Closed, so that the next connect or reconnect starts afresh.
        CloseTerminal();
        capture_.Close();
        control_.connectionState.store(kStateConnecting);
        // What the failed login captured goes as a poll's captures go at the end of a run,
        // unless the log level keeps them for inspection.
        if (settings_.profile.switches.logLevel <= LOG_GENERAL) RemoveCaptureFiles();
        return false;
    }
    return true;
}

bool FirewallSession::RunSetup()
{
    // Flags left over from an earlier run are reset before the exchange is marked running, since
    // WaitForState returns early on any of them.
    control_.clearDown.store(false);
    control_.waitCounter.store(0);
    capture_.ResetOverflow();
    control_.exchangeRunning.store(true);
    // If the setup could not start, the running flag is dropped at once so that Poll is not
    // refused.
    const bool started = dialogue_->Setup();
    if (!started) {
        control_.exchangeRunning.store(false);
        return false;
    }
    // Waits for the dialogue's own end state, with no warning logged along the way.
    const WaitEnd end = WaitForState(dialogue_->SetupEndState(), nullptr);
    control_.exchangeRunning.store(false);
    if (end == WaitEnd::StepFailed) {
        WriteDebug(LOG_GENERAL, "%s setup failed in state %d", dialogue_->Name(), State());
        message_ = channel_->Message();
        return false;
    }
    if (end != WaitEnd::Reached) {
        WriteDebug(LOG_GENERAL, "%s setup stopped in state %d", dialogue_->Name(), State());
        message_ = std::string(dialogue_->Name()) + " login set-up did not complete (stopped at step " +
                   std::to_string(State()) + ").";
        // Only for unbounded output is the capture abandoned here and the reason added to the
        // message.
        if (end == WaitEnd::TooLong || end == WaitEnd::TooLarge) {
            capture_.Abandon();
            message_ += " " + UnboundedOutputText(end);
        }
        return false;
    }
    // Reaching the end state is not enough: the dialogue must also have written the capture that
    // IdentifyUnit then reads.
    if (!dialogue_->UnitIdentified()) {
        message_ = std::string(dialogue_->Name()) + " unit could not be identified: a capture file could not be written in " +
                   capture_.Location().folder.string();
        return false;
    }
    IdentifyUnit(data_, capture_.Location(), parseSettings_);
    // Progress and the counter start from zero, so the first poll's wait is measured afresh.
    capture_.ResetProgress();
    control_.waitCounter.store(0);
    return true;
}

// Each pass checks its ends in a fixed order: clear-down or abort, a failed step, overflow, the
// target state, silence, a dropped connection and the overall time limit. It then waits one pass
// and counts it.
FirewallSession::WaitEnd FirewallSession::WaitForState(std::int32_t target, const char* timeoutLog)
{
    const ExchangeTimings& timings = settings_.timings;
    const int timeout = channel_->Timeout();
    // Silence is counted in passes, not time: with a factor of 4 and a timeout of 30 the wait ends
    // as Silent after 120 passes.
    const std::int32_t limit = timings.silenceFactor * timeout;
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        // Checked before the target, so a clear-down or abort wins even when the state has already
        // reached it.
        if (control_.clearDown.load() || aborted_.load()) return WaitEnd::ClearedDown;
        if (channel_->Failed()) return WaitEnd::StepFailed;
        if (capture_.Overflowed()) return WaitEnd::TooLarge;
        if (control_.connectionState.load() >= target) return WaitEnd::Reached;
        const std::int32_t counter = control_.waitCounter.load();
        if (counter >= limit) return WaitEnd::Silent;
        if (terminal_.State() == TerminalState::Disconnected) {
            // The connection ended; what is still queued may yet complete the sequence.
            std::this_thread::sleep_for(std::chrono::milliseconds(timings.firstPassMs));
            // Waits one first-pass interval and checks again, so a sequence completed by data
            // still queued counts as reached.
            return control_.connectionState.load() >= target ? WaitEnd::Reached : WaitEnd::Closed;
        }
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(timings.longestExchangeSeconds))
            return WaitEnd::TooLong;
        // The first quickPasses passes stay quiet; after that the status shows counter / 4 as a
        // percentage, so pass 200 shows 50%.
        if (counter >= timings.quickPasses) {
            char progress[32];
            std::snprintf(progress, sizeof progress, " Waiting: %d%%", counter / 4);
            status_.SetPane1Text(progress);
        }
        {
            // One pass, cut short when the sequence reaches its end.
            std::unique_lock lock(control_.progressMutex);
            // A notification on progress ends the pass early once the target is reached or the
            // channel fails; otherwise it lasts firstPassMs for the quick passes and laterPassMs
            // after them.
            control_.progress.wait_for(
                lock, std::chrono::milliseconds(counter < timings.quickPasses ? timings.firstPassMs : timings.laterPassMs),
                [&] { return control_.connectionState.load() >= target || channel_->Failed(); });
        }
        const std::int32_t now = control_.waitCounter.load();
        // The counter is re-read after the wait; the warning is logged only on the pass whose
        // count equals exactly warningFactor times the timeout.
        if (timeoutLog != nullptr && now == timings.warningFactor * timeout) WriteDebug(LOG_GENERAL, timeoutLog, now);
        control_.waitCounter.fetch_add(1);
    }
}

PollResult FirewallSession::Poll(PollContext& context, AddressNameResolver& names)
{
    PollResult result;
    const FirewallDialogue::LostTexts& lost = dialogue_->Lost();
    WriteDebug(LOG_PROGRESS, "Entering Exchange%sDaII", parseSettings_.kind == FirewallKind::FortiGate ? "FortiGate" : "Cisco");
    if (!settings_.profile.switches.offlineData) {
        // An online poll needs a state PollMayStart allows and no exchange already running;
        // offline polls go straight to parsing the existing captures.
        if (!PollMayStart(State()) || control_.exchangeRunning.load()) {
            result.message = "Not logged in to the firewall.";
            return result;
        }
        control_.clearDown.store(false);
        control_.connectionState.store(kStateIdle);
        control_.waitCounter.store(0);
        capture_.ResetOverflow();
        // One prompt is awaited; the line feed sent next starts the exchange.
        channel_->promptsAwaited.store(1);
        control_.exchangeRunning.store(true);
        const auto sent = terminal_.SendText("\n");
        if (!sent) {
            control_.exchangeRunning.store(false);
            // Only a not-connected error arms the reconnect counter (when auto-reconnect is on);
            // other send errors are reported with their own text.
            if (sent.ErrorText() == kTerminalNotConnectedText) {
                if (settings_.profile.autoReconnect) control_.reconnectCounter.store(1);
                WriteDebug(LOG_GENERAL, "%s", lost.sendLostLog);
                AddToHTTPLog(lost.sendLostEvent);
                result.message = lost.sendLostMessage;
            } else {
                WriteDebug(LOG_GENERAL, lost.sendOtherLog, sent.ErrorText().c_str());
                AddToHTTPLog(lost.sendOtherEvent);
                result.message = sent.ErrorText();
            }
            status_.SetPane2Text(" Connection lost");
            result.status = PollStatus::ConnectionLost;
            return result;
        }
        const WaitEnd end = WaitForState(kStatePollComplete, lost.downloadTimeoutLog);
        control_.exchangeRunning.store(false);
        // These four ends leave the capture unusable and close the connection; StepFailed and
        // ClearedDown are reported below as abandoned instead.
        if (end == WaitEnd::Silent || end == WaitEnd::Closed || end == WaitEnd::TooLong || end == WaitEnd::TooLarge)
            return ConnectionLost(end, control_.waitCounter.load());
        const bool complete = end == WaitEnd::Reached;
        // Back to idle whatever the end, so the next Poll may start.
        control_.connectionState.store(kStateIdle);
        if (!complete) {
            result.status = PollStatus::Abandoned;
            result.message = "The poll was abandoned.";
            return result;
        }
    }
    result.parse = ParsePoll(data_, capture_.Location(), parseSettings_, context, names);
    if (!result.parse.Succeeded()) {
        result.status = PollStatus::ParseFailed;
        const std::string capture = capture_.Location().PathOf(SessionCaptureFile(parseSettings_.kind)).string();
        // Access denied and an empty listing get their own messages; any other parse failure
        // points at the capture file.
        result.message = result.parse.outcome == PollOutcome::AccessDenied
                             ? "The firewall refused the session list (the account lacks the rights)."
                         : result.parse.outcome == PollOutcome::NoListing
                             ? "The capture file " + capture + " holds no session listing."
                             : "Cannot read the capture file " + capture;
        return result;
    }
    result.status = PollStatus::Completed;
    return result;
}

std::string FirewallSession::UnboundedOutputText(WaitEnd end) const
{
    // Only TooLarge and TooLong have a reason; every other end gives an empty text, which callers
    // test for.
    if (end == WaitEnd::TooLarge) return capture_.OverflowText() + " The connection was dropped.";
    if (end == WaitEnd::TooLong)
        return std::string("The firewall's output did not end within ") +
               std::to_string(settings_.timings.longestExchangeSeconds) +
               " seconds; the capture was abandoned and the connection dropped.";
    return {};
}

PollResult FirewallSession::ConnectionLost(WaitEnd end, std::int32_t counter)
{
    const FirewallDialogue::LostTexts& lost = dialogue_->Lost();
    // Handles every poll end that drops the connection: it logs the cause, closes or abandons the
    // capture, closes the terminal and arms the reconnect if the profile allows it.
    if (end == WaitEnd::TooLong)
        WriteDebug(LOG_GENERAL, "%s output did not end within %d seconds", dialogue_->Name(),
                   settings_.timings.longestExchangeSeconds);
    else if (end == WaitEnd::Closed)
        WriteDebug(LOG_GENERAL, "%s connection closed during the poll, in state %d", dialogue_->Name(), State());
    // The silence line is logged for every end, after any more specific one.
    WriteDebug(LOG_GENERAL, lost.silenceLog, counter);
    status_.SetPane2Text(" Connection lost");
    const bool reconnect = settings_.profile.autoReconnect;
    status_.SetPane1Text(reconnect ? " Auto reconnecting" : " ");
    // The capture is incomplete: it must not be parsed as if it were a poll. One that grew
    // without end is removed as well, so the firewall cannot fill the disk poll by poll.
    const std::string unbounded = UnboundedOutputText(end);
    if (unbounded.empty())
        capture_.Close();
    else
        capture_.Abandon();
    CloseTerminal();
    if (reconnect) control_.reconnectCounter.store(1);
    AddToHTTPLog(lost.silenceEvent);
    PollResult result;
    result.status = PollStatus::ConnectionLost;
    // An unbounded reason replaces the dialogue's silence message.
    result.message = unbounded.empty() ? std::string(lost.silenceMessage) : unbounded;
    return result;
}

void FirewallSession::CloseTerminal()
{
    // Repeats Disconnect up to disconnectAttempts times and stops as soon as the terminal reports
    // disconnected; with zero attempts only the final check runs.
    for (int attempt = 0; attempt < settings_.timings.disconnectAttempts; ++attempt) {
        if (terminal_.State() == TerminalState::Disconnected) return;
        terminal_.Disconnect();
    }
    if (terminal_.State() != TerminalState::Disconnected)
        WriteDebug(LOG_GENERAL, "Disconnect did not complete after %d attempts", settings_.timings.disconnectAttempts);
}

void FirewallSession::Abort()
{
    // The flag stops WaitForState at its next check, before any other end is considered.
    aborted_.store(true);
    terminal_.Abort();
}

void FirewallSession::Disconnect()
{
    // clearDown is raised while closing so a wait in progress returns ClearedDown, then lowered
    // again so later exchanges are not refused; a state at or below idle is left as it is.
    control_.clearDown.store(true);
    CloseTerminal();
    capture_.Close();
    control_.exchangeRunning.store(false);
    control_.clearDown.store(false);
    if (State() > kStateIdle) control_.connectionState.store(kStateIdle);
}

}  // namespace qm
