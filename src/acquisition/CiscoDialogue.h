#pragma once
// The Cisco (ASA, PIX, FWSM) dialogue: Telnet login, the privileged "enable" login, the
// setup after login, and the steps the prompt notifications walk: pager off, version and
// configuration once after login; the configuration and the connection table every poll.

#include "acquisition/DialogueChannel.h"

#include <string>

namespace qm {

class CiscoDialogue : public FirewallDialogue {
public:
    explicit CiscoDialogue(DialogueChannel& channel);

    const char* Name() const override { return "Cisco"; }
    bool Login() override;
    bool Setup() override;
    void Step(std::int32_t state) override;
    bool IsCaptureState(std::int32_t state) const override;
    std::int32_t SetupEndState() const override { return kStateIdle; }
    bool UnitIdentified() const override { return identified_; }
    std::string_view PagerText() const override { return "<--- More --->"; }
    const LostTexts& Lost() const override;

    // The connection-table command for the unit's output format, before '|' splits it.
    static std::string ConnectionCommand(bool newFormat, bool oldFormat, const std::string& downloadFilter);

private:
    bool TelnetLogin();
    bool EnableLogin();
    bool FailTelnet(const std::string& message, const char* log, const std::string& logValue, const char* event);
    const char* ConfigCommand() const;

    DialogueChannel& channel_;
    std::string enableCommand_;
    // The Telnet login already read the banner that comes before the first prompt.
    bool helpBannerSeen_ = false;
    bool identified_ = false;
};

}  // namespace qm
