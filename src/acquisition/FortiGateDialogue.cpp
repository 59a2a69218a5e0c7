#include "acquisition/FortiGateDialogue.h"

#include "acquisition/DialogueTexts.h"
#include "acquisition/Terminal.h"
#include "session/FortiGateParser.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"
#include "support/LogSecrets.h"

#include <cstdio>

namespace qm {

namespace {

constexpr const char* kDebugLogName = "QuillmartenDebug.txt";
constexpr int kBackupNoticeSeconds = 30;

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

std::string Formatted(const char* format, const std::string& value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, value.c_str());
    return text;
}

}  // namespace

FortiGateDialogue::FortiGateDialogue(DialogueChannel& channel) : channel_(channel) {}

const FirewallDialogue::LostTexts& FortiGateDialogue::Lost() const { return kFortiGateLost; }

bool FortiGateDialogue::IsCaptureState(std::int32_t state) const
{
    switch (state) {
    case 3: case 6: case 7: case 8: case 43: case 44: case 45: case 46: case 47: return true;
    default: return false;
    }
}

bool FortiGateDialogue::Login()
{
    if (!channel_.profile.IsTelnet()) return true;
    return TelnetLogin();
}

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
    const int t = channel_.Timeout();
    WriteDebug(LOG_PROGRESS, "Authenticating.");
    channel_.SetPane2(" Authenticating.");
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "\nAbout to wait for login:, %d", 0);
    auto waited = terminal.WaitForText("login:", t);
    if (!waited) return FailTelnetWait(waited.ErrorText(), "FGTTelnetUnexpectedPrompt01", "FGTTelnetUnexpectedResponse01");
    channel_.SendPlain(channel_.profile.loginName + "\n");
    WriteDebug(LOG_PROGRESS, "Authenticating..");
    channel_.SetPane2(" Authenticating..");
    waited = terminal.WaitForText("Password:", t);
    if (!waited) return FailTelnetWait(waited.ErrorText(), "FGTTelnetUnexpectedPrompt02", "FGTTelnetUnexpectedResponse2");
    channel_.SendSecret(channel_.profile.loginPassword);
    WriteDebug(LOG_PROGRESS, "Authenticating...");
    channel_.SetPane2(" Authenticating...");
    // A second login question means the password was refused; silence means it was taken.
    waited = terminal.WaitForText("login:", t);
    if (waited) {
        channel_.SetPane2(" Auth failed");
        WriteDebug(LOG_GENERAL, "Authentication failed");
        channel_.Fail("Authentication failed.\n(Help Code: 0x1021", "FGTTelnetAuthenticationFailed");
        return false;
    }
    if (waited.ErrorText() == kTerminalTimeoutText) {
        AddToHTTPLog("FGTTelnetAuthenticationSuccessful");
        return true;
    }
    WriteDebug(LOG_GENERAL, "FGT Telnet:%s", waited.ErrorText().c_str());
    channel_.Fail(waited.ErrorText(), "FGTTelnetUnexpectedResponse03");
    return false;
}

bool FortiGateDialogue::Setup()
{
    Terminal& terminal = channel_.terminal;
    const int t = channel_.Timeout();
    identified_ = false;

    if (channel_.profile.fgtToken && terminal.WaitForText("Token:", t)) {
        std::string token = channel_.options.tokenProvider ? channel_.options.tokenProvider() : std::string();
        channel_.secrets.Add(token);
        channel_.SendSecret(token);
        WipeSecret(token);
    }
    if (terminal.WaitForText("(Press 'a' to accept):", channel_.options.accessBannerCheck ? t : 1))
        channel_.SendPlain("a");
    int promptWait = t;
    if (auto backup = terminal.WaitForText("Auto backup config", 1)) {
        WriteDebug(LOG_GENERAL, "Auto backup config-01:<%s>", backup.Value().c_str());
        AddToHTTPLog("AutoBackupConfig01");
        promptWait = kBackupNoticeSeconds;
    }

    auto prompt = terminal.WaitForText("#", promptWait);
    if (prompt) {
        channel_.learnedPrompt = SuffixRulePrompt(prompt.Value(), "#");
    } else if (prompt.ErrorText() != kTerminalTimeoutText) {
        WriteDebug(LOG_GENERAL, "Checking FGT #:%s", prompt.ErrorText().c_str());
        channel_.SetPane2(" Connection Failed");
        channel_.Fail("Connection Failed: " + prompt.ErrorText(), "FGTPromptFailed01");
        return false;
    } else {
        auto user = terminal.WaitForText("$", t);
        if (!user) {
            WriteDebug(LOG_GENERAL, "Connection problem, last messages FGT $:%s\n%s", user.ErrorText().c_str(),
                       terminal.PeekPending().c_str());
            channel_.SetPane2(" Connection Failed");
            channel_.Fail("Connection Failed: no FortiGate prompt", "FGTPromptFailed01");
            return false;
        }
        channel_.learnedPrompt = SuffixRulePrompt(user.Value(), "$");
        AddToHTTPLog("FGTUserPromptFound");
    }
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "UnitSystemPrompt <%s>", channel_.learnedPrompt.c_str());
    sessionPrompt_ = channel_.learnedPrompt;
    terminal.SetPrompt(channel_.learnedPrompt);
    channel_.promptsAwaited.store(1);
    terminal.SetBlocking(false);
    channel_.SendPlain("\n");
    AddToHTTPLog("FGTPromptSuccessful");
    return true;
}

bool FortiGateDialogue::IsCluster() const
{
    return channel_.profile.monitorHA && channel_.data.unit.haActiveActive == 1;
}

void FortiGateDialogue::Step(std::int32_t state)
{
    Terminal& terminal = channel_.terminal;
    const CaptureLocation& location = channel_.capture.Location();
    // The watched prompt changes before a command is sent, so its answer cannot slip by.
    switch (state) {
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
            channel_.SendStep("edit " + channel_.profile.fgtVdom);
        }
        break;
    case 2:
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
        if (channel_.capture.Close())
            ProcessFortiGateSystem(channel_.data, location, channel_.parseSettings.profileAddress);
        WriteDebug(LOG_PROGRESS, "Requesting ttl");
        channel_.capture.Open(kUnitTtlFile);
        channel_.SendStep("diag sys session ttl");
        break;
    case 7:
        WriteDebug(LOG_PROGRESS, "Requesting HA Subs");
        channel_.SendStep(channel_.data.unit.haActiveActive == 1 ? "execute ha manage ?" : "");
        break;
    case 8:
        if (channel_.capture.Close()) identified_ = true;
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
        channel_.capture.Open(kUnitSessionFile);
        channel_.capture.StartDownload();
        channel_.SendStep("diag sys session list");
        break;
    case 43:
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
            terminal.SetPrompt(sessionPrompt_);
            channel_.SendStep("exit");
        } else {
            channel_.SendStep("");
        }
        break;
    case 47:
        channel_.capture.Close();
        channel_.capture.FinishDownload();
        channel_.SetState(state + 1);
        break;
    default:
        break;
    }
}

void FortiGateDialogue::ConsoleSetup()
{
    Terminal& terminal = channel_.terminal;
    const int t = channel_.Timeout();
    const std::string mark = PromptMark(channel_.learnedPrompt);
    // Blocking from before the send, so no prompt of these lines is announced as well.
    terminal.SetBlocking(true);
    channel_.SendStep("config global");
    auto global = terminal.WaitForText(mark, t);
    if (!global) {
        WriteDebug(LOG_GENERAL, "Capture {global) for VDOM failed %s", global.ErrorText().c_str());
        sessionPrompt_ = mark;
    } else if (global.Value().find("(global)") != std::string::npos) {
        sessionPrompt_ = GlobalPrompt(channel_.learnedPrompt);
    } else {
        sessionPrompt_ = channel_.learnedPrompt;
    }
    terminal.SetPrompt(sessionPrompt_);
    WriteDebug(LOG_PROGRESS, "Config system console");
    char lines[128];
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
        terminal.WaitForText(mark, t);
        ++number;
    }
    terminal.SetPrompt(sessionPrompt_);
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "cSessionFilterClear-8");
    channel_.promptsAwaited.store(1);
    terminal.SetBlocking(false);
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "cSessionFilterClear-%d", number);
    channel_.SendStep("diagnose sys session filter clear");
}

void FortiGateDialogue::SubsidiarySwitch()
{
    Terminal& terminal = channel_.terminal;
    channel_.SetPane2(" Getting HA sessions");
    terminal.SetBlocking(true);
    terminal.SetPrompt("");
    channel_.SendStep(std::string("execute ha manage ") + channel_.data.unit.subsidiaryUnit);
    auto waited = terminal.WaitForText("$", channel_.Timeout());
    if (!waited) {
        WriteDebug(LOG_GENERAL, "Capture HA Slave prompt error: %s", waited.ErrorText().c_str());
        terminal.SetPrompt("$");
    } else {
        terminal.SetPrompt(SubsidiaryPrompt(waited.Value()));
    }
    channel_.promptsAwaited.store(1);
    terminal.SetBlocking(false);
    if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "\nSend %d, <%s>", channel_.State(), "execute ha manage\n");
    channel_.SendPlain("execute ha manage\n");
}

}  // namespace qm
