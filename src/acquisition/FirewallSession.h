#pragma once
// One monitored firewall, driven synchronously: open the connection and log in (the unit is
// identified from the setup's capture files), then run polls, each the exchange followed by
// the session parse, tracking and the record of the poll. The monitor runs it on its own
// threads; the command-line tool runs it directly.

#include "acquisition/CaptureFileWriter.h"
#include "acquisition/ConnectionState.h"
#include "acquisition/DialogueChannel.h"
#include "acquisition/ReceiveHandler.h"
#include "acquisition/Terminal.h"
#include "config/ConnectionProfile.h"
#include "session/FirewallPoll.h"
#include "session/PollContext.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace qm {

class AddressNameResolver;
class CUnitData;
class SessionEngineObserver;

struct FirewallSessionSettings {
    ConnectionProfile profile;
    CaptureLocation capture;              // data folder and process-id prefix
    std::filesystem::path knownHostsFile;  // empty: the terminal's default
    std::int32_t pixVersionDecode = 8;
    bool validateRawData = true;
    DialogueOptions dialogue;
    ExchangeTimings timings;
    CaptureLimits captureLimits;
};

enum class PollStatus {
    Completed,       // output captured, parsed, tracked and handed to the record sink
    NotReady,        // not logged in, or another exchange is running
    ConnectionLost,  // the send failed, the connection ended or the firewall fell silent
    Abandoned,       // the clear-down flag ended the exchange
    ParseFailed,     // the capture could not be read, or the account may not list sessions
};

struct PollResult {
    PollStatus status = PollStatus::NotReady;
    PollParseResult parse;
    std::string message;  // what went wrong, in words for the user

    bool Succeeded() const { return status == PollStatus::Completed; }
};

class FirewallSession {
public:
    FirewallSession(FirewallSessionSettings settings, CUnitData& data, SessionEngineObserver& status);
    ~FirewallSession();
    FirewallSession(const FirewallSession&) = delete;
    FirewallSession& operator=(const FirewallSession&) = delete;

    // Connects, logs in and runs the setup sequence to its end; the unit's identity is then
    // parsed. On failure the connection is closed, Message() says why, and the capture files
    // the attempt wrote are removed unless the log level keeps them.
    bool ConnectAndLogin();
    // One poll: the exchange, then (only when it reached its end) the parse, whose record
    // goes to context.recordSink.
    PollResult Poll(PollContext& context, AddressNameResolver& names);
    // Stops a running exchange and closes the connection; bounded.
    void Disconnect();
    // From any thread, at once: a login under way and a running exchange end, and no
    // connection is opened any more. The owner then disconnects as usual.
    void Abort();

    const std::string& Message() const { return message_; }
    // The last connect was refused because the host offered another key than the one on
    // record; forgetting the recorded key lets the next connect record the new one.
    bool HostKeyRefused() const { return hostKeyRefused_; }
    std::filesystem::path KnownHostsFile() const { return terminal_.KnownHostsFile(); }
    std::int32_t State() const { return control_.connectionState.load(); }
    ConnectionControl& Control() { return control_; }
    const CaptureLocation& Capture() const { return capture_.Location(); }
    FirewallKind Kind() const { return parseSettings_.kind; }
    // Removes this run's capture files of the firewall type.
    void RemoveCaptureFiles() const;

private:
    // TooLong: the output did not end within the longest exchange time; TooLarge: a capture
    // passed its limit.
    enum class WaitEnd { Reached, Silent, Closed, TooLong, TooLarge, ClearedDown, StepFailed };

    bool ConnectTerminal();
    void StoreUnitAddress();
    bool RunSetup();
    // Waits until the state reaches target, data stop arriving or the connection ends.
    WaitEnd WaitForState(std::int32_t target, const char* timeoutLog);
    PollResult ConnectionLost(WaitEnd end, std::int32_t counter);
    // Why an exchange was given up as unbounded, for the user; empty for other ends.
    std::string UnboundedOutputText(WaitEnd end) const;
    void CloseTerminal();

    FirewallSessionSettings settings_;
    CUnitData& data_;
    SessionEngineObserver& status_;
    FirewallParseSettings parseSettings_;
    ConnectionControl control_;
    std::atomic<bool> aborted_{false};
    CaptureFileWriter capture_;
    std::string message_;
    bool hostKeyRefused_ = false;
    // Declared before the terminal, which calls into them until it is destroyed.
    std::unique_ptr<DialogueChannel> channel_;
    std::unique_ptr<FirewallDialogue> dialogue_;
    std::unique_ptr<ReceiveHandler> handler_;
    Terminal terminal_;
};

}  // namespace qm
