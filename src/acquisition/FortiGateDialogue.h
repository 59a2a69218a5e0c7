#pragma once
// The FortiGate dialogue: Telnet login, the setup after login (token, access banner, backup
// notice, prompt) and the steps that the prompt notifications walk: once after login the
// VDOM, interface list, console output, status, session timeouts and HA members; on every
// poll the session filter reset, the download filter and the session list (and on an
// active-active cluster the subsidiary unit's list), then the IPv6 session list into a
// capture of its own, unless the unit refused it earlier on this connection.

#include "acquisition/DialogueChannel.h"
#include "acquisition/Terminal.h"

#include <atomic>
#include <string>
#include <string_view>

namespace qm {

// What may follow a taken password.
enum class AfterLogin : std::size_t { Token, AccessBanner, BackupNotice, Hash, Dollar };

class FortiGateDialogue : public FirewallDialogue {
public:
    explicit FortiGateDialogue(DialogueChannel& channel);

    const char* Name() const override { return "FortiGate"; }
    bool Login() override;
    bool Setup() override;
    void Step(std::int32_t state) override;
    bool IsCaptureState(std::int32_t state) const override;
    bool KeepsAnswer(std::int32_t state) const override;
    std::int32_t SetupEndState() const override { return kStateFortiGateIdle; }
    bool UnitIdentified() const override { return identified_; }
    std::string_view PagerText() const override { return "--More-- "; }
    const LostTexts& Lost() const override;

private:
    bool TelnetLogin();
    bool FailTelnetWait(const std::string& error, const char* timeoutEvent, const char* otherEvent);
    // Waits for the prompt after the login, answering the token question, the access banner
    // and the backup notice on the way; the prompt found (kind: "#" or "$"), or why not.
    // answered is false when the login failed on the way (no token).
    TerminalResult<FoundText> AwaitPrompt(AfterLogin& kind, bool& answered);
    // Asks for the token the unit wants and sends it; false (the login failed) without one.
    bool SendToken(std::string_view received);
    // The named VDOM was entered: the unit did not refuse the "edit". Fails the login if not.
    bool VdomEntered();
    void ConsoleSetup();
    void SessionFilterReset();
    void SubsidiarySwitch();
    bool IsCluster() const;
    // The end of a poll's output: asks for the IPv6 session list first (true: its prompt is
    // awaited), then closes its capture.
    bool RequestIPv6List();
    void EndIPv6List();

    DialogueChannel& channel_;
    // The prompt of the context the polls run in: the learned prompt, or the global prompt
    // when "config global" entered the global context.
    std::string sessionPrompt_;
    bool identified_ = false;
    bool clusterPoll_ = false;
    // The IPv6 list was asked for in this poll: its answer is kept (read by the receive
    // handler's thread too).
    std::atomic<bool> ipv6ListAsked_{false};
    // The unit answered it with an error: this connection polls without it.
    bool ipv6ListRefused_ = false;
};

}  // namespace qm
