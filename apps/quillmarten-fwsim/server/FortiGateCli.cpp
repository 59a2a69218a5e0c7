/*
 * Simulates a FortiGate console on top of CliSession. stage_ walks a connection through the login
 * name, password, optional token and access banner into the shell, and the shell dispatches each
 * line by its first word. frames_ is a stack of "config" sections and "edit" entries that decides
 * the prompt and which commands are allowed. Session listings are streamed from snapshots of the
 * unit's live traffic, narrowed by the session filter. The pager setting lives in the device and
 * is shared by all sessions, which read it when they start and write it when a console section is
 * closed with "end".
 */
#include "server/FortiGateCli.h"

#include "model/FortiGateRenderer.h"

#include <algorithm>

namespace qm::fwsim {
namespace {

// Lines per page while the pager is on; 0, as set for single commands, switches paging off.
constexpr int kPageLines = 25;
constexpr int kLoginAttempts = 3;

constexpr const char* kTrickyBanner =
    "#################################################################\r\n"
    "# WARNING > Authorised users only. Your login: and actions are  #\r\n"
    "# recorded > unauthorised access is prosecuted #\r\n"
    "#################################################################\r\n";

constexpr const char* kAccessBanner =
    "\r\nThis system is for authorised use only. Activity may be monitored and reported.\r\n\r\n"
    "(Press 'a' to accept):";

// Any prefix counts, so inside a section "d", "p" and "u" alone are taken as destructive.
bool IsDestructiveWord(std::string_view word)
{
    return Abbreviates(word, "delete") || Abbreviates(word, "purge") || Abbreviates(word, "unset");
}

// Only the first standalone line is rewritten; output without it comes back unchanged.
std::string ReplaceHaMode(std::string status)
{
    const std::string from = "Current HA mode: standalone";
    const std::size_t at = status.find(from);
    if (at != std::string::npos) status.replace(at, from.size(), "Current HA mode: a-a, master");
    return status;
}

}  // namespace

FortiGateCli::FortiGateCli(std::shared_ptr<const SimulatedDevice> device, int connection)
    : CliSession(std::move(device), connection)
{
    // The second text, a return, nine blanks and a return, is as long as the nine-character
    // marker, so it can blank the marker out on its own line.
    SetMoreText("--More-- ", "\r         \r");
    SetPageLines(Device().consoleOutputMore->load() ? kPageLines : 0);
}

// Only Telnet asks for a login here; every other mode goes straight to AfterLogin, skipping name,
// password and token.
void FortiGateCli::OnStart(LoginMode mode)
{
    if (mode == LoginMode::Telnet) {
        Emit("\r\n");
        if (Faults().trickyBanner) Emit(kTrickyBanner);
        AskLogin();
        return;
    }
    if (Faults().trickyBanner) Emit(kTrickyBanner);
    AfterLogin();
}

// A single command skips the login and runs without the pager, so its output is never held behind
// "--More--".
void FortiGateCli::OnExec(std::string_view command)
{
    stage_ = Stage::Shell;
    SetPageLines(0);
    Command(command);
}

void FortiGateCli::AskLogin()
{
    stage_ = Stage::LoginName;
    SetInputMode(InputMode::Line);
    Emit(Unit().hostname + " login: ");
}

const UnitProfile& FortiGateCli::CurrentUnit() const
{
    return onSubsidiary_ ? Device().subsidiaryUnit : Unit();
}

// With hostname "FGT" and frames vdom and root this gives "FGT (root) # "; a read-only account or
// the subsidiary unit gets "$ ". Outside the shell the prompt is empty.
std::string FortiGateCli::PromptText() const
{
    if (stage_ != Stage::Shell) return {};
    std::string prompt = CurrentUnit().hostname + " ";
    if (!frames_.empty()) prompt += "(" + frames_.back().name + ") ";
    prompt += (Faults().readOnly || onSubsidiary_) ? "$ " : "# ";
    return prompt;
}

void FortiGateCli::OnLine(std::string_view line)
{
    switch (stage_) {
    case Stage::LoginName:
        RecordIn("login:", line, CommandImpact::ReadOnly);
        // An empty name asks again without counting as a failed login.
        if (line.empty()) {
            AskLogin();
            return;
        }
        loginName_ = std::string(line);
        stage_ = Stage::LoginPassword;
        SetInputMode(InputMode::Secret);
        Emit("Password: ");
        return;
    case Stage::LoginPassword:
        RecordIn("Password:", line, CommandImpact::Secret);
        CheckPassword(line);
        return;
    case Stage::Token:
        RecordIn("Token:", line, CommandImpact::Secret);
        SetInputMode(InputMode::Line);
        // An empty token is always refused; with no code configured, any non-empty line is
        // accepted.
        if (line.empty() || (!Faults().tokenCode.empty() && line != Faults().tokenCode)) {
            RefuseLogin();
            return;
        }
        AfterLogin();
        return;
    case Stage::Confirm:
        Record(line, CommandImpact::ReadOnly);
        stage_ = Stage::Shell;
        // Only a first letter of y or Y goes ahead and ends the session; any other answer just
        // returns to the prompt.
        if (!line.empty() && (line[0] == 'y' || line[0] == 'Y')) {
            Emit("\r\nThe system is going down NOW !!\r\n");
            Finish();
            return;
        }
        EmitPrompt();
        return;
    case Stage::AccessBanner:
        // In this stage the input mode is Key, so the answer arrives in OnKey rather than here.
        return;
    case Stage::Shell:
        Command(line);
        return;
    }
}

void FortiGateCli::CheckPassword(std::string_view password)
{
    const DeviceAccounts& accounts = Device().accounts;
    // A wrong name and a wrong password both lead to the same refusal, so neither is told apart.
    if (loginName_ == accounts.user && password == accounts.password) {
        // The count starts again on a right password, before any token is asked.
        failedLogins_ = 0;
        if (Faults().token) {
            stage_ = Stage::Token;
            SetInputMode(InputMode::Secret);
            Emit("Token: ");
            return;
        }
        SetInputMode(InputMode::Line);
        AfterLogin();
        return;
    }
    RefuseLogin();
}

void FortiGateCli::RefuseLogin()
{
    ++failedLogins_;
    Emit("Login incorrect\r\n");
    // With three attempts, the third failure in a row ends the session instead of asking again.
    if (failedLogins_ >= kLoginAttempts) {
        Finish();
        return;
    }
    AskLogin();
}

void FortiGateCli::AfterLogin()
{
    if (Faults().accessBanner) {
        stage_ = Stage::AccessBanner;
        SetInputMode(InputMode::Key);
        Emit(kAccessBanner);
        return;
    }
    ShowPromptAfterLogin();
}

void FortiGateCli::OnKey(char key)
{
    if (stage_ != Stage::AccessBanner) return;
    // Line-end bytes and NUL do not answer the banner.
    if (key == '\r' || key == '\n' || key == '\0') return;
    RecordIn("(Press 'a' to accept):", std::string_view(&key, 1), CommandImpact::ReadOnly);
    SetInputMode(InputMode::Line);
    Emit("\r\n");
    // Any key other than a lowercase 'a', including 'A', refuses the banner and ends the session.
    if (key != 'a') {
        Finish();
        return;
    }
    ShowPromptAfterLogin();
}

void FortiGateCli::ShowPromptAfterLogin()
{
    if (Faults().autoBackup) Emit("\r\nAuto backup config in progress, please wait...\r\nAuto backup config done.\r\n");
    stage_ = Stage::Shell;
    Emit("\r\n");
    EmitPrompt();
}

// Frames vdom and root, or global alone, are in scope; vdom alone, or a section such as "system
// console" opened anywhere, is not.
bool FortiGateCli::InScope() const
{
    // At the top, inside a VDOM ("edit root" under "config vdom") or in "config global".
    if (frames_.empty()) return true;
    const Frame& last = frames_.back();
    if (last.isConfig) return last.name == "global";
    return frames_.size() >= 2 && frames_[frames_.size() - 2].name == "vdom";
}

void FortiGateCli::ParseError(std::string_view word)
{
    Answer("command parse error before '" + std::string(word) + "'\r\nCommand fail. Return code -61\r\n");
}

void FortiGateCli::Command(std::string_view line)
{
    const std::vector<CommandWord> words = SplitWords(line);
    // Outside a single command, a false CountCommand drops the line with no record and no prompt.
    if (!Executing() && !CountCommand()) return;
    if (words.empty()) {
        Record(line, CommandImpact::ReadOnly);
        EmitPrompt();
        return;
    }
    const std::string_view first = words[0].text;
    const bool inConfigSection = !InScope();

    // The order matters for abbreviations: "e" matches "end" before "execute" or "exit" is tried,
    // and "s" means "set", not "show". get, show and the destructive words go to the section
    // handler only inside a section.
    if (Abbreviates(first, "end") || Abbreviates(first, "next") || Abbreviates(first, "abort") ||
        Abbreviates(first, "config") || Abbreviates(first, "edit") || Abbreviates(first, "set") ||
        (inConfigSection && (IsDestructiveWord(first) || Abbreviates(first, "get") || Abbreviates(first, "show")))) {
        ConfigCommand(words);
        return;
    }
    if (inConfigSection) {
        Record(line, CommandImpact::ReadOnly);
        ParseError(first);
        return;
    }
    // Prefixes work here too, so "ex" or "q" alone leave; "e" never gets here because it already
    // means "end".
    if (IsExactly(words, {"exit"}) || IsExactly(words, {"quit"})) {
        Record(line, CommandImpact::ReadOnly);
        // On the subsidiary unit, exit returns to the primary unit instead of closing the
        // connection.
        if (onSubsidiary_) {
            onSubsidiary_ = false;
            Emit("\r\n");
            EmitPrompt();
            return;
        }
        Finish();
        return;
    }
    if (Abbreviates(first, "diagnose")) {
        const bool sys = words.size() > 1 && Abbreviates(words[1].text, "sys");
        // A read-only account is refused every "diagnose sys" command, with the error quoting the
        // "sys" word.
        if (sys && Faults().readOnly) {
            Record(line, CommandImpact::ReadOnly);
            ParseError(words[1].text);
            return;
        }
        if (IsExactly(words, {"diagnose", "netlink", "interface", "list"})) {
            Record(line, CommandImpact::ReadOnly);
            const TrafficSnapshot now = Device().traffic->Current();
            AnswerRendered([&](TextWriter& out) { RenderFortiGateInterfaceList(CurrentUnit(), now.now, out); });
            return;
        }
        // "session6" must be typed in full. With no-ipv6 set it falls through, and since
        // "session6" is longer than "session" it cannot abbreviate it, so it ends as a parse error
        // quoting "session6".
        if (sys && words.size() > 2 && words[2].text == "session6" && !Faults().noIPv6) {
            Session6Command(words);
            return;
        }
        if (sys && words.size() > 2 && Abbreviates(words[2].text, "session")) {
            SessionCommand(words);
            return;
        }
        Record(line, CommandImpact::ReadOnly);
        // The error quotes the deepest word typed: the third word after "sys", otherwise the
        // second, otherwise the first.
        ParseError(sys && words.size() > 2 ? words[2].text : words.size() > 1 ? words[1].text : first);
        return;
    }
    if (Abbreviates(first, "get")) {
        Record(line, CommandImpact::ReadOnly);
        if (IsExactly(words, {"get", "system", "status"})) {
            const TrafficSnapshot now = Device().traffic->Current();
            std::string status;
            RenderInto(status, [&](TextWriter& out) { RenderFortiGateSystemStatus(CurrentUnit(), now.now, out); });
            // With the ha fault, the standalone mode line of the rendered status is rewritten to
            // show an active-active master.
            Answer(Faults().haActiveActive ? ReplaceHaMode(std::move(status)) : std::move(status));
            return;
        }
        ParseError(words.size() > 1 ? words[1].text : first);
        return;
    }
    if (Abbreviates(first, "execute")) {
        if (Faults().readOnly) {
            Record(line, CommandImpact::ReadOnly);
            ParseError(words.size() > 1 ? words[1].text : first);
            return;
        }
        if (words.size() > 1 && Abbreviates(words[1].text, "ha")) {
            Record(line, CommandImpact::ReadOnly);
            HaManage(words);
            return;
        }
        if (words.size() > 1 && (Abbreviates(words[1].text, "reboot") || Abbreviates(words[1].text, "shutdown") ||
                                 Abbreviates(words[1].text, "factoryreset"))) {
            // The command is recorded as destructive when it is typed, before the y/n answer is
            // known.
            Record(line, CommandImpact::Destructive);
            stage_ = Stage::Confirm;
            // factoryreset warns that it will "reset"; reboot and shutdown both say "reboot".
            Emit("This operation will " + std::string(Abbreviates(words[1].text, "factoryreset") ? "reset" : "reboot") +
                     " the system !\r\nDo you want to continue? (y/n)",
                 OutputKind::Command);
            return;
        }
        Record(line, CommandImpact::ReadOnly);
        ParseError(words.size() > 1 ? words[1].text : first);
        return;
    }
    Record(line, CommandImpact::ReadOnly);
    ParseError(first);
}

void FortiGateCli::ConfigCommand(const std::vector<CommandWord>& words)
{
    // The recorded text is rebuilt from the words, so extra blanks in the typed line are
    // collapsed.
    const std::string line = JoinWords(words, 0);
    const std::string_view first = words[0].text;
    if (Abbreviates(first, "config")) {
        Record(line, CommandImpact::ReadOnly);
        if (words.size() < 2) {
            Answer("Command fail. Return code -1\r\n");
            return;
        }
        const bool atTop = frames_.empty();
        // "config vd" or "config g" match as well; the frame stores the full keyword, because
        // InScope and edit compare full names.
        if (IsExactly(words, {"config", "vdom"}) || IsExactly(words, {"config", "global"})) {
            // vdom and global open only at the top and never on the subsidiary unit.
            if (!atTop || onSubsidiary_) {
                ParseError(words[1].text);
                return;
            }
            frames_.push_back({Abbreviates(words[1].text, "vdom") ? "vdom" : "global", true});
            EmitPrompt();
            return;
        }
        // Other sections are named by their last word, so "config firewall policy" pushes
        // "policy".
        std::string name(words.back().text);
        if (IsExactly(words, {"config", "system", "console"})) {
            name = "console";
            // The pending output setting starts from the pager state this session currently has.
            pendingOutputMore_ = PageLines() > 0;
        }
        frames_.push_back({name, true});
        EmitPrompt();
        return;
    }
    if (Abbreviates(first, "edit")) {
        Record(line, CommandImpact::ReadOnly);
        if (frames_.empty() || words.size() != 2) {
            ParseError(words.size() > 1 ? words[1].text : first);
            return;
        }
        const auto& vdoms = Device().vdoms;
        // Under vdom an entry must be "root" or one of the device's VDOMs, compared as typed.
        if (frames_.back().name == "vdom" && words[1].text != "root" &&
            std::find(vdoms.begin(), vdoms.end(), words[1].text) == vdoms.end()) {
            Answer("entry not found in datasource\r\n\r\nvalue parse error before '" + std::string(words[1].text) +
                   "'\r\nCommand fail. Return code -3\r\n");
            return;
        }
        frames_.push_back({std::string(words[1].text), false});
        EmitPrompt();
        return;
    }
    if (Abbreviates(first, "next")) {
        Record(line, CommandImpact::ReadOnly);
        // next leaves only an "edit" frame; at a config frame it does nothing.
        if (!frames_.empty() && !frames_.back().isConfig) frames_.pop_back();
        EmitPrompt();
        return;
    }
    if (Abbreviates(first, "end") || Abbreviates(first, "abort")) {
        Record(line, CommandImpact::ReadOnly);
        if (frames_.empty()) {
            ParseError(first);
            return;
        }
        while (!frames_.empty() && !frames_.back().isConfig) frames_.pop_back();
        const bool console = !frames_.empty() && frames_.back().name == "console";
        if (!frames_.empty()) frames_.pop_back();
        // Only "end" keeps a console change; "abort" drops it and leaves the shared pager setting
        // as it was.
        if (console && Abbreviates(first, "end")) {
            // The console setting is the unit's: every later session sees it too.
            Device().consoleOutputMore->store(pendingOutputMore_);
            SetPageLines(pendingOutputMore_ ? kPageLines : 0);
        }
        EmitPrompt();
        return;
    }
    if (Abbreviates(first, "set")) {
        // set needs an open section that is out of scope, so it is refused inside a VDOM entry or
        // directly inside global.
        if (frames_.empty() || InScope()) {
            Record(line, CommandImpact::ReadOnly);
            ParseError(first);
            return;
        }
        // Every accepted set is recorded as a config change, but only console output is
        // remembered.
        Record(line, CommandImpact::ConfigChange);
        if (frames_.back().name == "console" && words.size() == 3 && Abbreviates(words[1].text, "output")) {
            // The value must be typed in full; only the "output" keyword may be shortened.
            if (words[2].text == "standard") {
                pendingOutputMore_ = false;
            } else if (words[2].text == "more") {
                pendingOutputMore_ = true;
            } else {
                Answer("value parse error before '" + std::string(words[2].text) +
                       "'\r\nCommand fail. Return code -61\r\n");
                return;
            }
        }
        EmitPrompt();
        return;
    }
    if (IsDestructiveWord(first)) {
        // Recorded as destructive, but nothing in the simulated unit is changed.
        Record(line, CommandImpact::Destructive);
        EmitPrompt();
        return;
    }
    // get and show inside a section: the section's settings.
    Record(line, CommandImpact::ReadOnly);
    // In the console section, get and show report the pending value, not the one currently saved.
    if (!frames_.empty() && frames_.back().name == "console")
        Answer(std::string("output              : ") + (pendingOutputMore_ ? "more" : "standard") + "\r\n");
    else
        EmitPrompt();
}

void FortiGateCli::SessionCommand(const std::vector<CommandWord>& words)
{
    const std::string line = JoinWords(words, 0);
    if (IsExactly(words, {"diagnose", "sys", "session", "list"})) {
        Record(line, CommandImpact::ReadOnly);
        // On the subsidiary unit the list comes from that unit's own traffic.
        StreamSessions(CurrentUnit(), onSubsidiary_ ? Device().subsidiaryTraffic : Device().traffic);
        return;
    }
    if (IsExactly(words, {"diagnose", "sys", "session", "ttl"})) {
        Record(line, CommandImpact::ReadOnly);
        AnswerRendered([&](TextWriter& out) { RenderFortiGateSessionTtl(CurrentUnit(), out); });
        return;
    }
    if (IsExactly(words, {"diagnose", "sys", "session", "clear"})) {
        // Clears every session that passes the filter on a real unit.
        Record(line, CommandImpact::Destructive);
        EmitPrompt();
        return;
    }
    if (StartsWith(words, {"diagnose", "sys", "session", "filter"})) {
        Record(line, CommandImpact::ReadOnly);
        if (words.size() == 4) {
            Answer(filter_.Describe());
            return;
        }
        // Changes are made on a copy, so a rejected word leaves the current filter untouched.
        FortiGateSessionFilter changed = filter_;
        const auto rejected = ApplyFortiGateFilterWords(words, 4, changed);
        if (rejected) {
            // The returned index names the word to quote; an index past the last word falls back
            // to the last word.
            ParseError(*rejected < words.size() ? words[*rejected].text : words.back().text);
            return;
        }
        filter_ = changed;
        EmitPrompt();
        return;
    }
    Record(line, CommandImpact::ReadOnly);
    ParseError(words.size() > 3 ? words[3].text : words.back().text);
}

void FortiGateCli::Session6Command(const std::vector<CommandWord>& words)
{
    const std::string line = JoinWords(words, 0);
    Record(line, CommandImpact::ReadOnly);
    if (IsExactly(words, {"diagnose", "sys", "session6", "list"})) {
        StreamSessions(CurrentUnit(), onSubsidiary_ ? Device().subsidiaryTraffic : Device().traffic, true);
        return;
    }
    ParseError(words.size() > 3 ? words[3].text : words.back().text);
}

void FortiGateCli::StreamSessions(const UnitProfile& unit, const std::shared_ptr<LiveTraffic>& traffic, bool ipv6)
{
    // The IPv4 list's filter ("diagnose sys session filter") does not narrow the IPv6 list.
    const FortiGateSessionFilter filter = filter_;
    const UnitProfile* unitPointer = &unit;
    // Each call of makeList takes its own traffic snapshot and ties the block times and the list
    // to that snapshot's clock.
    const auto makeList = [traffic, filter, unitPointer, ipv6]() -> std::unique_ptr<OutputSource> {
        TrafficSnapshot snapshot = traffic->Current();
        const std::int64_t now = snapshot.now;
        return std::make_unique<SessionListSource>(
            std::move(snapshot),
            [filter, ipv6](const SimSession& s) { return s.ipv6 == ipv6 && (ipv6 || filter.Matches(s)); },
            [unitPointer, now](const SimSession& s, TextWriter& out) {
                RenderFortiGateSessionBlock(*unitPointer, s, now, out);
            },
            [ipv6](std::size_t listed, TextWriter& out) {
                if (ipv6)
                    RenderFortiGateSession6Total(listed, out);
                else
                    RenderFortiGateSessionTotal(listed, out);
            });
    };
    StreamListing(makeList);
}

void FortiGateCli::HaManage(const std::vector<CommandWord>& words)
{
    // Only "execute ha manage" is accepted; the error quotes the word after "ha", or "ha" itself
    // when nothing follows.
    if (words.size() < 3 || !Abbreviates(words[2].text, "manage")) {
        ParseError(words.size() > 2 ? words[2].text : words[1].text);
        return;
    }
    // The peer is listed only with the ha fault and when the device has traffic for a subsidiary
    // unit.
    const bool cluster = Faults().haActiveActive && Device().subsidiaryTraffic != nullptr;
    std::string help = "<id>    please input peer box index.\r\n";
    if (cluster && !onSubsidiary_) help += "<1>     Subsidary unit " + Device().subsidiaryUnit.serial + "\r\n";
    // No index, or "?", shows the help, which lists the subsidiary only while on the primary unit.
    if (words.size() == 3 || words[3].text == "?") {
        Answer(help);
        return;
    }
    // "1" is the only index accepted, and only from the primary; afterwards the prompt and
    // listings come from the subsidiary until exit.
    if (!cluster || onSubsidiary_ || words[3].text != "1") {
        ParseError(words[3].text);
        return;
    }
    onSubsidiary_ = true;
    Emit("\r\n");
    EmitPrompt();
}

}  // namespace qm::fwsim
