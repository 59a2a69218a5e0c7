#pragma once
// The Cisco ASA, PIX and FWSM console: Telnet login (PIX asks for the password only), the
// "Type help or '?' ..." banner, "host> " and "host# " prompts, enable with its retries,
// the pager commands, show version / running / config / conn, the "<--- More --->" pager
// and the caret error for anything else.

#include <string>
#include <vector>

#include "server/CliSession.h"
#include "server/SessionFilters.h"

namespace qm::fwsim {

class CiscoCli : public CliSession {
public:
    CiscoCli(std::shared_ptr<const SimulatedDevice> device, int connection);

protected:
    void OnStart(LoginMode mode) override;
    void OnLine(std::string_view line) override;
    std::string PromptText() const override;
    void OnExec(std::string_view command) override;

private:
    enum class Stage {
        LoginName,
        LoginPassword,
        User,
        EnableName,
        EnablePassword,
        Privileged,
        Configure,
    };

    void AskLogin();
    void CheckLogin(std::string_view password);
    void LoggedIn();
    void Command(std::string_view line);
    void PrivilegedCommand(const std::vector<CommandWord>& words, std::string_view line);
    void ConfigureCommand(const std::vector<CommandWord>& words, std::string_view line);
    void StartEnable();
    void CheckEnable(std::string_view password);
    void ShowCommand(const std::vector<CommandWord>& words, std::string_view line);
    void ShowConnections(const std::vector<CommandWord>& words, std::size_t first, std::string_view line);
    void InvalidInput(std::string_view line, std::size_t offset);
    // Moves to stage and asks for the user name (echoed) or the password (not echoed).
    void AskUsername(Stage stage);
    void AskPassword(Stage stage);
    bool PixStyle() const { return Unit().personality == Personality::Pix; }

    Stage stage_ = Stage::LoginName;
    std::string loginName_;
    std::string enableName_;
    int failedLogins_ = 0;
    int failedEnables_ = 0;
};

}  // namespace qm::fwsim
