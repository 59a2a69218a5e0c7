/*
 * Drives the command-line dialogue with a FortiGate unit over a shared DialogueChannel. Login
 * handles Telnet only, answering the login and password questions. Setup then waits for the unit's
 * prompt, answering a token question, an access banner or a backup notice on the way, and learns
 * the prompt text. After that, each call to Step sends the one command of its state, switching the
 * watched prompt and the capture file first. Helpers that send several lines block the terminal,
 * wait for each prompt themselves, then set promptsAwaited to 1 and unblock before a last send, so
 * only that send's prompt is announced.
 */
#include "acquisition/FortiGateDialogue.h"

#include "acquisition/DialogueTexts.h"
#include "acquisition/Terminal.h"
#include "session/FortiGateParser.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"
#include "support/LogSecrets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace qm {

namespace {

constexpr const char* kDebugLogName = "QuillmartenDebug.txt";
// After an auto-backup notice, the prompt is looked for this many seconds from that notice instead
// of for the profile's timeout.
constexpr int kBackupNoticeSeconds = 30;

// What may follow a taken password, in the order of AfterLogin.
constexpr std::size_t kAfterLoginCount = 5;
// AwaitPrompt turns an index k into AfterLogin by a cast, and TelnetLogin copies these entries
// after "login:", so the order here must match the enum.
constexpr AwaitedText kAfterLoginTexts[kAfterLoginCount] = {
    {"Token:", true}, {"(Press 'a' to accept):", true}, {"Auto backup config", false}, {"#", true}, {"$", true}};

// One static table, returned by Lost() for every FortiGate dialogue; the entries holding %s or %d
// are printf formats.
const FirewallDialogue::LostTexts kFortiGateLost{
    "FortiGate Connection Lost Error.\n(Help Code: 0x1022)",
    "FortiGate Connection Lost Error-1.",
    "FGTConnectionLost01",
    "FortiGate requesting session table:%s",
    "FGTConnectionLost02",
    "FortiGate Connection Lost Error-2-%d.",
    "FortiGate Connection Lost Error..\n(Help Code: 0x1022)",
    "FGTConnectionLost03",
    "FortiGate download timeout:%d",
};

// A unit's answer for one log line: its lines joined by " | ", at most a few hundred characters.
std::string OneLine(std::string_view text)
{
    // The cap is checked before each character, and a trailing separator is trimmed at the end, so
    // the result never exceeds 300 characters.
    constexpr std::size_t kLongest = 300;
    std::string line;
    for (const char c : text) {
        if (line.size() >= kLongest) break;
        if (c == '\r' || c == '\n') {
            // Leading line breaks and runs of them add nothing: "\r\nabc\r\n\r\ndef\n" gives "abc
            // | def", because a separator is added only after text and never twice in a row.
            if (!line.empty() && !line.ends_with(" | ")) line += " | ";
        } else {
            line.push_back(c);
        }
    }
    while (line.ends_with(" | ")) line.resize(line.size() - 3);
    return line;
}

// format must take exactly one %s; the result is cut to 511 characters, the size of the buffer
// less its terminator.
std::string Formatted(const char* format, const std::string& value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, value.c_str());
    return text;
}

}  // namespace

FortiGateDialogue::FortiGateDialogue(DialogueChannel& channel) : channel_(channel) {}

const FirewallDialogue::LostTexts& FortiGateDialogue::Lost() const { return kFortiGateLost; }

// True for the states reached while a capture opened by an earlier step is still open: 3 after the
// interface list opened in 2, 6 to 8 after the status and ttl captures opened in 5 and 6, and 43
// to 47 after the session list opened in 42.
bool FortiGateDialogue::IsCaptureState(std::int32_t state) const
{
    switch (state) {
    case 3: case 6: case 7: case 8: case 43: case 44: case 45: case 46: case 47: return true;
    default: return false;
    }
}

bool FortiGateDialogue::Login()
{
    // Only a Telnet profile logs in through these prompts; any other profile counts as logged in
    // here.
    if (!channel_.profile.IsTelnet()) return true;
    return TelnetLogin();
}

// A timeout means the unit showed some other prompt, so the pending terminal text goes to the
// debug log and the operator is pointed there; any other error is reported as it stands. Returns
// false in both cases, so callers can return its result directly.
bool FortiGateDialogue::FailTelnetWait(const std::string& error, const char* timeoutEvent, const char* otherEvent)
{
    if (error == kTerminalTimeoutText) {
        WriteDebug(LOG_GENERAL, "FGT Telnet timeout:Unexpected telnet prompt");
        WriteDebug(LOG_GENERAL, "Found string (%d):%s", channel_.terminal.StatusValue(),
                   channel_.terminal.PeekPending().c_str());
        channel_.Fail(Formatted("Unexpected telnet prompt - see %s for more details\nConnection aborted", kDebugLogName),
                      timeoutEvent);
    } else {
        WriteDebug(LOG_GENERAL, "FGT Telnet:%s", error.c_str());
        channel_.Fail(error, otherEvent);
    }
    return false;
}

bool FortiGateDialogue::TelnetLogin()
{
    Terminal& terminal = channel_.terminal;
    WriteDebug(LOG_PROGRESS, "Authenticating.");
    channel_.SetPane2(" Authenticating.");
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "\nAbout to wait for login:, %d", 0);
    static constexpr AwaitedText kLoginQuestion[] = {{"login:", true}};
    auto waited = terminal.WaitForAnyText(kLoginQuestion, channel_.TimeoutSpan());
    // Each of the three waits has its own event names, so the log shows which question was never
    // answered.
    if (!waited) return FailTelnetWait(waited.ErrorText(), "FGTTelnetUnexpectedPrompt01", "FGTTelnetUnexpectedResponse01");
    // As over SSH, a login "admin 15" logs in as "admin".
    channel_.SendPlain(SshLoginName(channel_.profile) + "\n");
    WriteDebug(LOG_PROGRESS, "Authenticating..");
    channel_.SetPane2(" Authenticating..");
    static constexpr AwaitedText kPasswordQuestion[] = {{"Password:", true}};
    waited = terminal.WaitForAnyText(kPasswordQuestion, channel_.TimeoutSpan());
    if (!waited) return FailTelnetWait(waited.ErrorText(), "FGTTelnetUnexpectedPrompt02", "FGTTelnetUnexpectedResponse2");
    channel_.SendSecret(channel_.profile.loginPassword);
    WriteDebug(LOG_PROGRESS, "Authenticating...");
    channel_.SetPane2(" Authenticating...");
    // The login question again means the password was refused; anything the set-up goes on
    // with means it was taken, and stays for the set-up to read. Silence counts as taken.
    const AwaitedText afterPassword[] = {{"login:", true},
                                         kAfterLoginTexts[0],
                                         kAfterLoginTexts[1],
                                         kAfterLoginTexts[2],
                                         kAfterLoginTexts[3],
                                         kAfterLoginTexts[4]};
    // WaitConsumes::Nothing leaves the matched text in the terminal, so AwaitPrompt in Setup finds
    // the same token question, banner or prompt again. Index 0 is "login:", and indices 1 to 5 are
    // the kAfterLoginTexts entries.
    auto answer = terminal.WaitForAnyText(afterPassword, channel_.TimeoutSpan(), WaitConsumes::Nothing);
    if (answer && answer.Value().index == 0) {
        channel_.SetPane2(" Auth failed");
        WriteDebug(LOG_GENERAL, "Authentication failed");
        channel_.Fail("Authentication failed.\n(Help Code: 0x1021", "FGTTelnetAuthenticationFailed");
        return false;
    }
    // Any other error fails the login with the terminal's own error text.
    if (answer || answer.ErrorText() == kTerminalTimeoutText) {
        AddToHTTPLog("FGTTelnetAuthenticationSuccessful");
        return true;
    }
    WriteDebug(LOG_GENERAL, "FGT Telnet:%s", answer.ErrorText().c_str());
    channel_.Fail(answer.ErrorText(), "FGTTelnetUnexpectedResponse03");
    return false;
}

bool FortiGateDialogue::Setup()
{
    Terminal& terminal = channel_.terminal;
    // These flags hold for one connection; clearing them means a unit that refused the IPv6 list
    // before is asked again after a reconnect.
    identified_ = false;
    ipv6ListRefused_ = false;
    ipv6ListAsked_ = false;
    // Cleared so that a token from an earlier login is never reused; SendToken sets it again when
    // the unit asks.
    channel_.profile.loginToken.clear();

    AfterLogin kind = AfterLogin::Hash;
    bool answered = true;
    const TerminalResult<FoundText> came = AwaitPrompt(kind, answered);
    // answered is false only when SendToken has already failed the login, so returning here avoids
    // reporting a second failure.
    if (!answered) return false;
    if (!came) {
        channel_.SetPane2(" Connection Failed");
        if (came.ErrorText() != kTerminalTimeoutText) {
            WriteDebug(LOG_GENERAL, "Checking FGT #:%s", came.ErrorText().c_str());
            channel_.Fail("Connection Failed: " + came.ErrorText(), "FGTPromptFailed01");
        } else {
            WriteDebug(LOG_GENERAL, "Connection problem, last messages FGT $:%s\n%s", came.ErrorText().c_str(),
                       terminal.PeekPending().c_str());
            channel_.Fail("Connection Failed: no FortiGate prompt", "FGTPromptFailed01");
        }
        return false;
    }
    // The learned prompt comes from the text that came before the "#" or "$" the unit showed.
    if (kind == AfterLogin::Hash) {
        channel_.learnedPrompt = SuffixRulePrompt(came.Value().before, "#");
    } else {
        channel_.learnedPrompt = SuffixRulePrompt(came.Value().before, "$");
        AddToHTTPLog("FGTUserPromptFound");
    }
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "UnitSystemPrompt <%s>", channel_.learnedPrompt.c_str());
    sessionPrompt_ = channel_.learnedPrompt;
    terminal.SetPrompt(channel_.learnedPrompt);
    // With one prompt awaited and the terminal no longer blocking, the prompt that answers the
    // empty line below is the one announced to the step machinery.
    channel_.promptsAwaited.store(1);
    terminal.SetBlocking(false);
    channel_.SendPlain("\n");
    AddToHTTPLog("FGTPromptSuccessful");
    return true;
}

// Worked example with a 10 s timeout and no banner check: the token question and backup notice are
// looked for during 10 s, the banner during 1 s, the prompt during 10 s. If a backup notice comes
// at 4 s, every window restarts from there, and the prompt deadline moves to 34 s from the start.
TerminalResult<FoundText> FortiGateDialogue::AwaitPrompt(AfterLogin& kind, bool& answered)
{
    using Clock = std::chrono::steady_clock;
    const int t = channel_.Timeout();
    // One wait for all that may come between the login and the prompt, whichever comes
    // first: each is looked for within its own time from the last one handled (the access
    // banner a second only, unless FGT-AccessBannerCheck; the prompt 30 seconds after a
    // backup notice) and answered once.
    const Clock::duration lookFor = std::chrono::seconds(t);
    const Clock::duration lookForBanner = std::chrono::seconds(channel_.options.accessBannerCheck ? t : 1);
    bool handled[kAfterLoginCount] = {};
    Clock::duration promptWait = std::chrono::seconds(t);
    Clock::time_point since = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point promptDeadline = since + promptWait;
        Clock::time_point until = promptDeadline;
        std::vector<AwaitedText> awaited;
        std::vector<AfterLogin> kinds;
        for (std::size_t k = 0; k < kAfterLoginCount; ++k) {
            const auto which = static_cast<AfterLogin>(k);
            const bool prompt = which == AfterLogin::Hash || which == AfterLogin::Dollar;
            const Clock::time_point deadline =
                prompt ? promptDeadline : since + (which == AfterLogin::AccessBanner ? lookForBanner : lookFor);
            // The prompts stay in the list until their deadline, while a question already
            // answered, or one whose own window is over, is left out of later waits.
            if (handled[k] || (!prompt && deadline <= now)) continue;
            awaited.push_back(kAfterLoginTexts[k]);
            kinds.push_back(which);
            // The wait ends at the earliest deadline, so the loop can drop a look whose time is up
            // and wait on for the rest.
            until = std::min(until, deadline);
        }
        auto came = channel_.terminal.WaitForAnyText(awaited,
                                                     std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
        if (!came) {
            // Only a shorter look has ended: on with the others.
            if (came.ErrorText() == kTerminalTimeoutText && Clock::now() < promptDeadline) continue;
            // This is either the prompt deadline passing or an error other than a timeout; Setup
            // tells the two apart.
            return came;
        }
        // kinds was built in the same order as awaited, so the found index maps back to the
        // AfterLogin value.
        kind = kinds[came.Value().index];
        if (kind == AfterLogin::Hash || kind == AfterLogin::Dollar) return came;
        handled[static_cast<std::size_t>(kind)] = true;
        if (kind == AfterLogin::Token) {
            // After a failed SendToken, the returned result is not looked at, because Setup
            // returns on answered being false.
            answered = SendToken(came.Value().before);
            if (!answered) return came;
        } else if (kind == AfterLogin::AccessBanner) {
            // A single "a" answers the "(Press 'a' to accept):" question.
            channel_.SendPlain("a");
        } else {
            WriteDebug(LOG_GENERAL, "Auto backup config-01:<%s>", came.Value().before.c_str());
            AddToHTTPLog("AutoBackupConfig01");
            promptWait = std::chrono::seconds(kBackupNoticeSeconds);
        }
        // Each remaining look restarts its window from the moment the last text was handled.
        since = Clock::now();
    }
}

bool FortiGateDialogue::SendToken(std::string_view received)
{
    // Whatever the profile says: the unit asking is what counts.
    std::optional<std::string> token;
    // Without a provider, or when it gives no token, the login cannot continue.
    if (channel_.options.tokenProvider) token = channel_.options.tokenProvider();
    if (!token) {
        // What came with the question shows the operator why the login stops here.
        WriteDebug(LOG_GENERAL, "FortiGate token asked for, none given, last messages:\n%sToken:",
                   std::string(received).c_str());
        channel_.SetPane2(" Connection Failed");
        channel_.Fail("The FortiGate asks for a token (two-factor authentication), and none can be entered here.",
                      nullptr);
        return false;
    }
    // The token is recorded with the channel's secrets and the profile before it is sent; the
    // local copy is then wiped.
    channel_.secrets.Add(*token);
    channel_.profile.loginToken = *token;
    channel_.SendSecret(*token);
    WipeSecret(*token);
    return true;
}

// State 47 keeps its answer only while the IPv6 list is asked for, so EndIPv6List can look for
// refusal words. State 2 keeps it when a VDOM is named, so VdomEntered can read the reply to "edit
// <vdom>" sent in state 1.
bool FortiGateDialogue::KeepsAnswer(std::int32_t state) const
{
    if (state == 47) return ipv6ListAsked_.load();
    return state == 2 && !channel_.profile.fgtVdom.empty();
}

bool FortiGateDialogue::VdomEntered()
{
    // A unit without that VDOM refuses the "edit"; polling on would read another context's
    // interfaces and take every direction the wrong way round.
    const std::string& vdom = channel_.profile.fgtVdom;
    // With no VDOM named, state 1 sent "edit root", and its answer is not checked.
    if (vdom.empty() || channel_.Answer().find("Command fail") == std::string::npos) return true;
    WriteDebug(LOG_GENERAL, "FortiGate VDOM %s refused: %s", vdom.c_str(), channel_.Answer().c_str());
    channel_.SetPane2(" Connection Failed");
    channel_.Fail("The FortiGate has no VDOM named \"" + vdom + "\": it answered \"edit " + vdom +
                      "\" with \"Command fail\".\nCheck the VDOM of the connection profile.",
                  nullptr);
    return false;
}

bool FortiGateDialogue::IsCluster() const
{
    // Both conditions must hold: HA monitoring in the profile, and haActiveActive equal to 1 in
    // the unit data.
    return channel_.profile.monitorHA && channel_.data.unit.haActiveActive == 1;
}

void FortiGateDialogue::Step(std::int32_t state)
{
    Terminal& terminal = channel_.terminal;
    const CaptureLocation& location = channel_.capture.Location();
    // The watched prompt changes before a command is sent, so its answer cannot slip by.
    switch (state) {
    // State 0 watches PromptMark of the learned prompt, because "config vdom" changes the prompt;
    // state 3 returns to the learned prompt for "end".
    case 0:
        WriteDebug(LOG_PROGRESS, "Switching to VDOM");
        terminal.SetPrompt(PromptMark(channel_.learnedPrompt));
        channel_.SendStep("config vdom");
        break;
    case 1:
        WriteDebug(LOG_PROGRESS, "Switching to root");
        if (channel_.profile.fgtVdom.empty()) {
            channel_.SendStep("edit root");
        } else {
            WriteDebug(LOG_GENERAL, "Swtich to VDOM:%s", channel_.profile.fgtVdom.c_str());
            // The answer is cleared before the "edit", so that in state 2 "Command fail" can only
            // come from this command.
            channel_.ClearAnswer();
            channel_.SendStep("edit " + channel_.profile.fgtVdom);
        }
        break;
    case 2:
        if (!VdomEntered()) break;
        WriteDebug(LOG_PROGRESS, "Requesting interfaces");
        channel_.capture.Open(kUnitInterfaceFile);
        channel_.SendStep("diagnose netlink interface list");
        break;
    case 3:
        WriteDebug(LOG_PROGRESS, "Ending root");
        channel_.capture.Close();
        terminal.SetPrompt(channel_.learnedPrompt);
        channel_.SendStep("end");
        break;
    case 4:
        ConsoleSetup();
        break;
    case 5:
        WriteDebug(LOG_PROGRESS, "Requesting status");
        channel_.capture.Open(kUnitSystemFile);
        channel_.SendStep("get system status");
        break;
    case 6:
        // The status is parsed only when its capture closes with a true result.
        if (channel_.capture.Close())
            ProcessFortiGateSystem(channel_.data, location, channel_.parseSettings.profileAddress);
        WriteDebug(LOG_PROGRESS, "Requesting ttl");
        channel_.capture.Open(kUnitTtlFile);
        channel_.SendStep("diag sys session ttl");
        break;
    case 7:
        WriteDebug(LOG_PROGRESS, "Requesting HA Subs");
        // An empty line when the unit is not active-active still costs one prompt, so the step
        // count stays the same either way.
        channel_.SendStep(channel_.data.unit.haActiveActive == 1 ? "execute ha manage ?" : "");
        break;
    case 8:
        if (channel_.capture.Close()) identified_ = true;
        // State 8 sends nothing; it moves on to state 9 itself. identified_ is set only when the
        // ttl capture closes with a true result.
        channel_.SetState(state + 1);
        break;
    case 40:
        SessionFilterReset();
        break;
    case 41:
        // The download filter, after the reset so that it is the one in force for the list.
        channel_.SendStep(CommandLines(channel_.profile.downloadFilter));
        break;
    case 42:
        WriteDebug(LOG_PROGRESS, "Requesting sessions");
        channel_.SetPane2(" Getting sessions");
        // Reset on each poll, so state 47 asks for the IPv6 list again unless the unit refused it.
        ipv6ListAsked_ = false;
        channel_.capture.Open(kUnitSessionFile);
        channel_.capture.StartDownload();
        channel_.SendStep("diag sys session list");
        break;
    case 43:
        // Decided once per poll and used by states 44 to 46. A subsidiary value that IsUnitIndex
        // rejects makes those states send empty lines instead.
        clusterPoll_ = IsCluster() && IsUnitIndex(channel_.data.unit.subsidiaryUnit);
        if (IsCluster() && !clusterPoll_)
            WriteDebug(LOG_GENERAL, "HA subsidiary unit <%s> is not a unit number; its sessions are not read",
                       channel_.data.unit.subsidiaryUnit);
        if (clusterPoll_) {
            SubsidiarySwitch();
        } else {
            channel_.SendStep("");
        }
        break;
    case 44:
        channel_.SendStep(clusterPoll_ ? CommandLines(channel_.profile.downloadFilter) : std::vector<std::string>{""});
        break;
    case 45:
        channel_.SendStep(clusterPoll_ ? "diag sys session list" : "");
        break;
    case 46:
        if (clusterPoll_) {
            // The context's own prompt is watched again before "exit", so the prompt that answers
            // it is recognized.
            terminal.SetPrompt(sessionPrompt_);
            channel_.SendStep("exit");
        } else {
            channel_.SendStep("");
        }
        break;
    case 47:
        // The first pass asks for the list and returns; the prompt that answers it runs state 47
        // again, and that time RequestIPv6List returns false. If the list was refused earlier, the
        // first pass goes straight on.
        if (RequestIPv6List()) break;
        EndIPv6List();
        channel_.capture.FinishDownload();
        channel_.SetState(state + 1);
        break;
    default:
        break;
    }
}

bool FortiGateDialogue::RequestIPv6List()
{
    if (ipv6ListAsked_ || ipv6ListRefused_) return false;
    // Read-only like the list before it; the prompt that answers it runs this state again.
    channel_.capture.Close();
    WriteDebug(LOG_PROGRESS, "Requesting IPv6 sessions");
    // Cleared so that only the answer to the IPv6 list can hold the refusal words checked in
    // EndIPv6List.
    channel_.ClearAnswer();
    ipv6ListAsked_ = true;
    channel_.capture.Open(kUnitSession6File);
    channel_.SendAwaited({"diagnose sys session6 list"});
    return true;
}

void FortiGateDialogue::EndIPv6List()
{
    // When nothing was asked, the open capture is still the IPv4 session list from state 42.
    if (!ipv6ListAsked_) {
        channel_.capture.Close();
        return;
    }
    ipv6ListAsked_ = false;
    // A unit without IPv6 (or an account without the command) answers in words; its output
    // would only be parsed for nothing at every poll.
    const std::string& answer = channel_.Answer();
    const bool refused = answer.find("command parse error") != std::string::npos ||
                         answer.find("Unknown action") != std::string::npos ||
                         answer.find("Command fail") != std::string::npos;
    if (!refused) {
        channel_.capture.Close();
        return;
    }
    // A refused list is abandoned rather than closed, and the refusal holds until the next Setup
    // resets it.
    channel_.capture.Abandon();
    ipv6ListRefused_ = true;
    WriteDebug(LOG_GENERAL, "FortiGate refused the IPv6 session list; this connection polls without it: %s",
               OneLine(answer).c_str());
}

void FortiGateDialogue::ConsoleSetup()
{
    Terminal& terminal = channel_.terminal;
    const int t = channel_.Timeout();
    // All the waits here watch the mark of the learned prompt, and not the exact prompt, since
    // "config global" may change it.
    const std::string mark = PromptMark(channel_.learnedPrompt);
    // Blocking from before the send, so no prompt of these lines is announced as well.
    terminal.SetBlocking(true);
    channel_.SendStep("config global");
    auto global = terminal.WaitForText(mark, t);
    if (!global) {
        WriteDebug(LOG_GENERAL, "Capture {global) for VDOM failed %s", global.ErrorText().c_str());
        // If no prompt came, the mark itself becomes the prompt the polls watch.
        sessionPrompt_ = mark;
    } else if (global.Value().find("(global)") != std::string::npos) {
        sessionPrompt_ = GlobalPrompt(channel_.learnedPrompt);
    } else {
        sessionPrompt_ = channel_.learnedPrompt;
    }
    terminal.SetPrompt(sessionPrompt_);
    WriteDebug(LOG_PROGRESS, "Config system console");
    char lines[128];
    // The three lines go out in one send; the loop below waits for one prompt per line. A wait
    // that fails is only logged, and the setup goes on.
    std::snprintf(lines, sizeof lines, "%s\n%s\n%s\n", "config sys console", "set output standard", "end");
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "\nSend %d, <%s>", channel_.State(), lines);
    channel_.SendPlain(lines);
    static constexpr const char* kWaitLabels[] = {"\ncUnitSetOutputStart <%s>, <%s>", "\ncUnitSetOutputSet <%s>, <%s>",
                                                  "\ncUnitSetOutputEndt <%s>, <%s>"};
    for (const char* label : kWaitLabels) {
        auto waited = terminal.WaitForText(mark, t);
        if (!waited) WriteDebug(LOG_DETAIL, label, terminal.PeekPending().c_str(), waited.ErrorText().c_str());
    }
    channel_.promptsAwaited.store(1);
    terminal.SetBlocking(false);
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "\nSend %d, <%s>", channel_.State(), "\n");
    // Sent after unblocking, this empty line gives the one awaited prompt that lets the steps go
    // on.
    channel_.SendPlain("\n");
}

void FortiGateDialogue::SessionFilterReset()
{
    Terminal& terminal = channel_.terminal;
    const int t = channel_.Timeout();
    const std::string mark = PromptMark(channel_.learnedPrompt);
    // "diagnose sys session clear" stood in the sixth place: on a unit where the filter did
    // not take, it deletes live sessions. An empty line keeps the prompt count.
    static constexpr const char* kCommands[] = {"diagnose sys session filter clear",
                                                "diagnose sys session filter sport 51287", "", "", "", ""};
    terminal.SetBlocking(true);
    int number = 1;
    for (const char* command : kCommands) {
        terminal.SendText(std::string(command) + "\n");
        if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "cSessionFilterClear-%d", number);
        // The wait's result is ignored: a missing prompt only delays the next command by up to t
        // seconds.
        terminal.WaitForText(mark, t);
        ++number;
    }
    terminal.SetPrompt(sessionPrompt_);
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "cSessionFilterClear-8");
    channel_.promptsAwaited.store(1);
    terminal.SetBlocking(false);
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "cSessionFilterClear-%d", number);
    // Sent after unblocking, so this one prompt, read against sessionPrompt_, is the prompt that
    // moves the poll to state 41.
    channel_.SendStep("diagnose sys session filter clear");
}

void FortiGateDialogue::SubsidiarySwitch()
{
    Terminal& terminal = channel_.terminal;
    channel_.SetPane2(" Getting HA sessions");
    terminal.SetBlocking(true);
    // An empty prompt during the switch, so the subsidiary's prompt is not taken for the step's
    // own.
    terminal.SetPrompt("");
    channel_.SendStep(std::string("execute ha manage ") + channel_.data.unit.subsidiaryUnit);
    auto waited = terminal.WaitForText("$", channel_.Timeout());
    if (!waited) {
        WriteDebug(LOG_GENERAL, "Capture HA Slave prompt error: %s", waited.ErrorText().c_str());
        // When the subsidiary's prompt does not come, a bare "$" is watched instead.
        terminal.SetPrompt("$");
    } else {
        terminal.SetPrompt(SubsidiaryPrompt(waited.Value()));
    }
    // The same hand-back as in ConsoleSetup: one awaited prompt, non-blocking, then a last plain
    // send.
    channel_.promptsAwaited.store(1);
    terminal.SetBlocking(false);
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "\nSend %d, <%s>", channel_.State(), "execute ha manage\n");
    channel_.SendPlain("execute ha manage\n");
}

}  // namespace qm
