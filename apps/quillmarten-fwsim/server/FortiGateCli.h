#pragma once
// The FortiGate console: login, optional token, access banner and backup notice, the "#"
// (or read-only "$") prompt with its VDOM and configuration contexts, the commands the
// monitor uses and the "--More--" pager until the console output is set to standard.

#include <string>
#include <vector>

#include "server/CliSession.h"
#include "server/SessionFilters.h"

namespace qm::fwsim {

class FortiGateCli : public CliSession {
public:
    FortiGateCli(std::shared_ptr<const SimulatedDevice> device, int connection);

protected:
    void OnStart(LoginMode mode) override;
    void OnLine(std::string_view line) override;
    void OnKey(char key) override;
    std::string PromptText() const override;
    void OnExec(std::string_view command) override;

private:
    enum class Stage { LoginName, LoginPassword, Token, AccessBanner, Shell, Confirm };
    // One level of the context stack: a configuration section or an entry being edited.
    struct Frame {
        std::string name;
        bool isConfig = false;  // opened by "config ..." (else by "edit ...")
    };

    void AskLogin();
    void CheckPassword(std::string_view password);
    // A wrong password or token: the login question again, or the end after three.
    void RefuseLogin();
    void AfterLogin();
    void ShowPromptAfterLogin();
    void Command(std::string_view line);
    bool InScope() const;  // where diagnose, get and execute run
    void ConfigCommand(const std::vector<CommandWord>& words);
    void SessionCommand(const std::vector<CommandWord>& words);
    // "diagnose sys session6 list": the IPv6 sessions.
    void Session6Command(const std::vector<CommandWord>& words);
    void HaManage(const std::vector<CommandWord>& words);
    void ParseError(std::string_view word);
    void StreamSessions(const UnitProfile& unit, const std::shared_ptr<LiveTraffic>& traffic, bool ipv6 = false);
    const UnitProfile& CurrentUnit() const;

    Stage stage_ = Stage::LoginName;
    std::string loginName_;
    int failedLogins_ = 0;
    std::vector<Frame> frames_;
    FortiGateSessionFilter filter_;
    bool onSubsidiary_ = false;
    bool pendingOutputMore_ = true;  // console output chosen in the open console section
};

}  // namespace qm::fwsim
