#pragma once
// What the two firewall dialogues share: the terminal, the state code, the profile, the
// capture file, the status texts and the unit, with the send step that every command of a
// sequence goes through.

#include "acquisition/CaptureFileWriter.h"
#include "acquisition/ConnectionState.h"
#include "config/ConnectionProfile.h"
#include "session/FirewallPoll.h"
#include "support/LogSecrets.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class CUnitData;
class SessionEngineObserver;
class Terminal;

// Asks whoever runs the login for the token a FortiGate wants after the password (its
// second factor). No value when there is nobody to ask; the login then fails.
using TokenProvider = std::function<std::optional<std::string>()>;

struct DialogueOptions {
    bool accessBannerCheck = false;  // FGT-AccessBannerCheck: wait t for the access banner, else 1 s
    TokenProvider tokenProvider;
};

class DialogueChannel {
public:
    DialogueChannel(Terminal& terminal, ConnectionControl& control, ConnectionProfile& profile,
                    CaptureFileWriter& capture, SessionEngineObserver& status, CUnitData& data,
                    FirewallParseSettings parseSettings, DialogueOptions options);

    Terminal& terminal;
    ConnectionControl& control;
    ConnectionProfile& profile;
    CaptureFileWriter& capture;
    SessionEngineObserver& status;
    CUnitData& data;
    const FirewallParseSettings parseSettings;
    const DialogueOptions options;
    // Hidden from every log line while the connection exists: the login and enable
    // passwords from the start, a token once it is typed (secrets.Add).
    LogSecrets secrets;

    // The prompt learned after login; set before the notifications start.
    std::string learnedPrompt;
    // Prompts still to come for the lines of the last send; a step runs at the last one.
    std::atomic<std::int32_t> promptsAwaited{0};

    // SocketTimeout in seconds, for every WaitForText.
    int Timeout() const;
    std::chrono::milliseconds TimeoutSpan() const { return std::chrono::seconds(Timeout()); }
    // LogLevel asks for the verbose lines.
    bool Verbose() const;
    std::int32_t State() const { return control.connectionState.load(); }
    void SetState(std::int32_t state)
    {
        control.connectionState.store(state);
        control.NoteProgress();
    }

    // The send step: logs "\nSend %d, <%s>" when verbose, advances the state before the text
    // leaves (so its output and prompt belong to the new state), expects one prompt per line
    // and sends each line ended by a line feed. Errors are logged under errorLabel when given.
    void SendStep(const std::vector<std::string>& lines, const char* errorLabel = nullptr);
    void SendStep(std::string_view command, const char* errorLabel = nullptr);
    // Sends lines without a state change, expecting one prompt per line.
    void SendAwaited(const std::vector<std::string>& lines);
    // Sends a secret followed by a line feed; it never reaches the log.
    void SendSecret(std::string_view secret);
    // Sends text as it is, errors ignored (login dialogues).
    void SendPlain(std::string_view text);

    void SetPane1(std::string text);
    void SetPane2(std::string text);

    // A login failure: the text for the user and the event (none when null). A step of the
    // setup sequence that fails this way ends the login.
    void Fail(std::string message, const char* event);
    // Fail has been called since the last ClearMessage; Message() may then be read on any
    // thread.
    bool Failed() const { return failed_.load(std::memory_order_acquire); }
    const std::string& Message() const { return message_; }
    void ClearMessage();

    // What the unit answered in a state whose answer a step reads (KeepsAnswer), kept by the
    // receive handler up to a few kilobytes.
    void KeepAnswer(std::string_view text);
    const std::string& Answer() const { return answer_; }
    void ClearAnswer() { answer_.clear(); }

private:
    std::string message_;
    std::atomic<bool> failed_{false};
    std::string answer_;
};

// The common frame of the exchange operations, for each firewall type.
class FirewallDialogue {
public:
    virtual ~FirewallDialogue() = default;
    // "FortiGate" or "Cisco", as the log lines name the type.
    virtual const char* Name() const = 0;
    // The phases after the connection is open: Telnet login and, for Cisco, enable.
    virtual bool Login() = 0;
    // Phase 3: learns the prompt and starts the setup sequence.
    virtual bool Setup() = 0;
    // The PromptReceived step for the current state.
    virtual void Step(std::int32_t state) = 0;
    // Output arriving in this state goes to the capture file.
    virtual bool IsCaptureState(std::int32_t state) const = 0;
    // Output arriving in this state is kept for the step that follows (DialogueChannel::Answer).
    virtual bool KeepsAnswer(std::int32_t /*state*/) const { return false; }
    // The state that ends the setup sequence.
    virtual std::int32_t SetupEndState() const = 0;
    // The setup read the unit's identity (its capture files were open).
    virtual bool UnitIdentified() const = 0;
    // The pager prompt of the unit's console.
    virtual std::string_view PagerText() const = 0;
    // Texts of a lost poll: messages and events.
    struct LostTexts {
        const char* sendLostMessage;
        const char* sendLostLog;
        const char* sendLostEvent;
        const char* sendOtherLog;
        const char* sendOtherEvent;
        const char* silenceLog;
        const char* silenceMessage;
        const char* silenceEvent;
        const char* downloadTimeoutLog;
    };
    virtual const LostTexts& Lost() const = 0;
};

}  // namespace qm
