/*
 * Implements the Cisco console dialogue on top of CliSession, driven by the stage_ state machine.
 * OnStart either asks for the login over Telnet or goes straight to LoggedIn. OnLine routes login
 * and enable answers to their checks and every other line to Command. Command dispatches by stage
 * to the user, privileged or configure handlers, and ShowCommand renders through the Cisco
 * renderer. Each handled line is written to the transcript with an impact before its answer is
 * queued, and anything unrecognised gets the caret error from InvalidInput.
 */
#include "server/CiscoCli.h"

#include "model/CiscoRenderer.h"
#include "support/Numbers.h"

namespace qm::fwsim {
namespace {

// This is the default pager height including the pager line; the pager shows 23 lines of output,
// then "<--- More --->".
constexpr int kPageLines = 24;
// Three failed logins end the session, while three failed enables only return the session to the
// user prompt.
constexpr int kAttempts = 3;
constexpr const char* kHelpBanner = "Type help or '?' for a list of available commands.\r\n";
// Shown only under the trickyBanner fault, both before the Telnet login question and again after
// login.
constexpr const char* kTrickyBanner =
    "##########################################################\r\n"
    "# NOTICE > this device is monitored. login: is audited # #\r\n"
    "##########################################################\r\n";

// Matches clear, reload, or write erase with write abbreviated to at least two letters. Callers
// record these lines as Destructive and change nothing else.
bool IsClearCommand(const std::vector<CommandWord>& words)
{
    return !words.empty() && (Abbreviates(words[0].text, "clear") || Abbreviates(words[0].text, "reload") ||
                              (words[0].text.size() >= 2 && Abbreviates(words[0].text, "write") && words.size() > 1 &&
                               Abbreviates(words[1].text, "erase")));
}

}  // namespace

// Sets the ASA-style pager text with the erase string that overwrites it once a key is pressed.
CiscoCli::CiscoCli(std::shared_ptr<const SimulatedDevice> device, int connection)
    : CliSession(std::move(device), connection)
{
    SetMoreText("<--- More --->", "\r              \r");
    SetPageLines(kPageLines);
}

// An authenticated transport (SSH) skips the login questions and gets the banner and first prompt
// at once.
void CiscoCli::OnStart(LoginMode mode)
{
    if (mode == LoginMode::Telnet) {
        Emit("\r\n\r\n");
        if (Faults().trickyBanner) Emit(kTrickyBanner);
        Emit("User Access Verification\r\n\r\n");
        AskLogin();
        return;
    }
    LoggedIn();
}

// An exec command runs in the privileged stage with the pager off, so show commands answer in full
// without enable. Executing() also keeps Command from counting the command.
void CiscoCli::OnExec(std::string_view command)
{
    stage_ = Stage::Privileged;
    SetPageLines(0);
    Command(command);
}

// Every failed attempt comes back here, so the user name question is repeated for each retry.
void CiscoCli::AskLogin()
{
    // PIX units ask for the Telnet password only.
    if (PixStyle()) {
        AskPassword(Stage::LoginPassword);
        return;
    }
    AskUsername(Stage::LoginName);
}

void CiscoCli::AskUsername(Stage stage)
{
    stage_ = stage;
    SetInputMode(InputMode::Line);
    Emit("Username: ");
}

void CiscoCli::AskPassword(Stage stage)
{
    stage_ = stage;
    SetInputMode(InputMode::Secret);
    Emit("Password: ");
}

// PIX checks only the password. Other units need both the name given at the Username question and
// the password to match. failedLogins_ is never reset, so the third mismatch in a session prints
// the final message and finishes.
void CiscoCli::CheckLogin(std::string_view password)
{
    const DeviceAccounts& accounts = Device().accounts;
    const bool userOk = PixStyle() || loginName_ == accounts.user;
    if (userOk && password == accounts.password) {
        SetInputMode(InputMode::Line);
        LoggedIn();
        return;
    }
    ++failedLogins_;
    if (failedLogins_ >= kAttempts) {
        Emit(PixStyle() ? "\r\n% Bad passwords\r\n" : "\r\n% Login invalid\r\n\r\n% Bad passwords\r\n");
        Finish();
        return;
    }
    Emit(PixStyle() ? "Invalid password\r\n" : "\r\n% Login invalid\r\n\r\n");
    AskLogin();
}

// Under the autoEnable fault the session starts at the "#" prompt without any enable step.
void CiscoCli::LoggedIn()
{
    if (Faults().trickyBanner) Emit(kTrickyBanner);
    Emit(kHelpBanner);
    stage_ = Faults().autoEnable ? Stage::Privileged : Stage::User;
    SetInputMode(InputMode::Line);
    EmitPrompt();
}

// The prompt is empty in the login and enable stages, so Tick sends no stray prompt there and
// Record uses an empty context.
std::string CiscoCli::PromptText() const
{
    switch (stage_) {
    case Stage::User: return Unit().hostname + "> ";
    case Stage::Privileged: return Unit().hostname + "# ";
    case Stage::Configure: return Unit().hostname + "(config)# ";
    default: return {};
    }
}

// Login and enable answers go to the transcript under fixed contexts, and passwords are marked
// Secret. Any line in the User, Privileged or Configure stage is treated as a command.
void CiscoCli::OnLine(std::string_view line)
{
    switch (stage_) {
    case Stage::LoginName:
        RecordIn("Username:", line, CommandImpact::ReadOnly);
        loginName_ = std::string(line);
        AskPassword(Stage::LoginPassword);
        return;
    case Stage::LoginPassword:
        RecordIn("Password:", line, CommandImpact::Secret);
        CheckLogin(line);
        return;
    case Stage::EnableName:
        RecordIn("Username:", line, CommandImpact::ReadOnly);
        enableName_ = std::string(line);
        AskPassword(Stage::EnablePassword);
        return;
    case Stage::EnablePassword:
        RecordIn("Password:", line, CommandImpact::Secret);
        CheckEnable(line);
        return;
    default:
        Command(line);
        return;
    }
}

// Under the enableAsksUsername fault, enable first asks for a user name, which CheckEnable then
// compares with the account user.
void CiscoCli::StartEnable()
{
    if (Faults().enableAsksUsername) {
        AskUsername(Stage::EnableName);
        return;
    }
    AskPassword(Stage::EnablePassword);
}

// An empty enable password falls back to the login password. The counter is reset on success and
// after the third failure, so each new enable gets three tries. After three failures the session
// returns to User, because the stage is EnablePassword at this point.
void CiscoCli::CheckEnable(std::string_view password)
{
    const DeviceAccounts& accounts = Device().accounts;
    const std::string& expected = accounts.enablePassword.empty() ? accounts.password : accounts.enablePassword;
    const bool nameOk = !Faults().enableAsksUsername || enableName_ == accounts.user;
    SetInputMode(InputMode::Line);
    if (nameOk && password == expected) {
        failedEnables_ = 0;
        stage_ = Stage::Privileged;
        EmitPrompt();
        return;
    }
    ++failedEnables_;
    if (failedEnables_ >= kAttempts) {
        failedEnables_ = 0;
        Emit("Access denied.\r\n");
        stage_ = Stage::User;
        EmitPrompt();
        return;
    }
    Emit("Invalid password\r\n");
    StartEnable();
}

// The caret column is the prompt width plus the word's offset. For example, with the prompt
// "asa5510> " (9 characters) and offset 5, 14 spaces come before '^'. Answer then queues the
// prompt after the error.
void CiscoCli::InvalidInput(std::string_view line, std::size_t offset)
{
    // The caret sits under the first character the unit could not take.
    Record(line, CommandImpact::ReadOnly);
    Answer(std::string(PromptText().size() + offset, ' ') + "^\r\nERROR: % Invalid input detected at '^' marker.\r\n");
}

// When the silentAfterCommand fault has tripped, the line gets no record, no answer and no prompt.
// Exec commands bypass the count.
void CiscoCli::Command(std::string_view line)
{
    if (!Executing() && !CountCommand()) return;
    const std::vector<CommandWord> words = SplitWords(line);
    if (words.empty()) {
        Record(line, CommandImpact::ReadOnly);
        EmitPrompt();
        return;
    }
    // exit, quit and logout must be typed in full. In configure mode they only leave configure
    // mode; anywhere else they end the session.
    if (IsExactly(words, {"exit"}) || IsExactly(words, {"quit"}) || IsExactly(words, {"logout"})) {
        Record(line, CommandImpact::ReadOnly);
        if (stage_ == Stage::Configure) {
            stage_ = Stage::Privileged;
            EmitPrompt();
            return;
        }
        Emit("\r\nLogoff\r\n\r\n");
        Finish();
        return;
    }
    // Configure mode is checked before enable, so every line typed there, enable included, goes to
    // ConfigureCommand.
    if (stage_ == Stage::Configure) {
        ConfigureCommand(words, line);
        return;
    }
    const std::string_view first = words[0].text;
    // enable needs at least "en" and accepts one optional level from 0 to 15. A second argument
    // puts the caret under the third word, and a non-numeric or out-of-range level puts it under
    // the level.
    if (first.size() >= 2 && Abbreviates(first, "enable")) {
        Record(line, CommandImpact::ReadOnly);
        if (words.size() > 2) {
            InvalidInput(line, words[2].offset);
            return;
        }
        if (words.size() == 2) {
            const auto level = ParseInt64(words[1].text, 0, 15);
            if (!level) {
                InvalidInput(line, words[1].offset);
                return;
            }
        }
        // Already privileged: enable just prints the prompt again.
        if (stage_ == Stage::Privileged) {
            EmitPrompt();
            return;
        }
        StartEnable();
        return;
    }
    // At the "host> " prompt the only command accepted is show version; anything else gets the
    // caret under the first word.
    if (stage_ == Stage::User) {
        if (StartsWith(words, {"show", "version"})) {
            ShowCommand(words, line);
            return;
        }
        InvalidInput(line, words[0].offset);
        return;
    }
    PrivilegedCommand(words, line);
}

// Handles commands at the "#" prompt after exit, enable and configure mode have been filtered out
// by Command.
void CiscoCli::PrivilegedCommand(const std::vector<CommandWord>& words, std::string_view line)
{
    const std::string_view first = words[0].text;
    // disable needs at least three letters ("dis").
    if (Abbreviates(first, "disable") && first.size() >= 3) {
        Record(line, CommandImpact::ReadOnly);
        stage_ = Stage::User;
        EmitPrompt();
        return;
    }
    if (IsExactly(words, {"no", "pager"})) {
        // Removes "pager lines" from the running configuration.
        Record(line, CommandImpact::ConfigChange);
        SetPageLines(0);
        EmitPrompt();
        return;
    }
    // PIX rejects terminal pager at the word pager. Other units need exactly one number from 0 to
    // 2147483647; a missing number puts the caret at the end of the line and 0 turns the pager
    // off.
    if (StartsWith(words, {"terminal", "pager"})) {
        Record(line, CommandImpact::ReadOnly);
        if (PixStyle()) {
            InvalidInput(line, words[1].offset);
            return;
        }
        const auto lines = words.size() == 3 ? ParseInt64(words[2].text, 0, 2147483647) : std::nullopt;
        if (!lines) {
            InvalidInput(line, words.size() > 2 ? words[2].offset : line.size());
            return;
        }
        SetPageLines(static_cast<int>(*lines));
        EmitPrompt();
        return;
    }
    if (Abbreviates(first, "show") && first.size() >= 2) {
        ShowCommand(words, line);
        return;
    }
    // Clear, reload and write erase are only recorded as Destructive; they leave the simulated
    // unit unchanged.
    if (IsClearCommand(words)) {
        Record(line, CommandImpact::Destructive);
        EmitPrompt();
        return;
    }
    if (StartsWith(words, {"configure", "terminal"})) {
        Record(line, CommandImpact::ReadOnly);
        stage_ = Stage::Configure;
        EmitPrompt();
        return;
    }
    InvalidInput(line, words[0].offset);
}

// Configure mode accepts any line. Only end, show and the destructive commands are handled apart,
// and everything else is recorded as ConfigChange.
void CiscoCli::ConfigureCommand(const std::vector<CommandWord>& words, std::string_view line)
{
    if (IsExactly(words, {"end"})) {
        Record(line, CommandImpact::ReadOnly);
        stage_ = Stage::Privileged;
        EmitPrompt();
        return;
    }
    if (Abbreviates(words[0].text, "show") && words[0].text.size() >= 2) {
        ShowCommand(words, line);
        return;
    }
    if (IsClearCommand(words)) {
        Record(line, CommandImpact::Destructive);
        EmitPrompt();
        return;
    }
    Record(line, CommandImpact::ConfigChange);
    if (IsExactly(words, {"no", "pager"})) SetPageLines(0);
    // Only a valid line count changes the pager; "pager lines abc" is still recorded and accepted
    // without effect.
    if (StartsWith(words, {"pager", "lines"}) && words.size() == 3) {
        if (const auto lines = ParseInt64(words[2].text, 0, 2147483647)) SetPageLines(static_cast<int>(*lines));
    }
    EmitPrompt();
}

// A bare "show" puts the caret at the end of the line. Each keyword has a minimum length: "ver"
// for version, "run" for running-config, "conf" for configuration and "con" for conn.
void CiscoCli::ShowCommand(const std::vector<CommandWord>& words, std::string_view line)
{
    if (words.size() < 2) {
        InvalidInput(line, line.size());
        return;
    }
    const std::string_view what = words[1].text;
    // The current traffic snapshot supplies the time for the uptime in show version.
    const auto now = Device().traffic->Current().now;
    if (Abbreviates(what, "version") && what.size() >= 3 && words.size() == 2) {
        Record(line, CommandImpact::ReadOnly);
        AnswerRendered([&](TextWriter& out) { RenderCiscoVersion(Unit(), now, out); });
        return;
    }
    if (words.size() == 2 && ((Abbreviates(what, "running-config") && what.size() >= 3) ||
                              (Abbreviates(what, "configuration") && what.size() >= 4))) {
        Record(line, CommandImpact::ReadOnly);
        AnswerRendered([&](TextWriter& out) { RenderCiscoRunningConfig(Unit(), out); });
        return;
    }
    if (Abbreviates(what, "conn") && what.size() >= 3) {
        ShowConnections(words, 2, line);
        return;
    }
    InvalidInput(line, words[1].offset);
}

// The filter words start at index first. A rejected index equal to words.size() means an argument
// is missing, so the caret goes to the end of the line.
void CiscoCli::ShowConnections(const std::vector<CommandWord>& words, std::size_t first, std::string_view line)
{
    CiscoConnectionFilter filter;
    if (const auto rejected = ParseCiscoConnectionWords(words, first, filter)) {
        InvalidInput(line, *rejected < words.size() ? words[*rejected].offset : line.size());
        return;
    }
    Record(line, CommandImpact::ReadOnly);
    const TrafficSnapshot snapshot = Device().traffic->Current();
    std::string header;
    // The header is rendered once from the snapshot's session count and peak, and count-only
    // filters answer with the header alone.
    RenderInto(header, [&](TextWriter& out) {
        RenderCiscoConnectionHeader(snapshot.sessions->size(), snapshot.peakSessions, out);
    });
    if (filter.countOnly) {
        Answer(std::move(header));
        return;
    }
    const UnitProfile* unit = &Unit();
    // The factory captures the snapshot, filter, header and unit pointer by value, so it stays
    // usable after this call when StreamListing hands it to a TrickleSource. The unit pointer
    // stays valid because the session holds the device.
    const auto makeList = [snapshot, filter, unit, header]() -> std::unique_ptr<OutputSource> {
        auto list = std::make_unique<SessionListSource>(
            snapshot, [filter](const SimSession& s) { return filter.Matches(s); },
            [unit](const SimSession& s, TextWriter& out) { RenderCiscoConnectionLine(*unit, s, out); }, nullptr);
        list->SetHeader(header);
        return list;
    };
    StreamListing(makeList);
}

}  // namespace qm::fwsim
